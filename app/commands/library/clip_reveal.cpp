#include "app/commands/library/library_commands.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/state/app_state.h"
#include "base/json/parse.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

// Only a plain absolute path is handed to the file manager: a device or namespace prefix would
// reach past the file system, a control character is in no file's name.
bool plain_absolute_path(std::string_view path) {
  for (std::string_view prefix : {"\\\\?\\", "\\\\.\\", "//?/", "//./", "\\??\\"})
    if (path.starts_with(prefix)) return false;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c < 0x20 || c == 0x7f) return false;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (c == 0xc2 && i + 1 < path.size() && static_cast<unsigned char>(path[i + 1]) <= 0x9f) return false;
  }
  return !path.empty() && std::filesystem::path(path).is_absolute();
}

// The clip's first file; none for a clip that holds none or none that may be shown.
std::optional<std::filesystem::path> first_file(const Clip& clip) {
  if (clip.kind != ClipKind::Files || clip.masked) return std::nullopt;
  auto paths = json::parse(clip.content, json::kStrictValue);
  if (!paths || paths->kind != json::Kind::Array || paths->items.empty()) return std::nullopt;
  const json::Node& first = paths->items.front();
  if (first.kind != json::Kind::String || !plain_absolute_path(first.text)) return std::nullopt;
  return std::filesystem::path(first.text);
}

}  // namespace

CommandTask clip_reveal(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id id, required_id_argument(call, "id", "clip"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  Shell& shell = call.app();
  auto run = [&]() -> std::expected<bool, std::string> {
    QM_ASSIGN_OR_RETURN(const std::optional<Clip> clip, state->store->get_clip(id), error_text);
    const std::optional<std::filesystem::path> file = clip ? first_file(*clip) : std::nullopt;
    if (!file) return false;
    // On the pool too: the file manager that shows it may first have to start.
    QM_TRY(shell.show_in_folder(*file));
    return true;
  };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const bool shown, std::move(done));
  co_return shown;
}

}  // namespace qm::app
