#include "app/shell/shell.h"

#include <fmt/format.h>

#include "base/quoted_text.h"

namespace qm::app {

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::uint64_t> Shell::window_handle(std::string_view label) const {
  std::lock_guard lock(handles_mutex_);
  auto it = handles_.find(label);
  if (it == handles_.end()) return std::nullopt;
  return it->second;
}

void Shell::set_window_handle(std::string_view label, std::optional<std::uint64_t> handle) {
  std::lock_guard lock(handles_mutex_);
  if (handle)
    handles_.insert_or_assign(std::string(label), *handle);
  else if (auto it = handles_.find(label); it != handles_.end())
    handles_.erase(it);
}

void Shell::set_close_handler(CloseHandler handler) {
  std::lock_guard lock(listeners_mutex_);
  close_handler_ = std::move(handler);
}

bool Shell::ask_to_close(std::string_view label) {
  CloseHandler handler;
  {
    std::lock_guard lock(listeners_mutex_);
    handler = close_handler_;
  }
  return handler && handler(label);
}

void Shell::on_page_left(PageLeftListener listener) {
  std::lock_guard lock(listeners_mutex_);
  page_left_listeners_.push_back(std::move(listener));
}

void Shell::page_left(std::string_view label) {
  std::vector<PageLeftListener> listeners;
  {
    std::lock_guard lock(listeners_mutex_);
    listeners = page_left_listeners_;
  }
  for (const PageLeftListener& listener : listeners) listener(label);
}

void Shell::on_event(std::string event, EventListener listener) {
  std::lock_guard lock(listeners_mutex_);
  event_listeners_.emplace_back(std::move(event), std::move(listener));
  has_event_listeners_.store(true);
}

void Shell::event_sent(std::string_view event) {
  // Most events have no listener: they pass without taking the lock.
  if (!has_event_listeners_.load()) return;
  std::vector<EventListener> listeners;
  {
    std::lock_guard lock(listeners_mutex_);
    for (const auto& [name, listener] : event_listeners_)
      if (name == event) listeners.push_back(listener);
  }
  for (const EventListener& listener : listeners) listener();
}

void Shell::mirror_window(std::string_view, const WindowLook&) {}
void Shell::mirror_window_icons(std::string_view, const std::vector<WindowIcon>&) {}
void Shell::take_keyboard(std::string_view, bool) {}

std::expected<void, std::string> Shell::open_link(std::string_view) {
  return std::unexpected(std::string("this window shell has no opener for links"));
}
std::expected<void, std::string> Shell::show_in_folder(const std::filesystem::path&) {
  return std::unexpected(std::string("this window shell has no opener for folders"));
}
std::optional<std::filesystem::path> Shell::save_file_dialog(const SaveFileDialog&) { return std::nullopt; }
std::optional<std::filesystem::path> Shell::open_file_dialog(const OpenFileDialog&) { return std::nullopt; }
std::optional<std::filesystem::path> Shell::folder_dialog(const FolderDialog&) { return std::nullopt; }

std::string file_uri(const std::filesystem::path& file) {
  std::string out = "file://";
  for (const unsigned char c : file.generic_string()) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) out += static_cast<char>(c);
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

std::string command_not_found(std::string_view command) {
  return fmt::format("Command {} not found", quote(command, "", ""));
}

}  // namespace qm::app
