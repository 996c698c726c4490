#include "platform/shell_apps/start_menu_programs.h"

#include "base/ascii.h"
#include "base/utf8.h"
#include "os/com.h"
#include "os/system_shell.h"

namespace qm::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kStgmRead = 0;
constexpr std::uint32_t kTargetCapacity = 1024;
constexpr std::size_t kDisplayNameLimit = 260;

bool is_shortcut(const fs::path& file) {
  const std::string name = file.filename().string();
  const auto dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 && equals_ascii_ci(std::string_view(name).substr(dot + 1), "lnk");
}

void collect_known(os::SystemShell& shell, os::KnownFolder folder, std::vector<fs::path>& found) {
  auto path = shell.sh_get_known_folder_path(folder, 0);
  if (!path || utf8_error(*path)) return;
  collect_shortcuts(fs::path(*path), 0, found);
}

}  // namespace

std::string file_stem_of(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || file_name == "..") return std::string(file_name);
  return std::string(file_name.substr(0, dot));
}

void collect_shortcuts(const fs::path& folder, int depth, std::vector<fs::path>& found) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const auto status = it->symlink_status(ec);
    if (ec || fs::is_symlink(status)) continue;
    if (fs::is_directory(status)) {
      if (depth < kStartMenuDepth) collect_shortcuts(it->path(), depth + 1, found);
      continue;
    }
    if (is_shortcut(it->path())) found.push_back(it->path());
  }
}

std::optional<StartMenuProgram> resolve_shortcut(os::SystemShell& shell, std::uint64_t link, const fs::path& shortcut) {
  const std::string path = utf8_lossy(shortcut.string());
  if (shell.shell_link_load(link, path, kStgmRead) < 0) return std::nullopt;
  auto target = shell.shell_link_get_path(link, kTargetCapacity);
  if (!target) return std::nullopt;
  const std::string file_target(target->substr(0, target->find('\0')));
  if (file_target.empty()) return std::nullopt;
  std::string name;
  if (auto display = shell.sh_get_file_info_display_name(path)) {
    std::string shown = display->substr(0, display->find('\0'));
    if (shown.size() > kDisplayNameLimit) shown.resize(kDisplayNameLimit);
    if (!trim_unicode(shown).empty()) name = utf8_lossy(shown);
  }
  if (name.empty()) name = file_stem_of(utf8_lossy(shortcut.filename().string()));
  return StartMenuProgram{std::move(name), file_target};
}

std::vector<StartMenuProgram> list_start_menu_programs(os::Com& com, os::SystemShell& shell) {
  const std::int32_t initialised = com.co_initialize_ex(os::kCoinitApartmentThreaded);
  std::vector<fs::path> found;
  collect_known(shell, os::KnownFolder::kPrograms, found);
  collect_known(shell, os::KnownFolder::kCommonPrograms, found);
  std::vector<StartMenuProgram> programs;
  if (auto link = shell.create_shell_link()) {
    for (const auto& shortcut : found)
      if (auto program = resolve_shortcut(shell, *link, shortcut)) programs.push_back(std::move(*program));
    shell.shell_link_release(*link);
  }
  if (initialised >= 0) com.co_uninitialize();
  return programs;
}

}  // namespace qm::platform
