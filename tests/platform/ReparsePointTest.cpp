// Which reparse points confinement refuses, from the attributes and tag Windows reports:
// run on every platform, since no volume the tests can make (and none under Wine) holds
// most of these tags.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/ReparsePoint.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Reparse tags as Microsoft's winnt.h and [MS-FSCC] 2.1.2.1 give them.
constexpr std::uint32_t kMountPoint = 0xA0000003;  // junctions and volume mount points
constexpr std::uint32_t kSymlink = 0xA000000C;
constexpr std::uint32_t kGlobalReparse = 0xA0000019;  // a symbolic link to a global path
constexpr std::uint32_t kWslSymlink = 0xA000001D;     // IO_REPARSE_TAG_LX_SYMLINK
constexpr std::uint32_t kHsm = 0xC0000004;            // hierarchical storage: the file is offline
constexpr std::uint32_t kDedup = 0x80000013;          // a deduplicated file
constexpr std::uint32_t kWof = 0x80000017;            // a file compressed by compact /EXE
constexpr std::uint32_t kCloud = 0x9000001A;          // a cloud files placeholder
constexpr std::uint32_t kCloud6 = 0x9000601A;         // one of the sixteen cloud tags OneDrive uses
constexpr std::uint32_t kOneDrive = 0x80000021;
constexpr std::uint32_t kAppExecLink = 0x8000001B;  // an app alias: a file, not a name surrogate

// Attributes.
constexpr std::uint32_t kFile = 0x20;             // FILE_ATTRIBUTE_ARCHIVE
constexpr std::uint32_t kFolder = 0x10;           // FILE_ATTRIBUTE_DIRECTORY
constexpr std::uint32_t kReparse = 0x400;         // FILE_ATTRIBUTE_REPARSE_POINT
constexpr std::uint32_t kCompressed = 0x800;      // FILE_ATTRIBUTE_COMPRESSED (NTFS compression)
constexpr std::uint32_t kOffline = 0x1000;        // FILE_ATTRIBUTE_OFFLINE
constexpr std::uint32_t kRecallOnOpen = 0x40000;  // FILE_ATTRIBUTE_RECALL_ON_OPEN (cloud files)

#ifdef _WIN32
// The numbers above are the system's.
static_assert(kMountPoint == static_cast<std::uint32_t>(IO_REPARSE_TAG_MOUNT_POINT));
static_assert(kSymlink == static_cast<std::uint32_t>(IO_REPARSE_TAG_SYMLINK));
static_assert(kGlobalReparse == static_cast<std::uint32_t>(IO_REPARSE_TAG_GLOBAL_REPARSE));
static_assert(kHsm == static_cast<std::uint32_t>(IO_REPARSE_TAG_HSM));
static_assert(kDedup == static_cast<std::uint32_t>(IO_REPARSE_TAG_DEDUP));
static_assert(kWof == static_cast<std::uint32_t>(IO_REPARSE_TAG_WOF));
static_assert(kCloud == static_cast<std::uint32_t>(IO_REPARSE_TAG_CLOUD));
static_assert(kCloud6 == static_cast<std::uint32_t>(IO_REPARSE_TAG_CLOUD_6));
static_assert(kFolder == FILE_ATTRIBUTE_DIRECTORY && kReparse == FILE_ATTRIBUTE_REPARSE_POINT &&
              kCompressed == FILE_ATTRIBUTE_COMPRESSED && kOffline == FILE_ATTRIBUTE_OFFLINE);
#endif

TEST(ReparsePoint, NameSurrogatesLeadElsewhereOtherReparsePointsAreOrdinary) {
  const struct {
    const char* what;
    std::uint32_t attributes;
    std::uint32_t tag;
    bool leads_elsewhere;
    bool folder_to_enter;
  } cases[] = {
      {"a plain file", kFile, 0, false, false},
      {"a plain folder", kFolder, 0, false, true},
      {"a junction", kFolder | kReparse, kMountPoint, true, false},
      {"a volume mount point", kFolder | kReparse, kMountPoint, true, false},
      {"a symbolic link to a folder", kFolder | kReparse, kSymlink, true, false},
      {"a symbolic link to a file", kFile | kReparse, kSymlink, true, false},
      {"a global symbolic link", kFolder | kReparse, kGlobalReparse, true, false},
      {"a WSL symbolic link", kFile | kReparse, kWslSymlink, true, false},
      {"a OneDrive placeholder file", kFile | kReparse | kRecallOnOpen, kCloud6, false, false},
      {"a OneDrive placeholder folder", kFolder | kReparse | kRecallOnOpen, kCloud6, false, true},
      {"a cloud files placeholder", kFile | kReparse, kCloud, false, false},
      {"an older OneDrive file", kFile | kReparse, kOneDrive, false, false},
      {"a deduplicated file", kFile | kReparse, kDedup, false, false},
      {"a file compressed by compact /EXE", kFile | kReparse, kWof, false, false},
      {"an NTFS-compressed file (no reparse point)", kFile | kCompressed, 0, false, false},
      {"an NTFS-compressed folder", kFolder | kCompressed, 0, false, true},
      {"a file moved to offline storage", kFile | kReparse | kOffline, kHsm, false, false},
      {"an app alias", kFile | kReparse, kAppExecLink, false, false},
      {"a surrogate tag without the reparse-point attribute", kFolder, kMountPoint, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::LeadsElsewhere(c.attributes, c.tag), c.leads_elsewhere) << c.what;
    EXPECT_EQ(platform::IsFolderToEnter(c.attributes, c.tag), c.folder_to_enter) << c.what;
  }
}

}  // namespace
