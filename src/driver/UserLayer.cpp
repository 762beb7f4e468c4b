#include "driver/UserLayer.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/MessageText.h"
#include "driver/LayerCheck.h"
#include "driver/LayerSchema.h"
#include "driver/ShownText.h"
#include "driver/StepLog.h"
#include "edit/LayerNames.h"
#include "edit/LayerStore.h"
#include "edit/TempPath.h"
#include "edit/clsEdit.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/Translation.h"
#include "shape/clsMainFile.h"
#include "table/clsDbfFile.h"

namespace basMain {
namespace {

using msgtext::Format;
using platform::N_;
using platform::Tr;

// The first text the lines would store that the table's code page has no code for, as the
// reason to store none of them: the table would keep "?" in its place.
platform::Status UnstorableText(const clsDbfFile& table, const std::string& layer_dbf,
                                const edit::LineSource& lines) {
  const std::optional<platform::CodePage> code_page = platform::CodePage::Open(table.EncodingName());
  if (!code_page) {
    return platform::Status::Failure(
        Format(Tr("cannot check the names against code page {1}"), {table.EncodingName()}), layer_dbf);
  }
  const std::span<const std::string_view> keys = lines.RowKeys();
  std::vector<table::FedValue> values(keys.size());
  for (std::size_t k = 0; k < lines.FedRowCount(); ++k) {
    lines.RowValues(k, values);
    for (std::size_t i = 0; i < values.size(); ++i) {
      const auto* text = std::get_if<std::string_view>(&values[i]);
      if (text == nullptr || code_page->CanEncode(*text)) continue;
      return platform::Status::Failure(
                 Format(Tr("{1} {2} cannot be stored in code page {3}, the code page of {4}"),
                        {keys[i], ShownText(*text), code_page->Name(), layer_dbf}),
                 layer_dbf)
          .AtRecord(static_cast<std::int64_t>(k) + 1);
    }
  }
  return {};
}

// Backups of the layer's files are left only by a commit that did not finish.
bool InterruptedRunLeftBackups(const edit::LayerNames& names) {
  return std::ranges::any_of(edit::kLayerExtensions, [&](std::string_view ext) {
    return platform::Files().Kind(names.Backup(ext)) != platform::EntryKind::kMissing;
  });
}

}  // namespace

std::string LayerBase(const DataPlace& place, const std::string& user) {
  return edit::LayerNames(edit::WorkFolder(place.data_folder, user) + "/", std::string(kLayerName), "")
      .Base();
}

std::string LayerPath(const DataPlace& place, const std::string& user) {
  return LayerBase(place, user) + std::string(edit::kShpExtension);
}

StoreOutcome StoreLines(const DataPlace& place, const std::string& user, const edit::LineSource& lines,
                        LayerMode mode) {
  StoreOutcome outcome;
  edit::LayerStore store({place.data_folder, place.template_base, place.template_files}, user,
                         std::string(kLayerName));
  outcome.layer_path = store.Names().File(edit::kShpExtension);
  const auto refuse = [&](platform::Status reason) {
    outcome.failure = std::move(reason);
    return outcome;
  };
  const bool interrupted = Steps().on() && InterruptedRunLeftBackups(store.Names());
  if (!store.Open(mode == LayerMode::kAppend ? edit::StoreMode::kAppend : edit::StoreMode::kReplace)) {
    return refuse(store.Reason());
  }
  if (Steps().on()) {
    Steps().Step(Format(Tr("user {1}: lock taken ({2})"),
                        {ShownText(user), edit::LockFile(edit::LockFolder(place.data_folder), user)}));
    Steps().Step(Format(
        Tr(interrupted ? N_("user {1}: recovery done (an interrupted run had left backups of the layer)")
                       : N_("user {1}: recovery not needed")),
        {ShownText(user)}));
  }
  strTempPath = store.Names().TempFolder();
  if (!store.BeginSession()) return refuse(store.Reason());
  const auto abandon = [&](platform::Status reason) {
    store.Abandon();
    return refuse(std::move(reason));
  };

  // A layer to append to must be one layer of ours: checked as the session read it, before
  // any line is added (the layer itself is not touched until the commit).
  clsEdit& edit = store.Session();
  if (store.FromLayer()) {
    if (const platform::Status problem =
            CheckLayer(*edit.MainFile(), *edit.IndexFile(), *edit.Table(), store.Names().Base());
        !problem.ok()) {
      return abandon(problem.Reworded(Format(Tr("cannot append to the layer: {1}"), {problem.Message()})));
    }
    const clsMainFileHeader& header = *edit.MainFile()->FileHeader();
    if (edit.MainFile()->RecordCount() > 0) {
      outcome.distant_lines =
          LinesFarOutside(lines, GeographicBox{header.Xmin, header.Ymin, header.Xmax, header.Ymax});
    }
  }
  // Names are checked against the table they go into (the layer's, or the template's),
  // before any line is added: one the code page cannot hold stores nothing.
  const std::string table_base = store.FromLayer() ? store.Names().Base() : place.template_base;
  if (platform::Status problem =
          UnstorableText(*edit.Table(), table_base + std::string(edit::kDbfExtension), lines);
      !problem.ok()) {
    return abandon(std::move(problem));
  }
  if (!edit.AddLines(lines, &outcome.first_id)) {
    const platform::Status& why = edit.LastError();
    return abandon(why.Reworded(
        Format(Tr("the lines could not be added to {1}: {2}"), {outcome.layer_path, why.Message()})));
  }
  if (!store.Commit()) return refuse(store.Reason());
  outcome.warning = store.Warning();
  outcome.stored = true;
  return outcome;
}

}  // namespace basMain
