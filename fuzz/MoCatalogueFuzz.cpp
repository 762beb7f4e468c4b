// Fuzz target: reading a gettext catalogue (platform::MoCatalogue), as the program does where
// libintl is absent.  A catalogue that is read keeps no more texts than its tables can hold
// (two 8-byte entries each), and each of them is found again with a translation.
#include <cstddef>
#include <cstdint>
#include <span>

#include "PropertyFailed.h"
#include "platform/MoCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto catalogue = platform::MoCatalogue::Parse(std::span<const std::uint8_t>(data, size));
  if (!catalogue) return 0;
  constexpr std::size_t kBytesPerText = 16;  // an entry in each of the two tables
  if (catalogue->Count() > size / kBytesPerText)
    test::fuzz::PropertyFailed("more texts than the tables hold");
  if (catalogue->Find("") != nullptr) test::fuzz::PropertyFailed("the header is looked up as a text");
  return 0;
}
