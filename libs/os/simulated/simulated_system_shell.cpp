#include "os/simulated/simulated_system_shell.h"

#include <fstream>

#include "base/ascii.h"
#include "base/atomic_file.h"
#include "base/utf16.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_files.h"
#include "os/simulated/simulated_icons.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "os/simulated/state_folders.h"
#include "os/simulated/thread_ids.h"
#include "os/window_constants.h"

namespace qm::os {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kShellExecuteDone = 42;
constexpr const char* kExplorerImage = "C:\\Windows\\explorer.exe";
constexpr const char* kStartMenuPrograms = "Microsoft/Windows/Start Menu/Programs";

std::string fit(std::string_view text, std::uint32_t capacity) {
  const std::u16string units = utf16_from_utf8(text);
  if (capacity == 0) return {};
  if (units.size() < capacity) return std::string(text);
  return utf8_from_utf16(std::u16string_view(units).substr(0, capacity - 1));
}

// Reads at most one byte more than a link may hold, so an oversized file is seen without
// reading all of it.
std::optional<Bytes> read_bounded(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Bytes bytes(kMaxShellLinkFileSize + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

SimulatedSystemShell::SimulatedSystemShell(Desktop& desktop) : desktop_(desktop) {}

std::expected<ShellItem, std::int32_t> SimulatedSystemShell::sh_create_item_image_factory(std::string_view path) {
  if (path.empty() || !desktop_.files().exists(path)) return std::unexpected(kHresultFileNotFound);
  std::lock_guard lock(mutex_);
  const ShellItem item = next_item_;
  next_item_ += 4;
  items_.emplace(item, std::string(path));
  return item;
}

std::expected<std::uint64_t, std::int32_t> SimulatedSystemShell::shell_item_get_image(ShellItem item, std::uint32_t width,
                                                                                      std::uint32_t height,
                                                                                      std::uint32_t flags) {
  std::string path;
  ThumbnailHandler handler;
  {
    std::lock_guard lock(mutex_);
    auto it = items_.find(item);
    if (it == items_.end()) return std::unexpected(kEInvalidArg);
    path = it->second;
    handler = thumbnails_;
  }
  // Only thumbnails are made here: a file type's icon in their place is never offered.
  if (!(flags & kSiigbfThumbnailOnly) || width == 0 || height == 0) return std::unexpected(kEInvalidArg);
  std::error_code error;
  if (!handler || !std::filesystem::is_regular_file(path, error)) return std::unexpected(kWtsFailedExtraction);
  auto thumbnail = handler(path, width, height);
  if (!thumbnail) return std::unexpected(kWtsFailedExtraction);
  return desktop_.icons().add_bitmap(thumbnail->width, thumbnail->height, std::move(thumbnail->bgra));
}

void SimulatedSystemShell::shell_item_release(ShellItem item) {
  std::lock_guard lock(mutex_);
  items_.erase(item);
}

void SimulatedSystemShell::set_thumbnail_handler(ThumbnailHandler handler) {
  std::lock_guard lock(mutex_);
  thumbnails_ = std::move(handler);
}

std::size_t SimulatedSystemShell::open_shell_items() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

fs::path SimulatedSystemShell::known_folder(KnownFolder folder) const {
  const fs::path user = user_state_folder(desktop_.root(), desktop_.current_user());
  switch (folder) {
    case KnownFolder::kPrograms: return user / "AppData/Roaming" / kStartMenuPrograms;
    case KnownFolder::kCommonPrograms: return machine_state_folder(desktop_.root()) / "ProgramData" / kStartMenuPrograms;
    case KnownFolder::kStartup: return user / "AppData/Roaming" / kStartMenuPrograms / "Startup";
    case KnownFolder::kDesktop: return user / "Desktop";
    case KnownFolder::kDocuments: return user / "Documents";
    case KnownFolder::kDownloads: return user / "Downloads";
    case KnownFolder::kRoamingAppData: return user / "AppData/Roaming";
    case KnownFolder::kLocalAppData: return user / "AppData/Local";
  }
  return user;
}

std::expected<std::string, std::int32_t> SimulatedSystemShell::sh_get_known_folder_path(KnownFolder folder, std::uint32_t) {
  {
    std::lock_guard lock(mutex_);
    if (auto it = folder_failures_.find(folder); it != folder_failures_.end()) return std::unexpected(it->second);
  }
  const fs::path path = known_folder(folder);
  if (!make_private_folder(path)) return std::unexpected(kEFail);
  return path.string();
}

std::expected<ShellLinkObject, std::int32_t> SimulatedSystemShell::create_shell_link() {
  std::lock_guard lock(mutex_);
  if (link_failure_) return std::unexpected(*link_failure_);
  const ShellLinkObject link = next_link_;
  next_link_ += 4;
  links_.emplace(link, std::nullopt);
  return link;
}

std::int32_t SimulatedSystemShell::shell_link_load(ShellLinkObject link, std::string_view path, std::uint32_t) {
  auto bytes = read_bounded(fs::path(std::string(path)));
  std::optional<ShellLinkFile> parsed;
  if (bytes) parsed = parse_shell_link_file(ByteView(*bytes));
  std::lock_guard lock(mutex_);
  auto it = links_.find(link);
  if (it == links_.end()) return kEInvalidArg;
  it->second = std::move(parsed);
  if (!bytes) return kHresultFileNotFound;
  return it->second ? kSOk : kEFail;
}

std::expected<std::string, std::int32_t> SimulatedSystemShell::shell_link_get_path(ShellLinkObject link,
                                                                             std::uint32_t capacity) {
  std::lock_guard lock(mutex_);
  auto it = links_.find(link);
  if (it == links_.end() || !it->second) return std::unexpected(kEFail);
  return fit(it->second->target, capacity);
}

std::expected<std::pair<std::string, int>, std::int32_t> SimulatedSystemShell::shell_link_get_icon_location(
    ShellLinkObject link) {
  std::lock_guard lock(mutex_);
  auto it = links_.find(link);
  if (it == links_.end() || !it->second) return std::unexpected(kEFail);
  return std::pair{it->second->icon_file, it->second->icon_index};
}

void SimulatedSystemShell::shell_link_release(ShellLinkObject link) {
  std::lock_guard lock(mutex_);
  links_.erase(link);
}

std::optional<std::string> SimulatedSystemShell::sh_get_file_info_display_name(std::string_view path) {
  const fs::path file(std::string{path});
  {
    std::lock_guard lock(mutex_);
    if (auto it = display_names_.find(file); it != display_names_.end()) return it->second;
  }
  std::error_code ec;
  if (!fs::exists(file, ec)) return std::nullopt;
  if (equals_ascii_ci(file.extension().string(), ".lnk")) return file.stem().string();
  return file.filename().string();
}

std::int32_t SimulatedSystemShell::assoc_query_string(std::uint32_t, std::uint32_t kind, std::string_view association,
                                                std::string_view, std::string* out, std::uint32_t* length) {
  std::lock_guard lock(mutex_);
  auto it = handlers_.find(ascii_lower(association));
  if (kind != kAssocstrExecutable || it == handlers_.end()) {
    if (length) *length = 0;
    return kHresultNoAssociation;
  }
  const auto needed = static_cast<std::uint32_t>(utf16_from_utf8(it->second).size() + 1);
  if (!length) return kEInvalidArg;
  if (!out || *length < needed) {
    const bool asked_size_only = !out;
    *length = needed;
    return asked_size_only ? kSFalse : kHresultInsufficientBuffer;
  }
  *out = it->second;
  *length = needed;
  return kSOk;
}

std::int64_t SimulatedSystemShell::shell_execute(std::string_view verb, std::string_view file, std::string_view parameters) {
  std::lock_guard lock(mutex_);
  requests_.push_back({std::string(verb), std::string(file), std::string(parameters)});
  return kShellExecuteDone;
}

void SimulatedSystemShell::write_link(const fs::path& file, const ShellLinkFile& link) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  (void)write_file_atomic(file, std::string_view(write_shell_link_file(link)));
}

void SimulatedSystemShell::set_default_handler(std::string_view association, std::optional<std::string> executable) {
  std::lock_guard lock(mutex_);
  if (executable) handlers_[ascii_lower(association)] = std::move(*executable);
  else handlers_.erase(ascii_lower(association));
}

void SimulatedSystemShell::set_display_name(const fs::path& file, std::optional<std::string> name) {
  std::lock_guard lock(mutex_);
  display_names_[file] = std::move(name);
}

void SimulatedSystemShell::set_known_folder_failure(KnownFolder folder, std::optional<std::int32_t> hresult) {
  std::lock_guard lock(mutex_);
  if (hresult) folder_failures_[folder] = *hresult;
  else folder_failures_.erase(folder);
}

void SimulatedSystemShell::set_shell_link_failure(std::optional<std::int32_t> hresult) {
  std::lock_guard lock(mutex_);
  link_failure_ = hresult;
}

std::vector<OpenRequest> SimulatedSystemShell::open_requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t SimulatedSystemShell::open_shell_links() const {
  std::lock_guard lock(mutex_);
  return links_.size();
}

std::uint32_t SimulatedSystemShell::explorer_process() {
  std::uint32_t process = 0;
  {
    std::lock_guard lock(mutex_);
    process = explorer_process_;
  }
  if (process == 0 || !desktop_.processes().running(process)) {
    ProgramStart explorer;
    explorer.image_path = kExplorerImage;
    process = desktop_.processes().start_program(explorer);
  }
  std::lock_guard lock(mutex_);
  explorer_process_ = process;
  return process;
}

SimulatedSystemShell::ExplorerParts SimulatedSystemShell::add_explorer_parts(std::uint64_t window, std::uint32_t process,
                                                                 bool with_address) {
  auto& windows = desktop_.windows();
  auto child = [&](std::uint64_t parent, const char* class_name) {
    ForeignWindow wanted;
    wanted.process_id = process;
    wanted.thread_id = windows.get_window_thread_process_id(parent).thread_id;
    wanted.class_name = class_name;
    wanted.style = kWsChild | kWsVisible;
    wanted.parent = parent;
    return windows.create_foreign_window(wanted);
  };
  ExplorerParts parts;
  parts.tab = with_address ? child(window, "ShellTabWindowClass") : window;
  parts.folder_view = child(parts.tab, "SHELLDLL_DefView");
  parts.items = child(parts.folder_view, with_address ? "DirectUIHWND" : "SysListView32");
  if (with_address) parts.address = child(window, "Edit");
  return parts;
}

std::uint64_t SimulatedSystemShell::open_explorer_window(const fs::path& folder) {
  const std::uint32_t process = explorer_process();
  ForeignWindow wanted;
  wanted.process_id = process;
  wanted.class_name = "CabinetWClass";
  wanted.title = folder.filename().empty() ? folder.string() : folder.filename().string();
  const std::uint64_t window = desktop_.windows().create_foreign_window(wanted);
  ExplorerParts parts = add_explorer_parts(window, process, true);
  std::lock_guard lock(mutex_);
  explorer_windows_[window] = folder;
  explorer_parts_[window] = parts;
  return window;
}

std::uint64_t SimulatedSystemShell::desktop_window() {
  {
    std::lock_guard lock(mutex_);
    if (desktop_window_ != 0 && desktop_.windows().is_window(desktop_window_)) return desktop_window_;
  }
  const std::uint32_t process = explorer_process();
  ForeignWindow wanted;
  wanted.process_id = process;
  wanted.class_name = "Progman";
  wanted.title = "Program Manager";
  const std::uint64_t window = desktop_.windows().create_foreign_window(wanted);
  ExplorerParts parts = add_explorer_parts(window, process, false);
  std::lock_guard lock(mutex_);
  desktop_window_ = window;
  explorer_parts_[window] = parts;
  return window;
}

std::optional<SimulatedSystemShell::ExplorerParts> SimulatedSystemShell::explorer_parts(std::uint64_t window) const {
  std::lock_guard lock(mutex_);
  auto it = explorer_parts_.find(window);
  if (it == explorer_parts_.end()) return std::nullopt;
  return it->second;
}

void SimulatedSystemShell::set_folder_unreadable(std::uint64_t window, bool unreadable) {
  std::lock_guard lock(mutex_);
  if (unreadable)
    unreadable_folders_.insert(window);
  else
    unreadable_folders_.erase(window);
}

void SimulatedSystemShell::set_shell_windows_failure(std::optional<std::int32_t> hresult) {
  std::lock_guard lock(mutex_);
  shell_windows_failure_ = hresult;
}

// The folder windows in the order they opened; the desktop is not among them.
std::expected<std::vector<ShellWindowItem>, std::int32_t> SimulatedSystemShell::shell_windows() {
  auto apartment = desktop_.com().apartment_of(current_thread_id());
  if (!apartment || apartment->initialisations <= apartment->uninitialisations)
    return std::unexpected(kCoENotInitialized);
  std::lock_guard lock(mutex_);
  if (shell_windows_failure_) return std::unexpected(*shell_windows_failure_);
  std::vector<ShellWindowItem> items;
  for (const auto& [window, folder] : explorer_windows_) {
    if (!desktop_.windows().is_window(window)) continue;
    ShellWindowItem item{window, std::nullopt};
    if (!unreadable_folders_.contains(window)) item.folder_path = folder.string();
    items.push_back(std::move(item));
  }
  return items;
}

std::optional<fs::path> SimulatedSystemShell::explorer_folder(std::uint64_t window) const {
  if (!desktop_.windows().is_window(window)) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto it = explorer_windows_.find(window);
  if (it == explorer_windows_.end()) return std::nullopt;
  return it->second;
}

}  // namespace qm::os
