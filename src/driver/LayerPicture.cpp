#include "driver/LayerPicture.h"

#include <algorithm>

#include "common/MessageText.h"
#include "edit/LayerNames.h"
#include "picture/MapPicture.h"
#include "platform/FileSystem.h"
#include "platform/Translation.h"
#include "shape/clsMainFile.h"
#include "table/clsDbfFile.h"

namespace basMain {

platform::Status WriteLayerPicture(const std::string& layer_base, const std::string& svg_path,
                                   std::int32_t zone) {
  platform::FileSystem& files = platform::Files();
  clsMainFile shapes;
  if (!shapes.Init(layer_base + std::string(edit::kShpExtension)) || !shapes.FileRead())
    return shapes.LastError();
  clsDbfFile table;
  if (!table.Init(layer_base + std::string(edit::kDbfExtension)) || !table.FileRead())
    return table.LastError();
  picture::PictureOptions options;
  const std::size_t slash = layer_base.find_last_of('/');
  options.layer_name = slash == std::string::npos ? layer_base : layer_base.substr(slash + 1);
  options.zone = zone;
  if (const auto prj = files.ReadFile(layer_base + std::string(edit::kPrjExtension))) {
    // The .prj the run wrote is one short line; more than this is not one.
    constexpr std::size_t kPrjBytesRead = std::size_t{64} * 1024;
    const auto bytes = prj->Bytes().first(std::min(prj->size(), kPrjBytesRead));
    options.prj_text.assign(bytes.begin(), bytes.end());
  }
  const picture::Picture drawn = picture::DrawLayer(shapes, &table, options);
  const std::size_t folder_end = svg_path.find_last_of('/');
  if (folder_end != std::string::npos && folder_end > 0) {
    const std::string folder = svg_path.substr(0, folder_end);
    const platform::EntryKind kind = files.Kind(folder);
    if (kind != platform::EntryKind::kMissing && kind != platform::EntryKind::kFolder &&
        kind != platform::EntryKind::kLink)
      return platform::Status::Failure(msgtext::Format(platform::Tr("{1}: not a folder"), {folder}), folder);
    if (kind == platform::EntryKind::kMissing && !files.CreateFolder(folder)) return files.LastError();
  }
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(drawn.svg.data()),
                                            drawn.svg.size());
  if (!files.WriteFile(svg_path, bytes, platform::Sync::kNone)) return files.LastError();
  return {};
}

}  // namespace basMain
