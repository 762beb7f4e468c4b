/*
 * Counts a write done only when every byte went and the flush succeeded.
 */
#include "platform/StandardStream.h"

namespace platform {

bool WriteText(std::FILE* stream, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

}  // namespace platform
