#pragma once
// The number a numeric field of the layer's table (LayerSchema.h) holds once a survey
// line's value is stored in it.

#include "common/NumberText.h"
#include "driver/LayerSchema.h"

namespace basMain {

// The number a numeric field holds after the attribute text of value (15 significant
// digits) is written with the field's decimals: what a reader of the table gets back.
// FormatFixed rounds the value's own 15-digit decimal, the one that text holds.
inline double StoredFieldNumber(double value, const LayerField& field) {
  return numtext::RoundFixed(value, field.decimals);
}

}  // namespace basMain
