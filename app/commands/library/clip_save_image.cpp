#include "app/commands/library/library_commands.h"

#include <nlohmann/json.hpp>

#include "base/replace_file.h"
#include "app/dispatch/id_argument.h"
#include "app/state/app_state.h"
#include "core/crypto/blob_files.h"
#include "core/pictures/picture_file_name.h"
#include "core/placeholders/local_moment.h"
#include "core/settings/settings_store.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

enum class SaveImageStatus : std::uint8_t { Saved, Canceled, NoImage };

std::string_view status_name(SaveImageStatus status) {
  switch (status) {
    case SaveImageStatus::Saved: return "saved";
    case SaveImageStatus::Canceled: return "canceled";
    case SaveImageStatus::NoImage: return "noImage";
  }
  return "noImage";
}

SaveFileDialog save_dialog(const Clip& clip, bool english, std::optional<std::uint64_t> owner) {
  const LocalMoment at = local_moment(clip.created_at);
  const LocalMinute minute{at.date.year, at.date.month, at.date.day, at.seconds_of_day / 3600,
                           at.seconds_of_day % 3600 / 60};
  SaveFileDialog dialog;
  dialog.owner = owner;
  dialog.title = english ? "Save image" : "Bild speichern";
  dialog.pattern = "*.png";
  dialog.type_name = std::string(english ? "PNG image" : "PNG-Bild") + " (" + dialog.pattern + ")";
  dialog.default_extension = "png";
  dialog.default_name = picture_file_name(clip.title, minute, english) + ".png";
  return dialog;
}

std::expected<SaveImageStatus, std::string> save_image(const AppState& app, Shell& shell, const Id& id,
                                                       std::optional<std::uint64_t> owner) {
  QM_ASSIGN_OR_RETURN(const std::optional<Clip> clip, app.store->get_clip(id), error_text);
  if (!clip || clip->kind != ClipKind::Image || clip->masked || !clip->blob_path || !app.blob_files)
    return SaveImageStatus::NoImage;
  QM_ASSIGN_OR_RETURN(const std::optional<Bytes> png, app.blob_files->read_blob(*clip->blob_path), error_text);
  if (!png) return SaveImageStatus::NoImage;

  const AppSettings settings = app.settings ? app.settings->current_settings() : AppSettings{};
  const std::optional<std::filesystem::path> chosen =
      shell.save_file_dialog(save_dialog(*clip, settings.language == UiLanguage::En, owner));
  if (!chosen) return SaveImageStatus::Canceled;
  QM_TRY(replace_file(*chosen, *png));
  return SaveImageStatus::Saved;
}

}  // namespace

CommandTask clip_save_image(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id id, required_id_argument(call, "id", "clip"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  // The main window owns the dialog; without one it shows unowned.
  const std::optional<std::uint64_t> owner = call.app().window_handle("settings");

  Shell& shell = call.app();
  auto run = [&] { return save_image(*state, shell, id, owner); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const SaveImageStatus status, std::move(done));
  co_return nlohmann::ordered_json(status_name(status));
}

}  // namespace qm::app
