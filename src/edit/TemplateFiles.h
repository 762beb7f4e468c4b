#pragma once
// The template layer's files, read once as a run starts: checked, then copied into every
// user's layer from these very bytes, so that what was checked is what is written and the
// template is not read again for each user.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "edit/LayerNames.h"
#include "platform/FileBuffer.h"
#include "platform/Status.h"

namespace edit {

// A template's three layer files are kept when they total at most this many bytes (an empty
// layer is a few hundred); a larger one is read from its files where it is used.
inline constexpr std::size_t kMaxKeptTemplateBytes = std::size_t{1} << 20;

struct TemplateFiles {
  std::string base;  // the template's path without extension
  // The bytes of .shp, .shx and .dbf, in the order of kLayerExtensions.
  std::array<std::vector<std::uint8_t>, kLayerExtensions.size()> layer;
  // The companions (.prj, .cpg, in the order of kCompanionExtensions): nothing where the file
  // could not be read, with the reason in companion_failures.
  std::array<std::optional<std::vector<std::uint8_t>>, kCompanionExtensions.size()> companions;
  std::array<platform::Status, kCompanionExtensions.size()> companion_failures;

  // A buffer of its own holding bytes, for a reader that takes ownership.
  static platform::FileBuffer Copy(std::span<const std::uint8_t> bytes);
};

// The template at base read whole; nothing when a layer file cannot be read or the three are
// larger than kMaxKeptTemplateBytes (the files are then read where they are used, with the
// reasons they give there).
std::shared_ptr<const TemplateFiles> ReadTemplateFiles(const std::string& base);

}  // namespace edit
