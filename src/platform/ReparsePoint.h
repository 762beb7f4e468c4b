#pragma once
// Which Windows reparse points confinement refuses, decided from what the system reports of
// an entry (its attributes and reparse tag), apart from the calls that ask: so the decision
// is tried on every platform, for tags no test volume can make.

#include <cstdint>

namespace platform {

// Bits of a file's attributes (FILE_ATTRIBUTE_* in Microsoft's winnt.h).
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;
// The bit of a reparse tag that marks a name surrogate: an entry that stands for another
// named place (winnt.h IsReparseTagNameSurrogate; [MS-FSCC] 2.1.2.1, the "N" bit).
inline constexpr std::uint32_t kReparseTagNameSurrogate = 0x20000000;

// True when an entry with these attributes and reparse tag leads to another place (a
// symbolic link, a junction or a mount point: a name surrogate), which confinement refuses
// as it refuses a symbolic link on POSIX.  Other reparse points (OneDrive and other cloud
// placeholders, deduplicated or compressed files, hierarchical storage) are the files they
// stand for; a tag means nothing without the reparse-point attribute.
constexpr bool LeadsElsewhere(std::uint32_t attributes, std::uint32_t reparse_tag) {
  return (attributes & kAttributeReparsePoint) != 0 && (reparse_tag & kReparseTagNameSurrogate) != 0;
}

// True when an entry with these attributes and reparse tag is a folder confinement may
// enter: a folder that does not lead elsewhere.
constexpr bool IsFolderToEnter(std::uint32_t attributes, std::uint32_t reparse_tag) {
  return (attributes & kAttributeDirectory) != 0 && !LeadsElsewhere(attributes, reparse_tag);
}

}  // namespace platform
