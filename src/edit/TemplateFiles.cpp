#include "edit/TemplateFiles.h"

#include <utility>

#include "platform/FileSystem.h"

namespace edit {

platform::FileBuffer TemplateFiles::Copy(std::span<const std::uint8_t> bytes) {
  return platform::FileBuffer(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::shared_ptr<const TemplateFiles> ReadTemplateFiles(const std::string& base) {
  platform::FileSystem& files = platform::Files();
  auto read = std::make_shared<TemplateFiles>();
  read->base = base;
  std::size_t total = 0;
  for (std::size_t i = 0; i < kLayerExtensions.size(); ++i) {
    const std::optional<platform::FileBuffer> bytes = files.ReadFile(base + std::string(kLayerExtensions[i]));
    if (!bytes) return nullptr;
    total += bytes->size();
    if (total > kMaxKeptTemplateBytes) return nullptr;
    read->layer[i].assign(bytes->Bytes().begin(), bytes->Bytes().end());
  }
  for (std::size_t i = 0; i < kCompanionExtensions.size(); ++i) {
    const std::optional<platform::FileBuffer> bytes =
        files.ReadFile(base + std::string(kCompanionExtensions[i]));
    if (bytes && bytes->size() <= kMaxKeptTemplateBytes) {
      read->companions[i].emplace(bytes->Bytes().begin(), bytes->Bytes().end());
    } else if (bytes) {
      return nullptr;
    } else {
      read->companion_failures[i] = files.LastError();
    }
  }
  return read;
}

}  // namespace edit
