#include "app/shell/headless_shell.h"

#include <fmt/format.h>

#include "base/json/parse.h"
#include "base/json/write.h"

namespace qm::app {

struct PendingCall::Record {
  mutable std::mutex mutex;
  std::condition_variable answered;
  std::vector<Answer> answers;

  void add(Answer a) {
    {
      std::lock_guard lock(mutex);
      answers.push_back(std::move(a));
    }
    answered.notify_all();
  }
};

std::optional<Answer> PendingCall::answer() const {
  std::lock_guard lock(record_->mutex);
  if (record_->answers.empty()) return std::nullopt;
  return record_->answers.front();
}

std::optional<Answer> PendingCall::wait(std::chrono::milliseconds limit) const {
  std::unique_lock lock(record_->mutex);
  if (!record_->answered.wait_for(lock, limit, [&] { return !record_->answers.empty(); })) return std::nullopt;
  return record_->answers.front();
}

std::size_t PendingCall::answer_count() const {
  std::lock_guard lock(record_->mutex);
  return record_->answers.size();
}

void HeadlessShell::set_invoke_handler(InvokeHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void HeadlessShell::open_window(std::string label) {
  {
    std::lock_guard lock(mutex_);
    windows_.insert(label);
  }
  page_started(label);
}

void HeadlessShell::close_window(const std::string& label) {
  {
    std::lock_guard lock(mutex_);
    if (windows_.erase(label) == 0) return;
  }
  page_left(label);
}

void HeadlessShell::close_event_channel() {
  std::lock_guard lock(mutex_);
  channel_closed_ = true;
}

PendingCall HeadlessShell::invoke(std::string window, std::string command, Payload payload) {
  auto record = std::make_shared<PendingCall::Record>();
  Invoke call{this, std::move(window), command, std::move(payload),
              Resolver([record](Answer a) { record->add(std::move(a)); })};
  InvokeHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  // The shell's own plug-ins own the "plugin:" names; the headless shell has none.
  const bool for_program = command.rfind("plugin:", 0) != 0;
  if (!for_program || !handler || !handler(std::move(call))) {
    // The invoke was not taken; its resolver was released or is still ours to drop unanswered.
    if (call.resolver.armed()) std::move(call.resolver).release();
    record->add(Answer::failure(command_not_found(command)));
  }
  return PendingCall(record);
}

PendingCall HeadlessShell::invoke(std::string window, std::string command, const json::Json& args) {
  auto node = json::from_value(args);
  if (!node) {
    // Arguments the page could not have sent either (nested too deep) fail as the page's would.
    auto record = std::make_shared<PendingCall::Record>();
    record->add(Answer::failure(node.error().text()));
    return PendingCall(record);
  }
  return invoke(std::move(window), std::move(command), Payload::json(std::move(*node)));
}

std::expected<void, std::string> HeadlessShell::emit(const EventTarget& target, std::string_view event,
                                                     const json::Json& payload) {
  if (!valid_event_name(event))
    return std::unexpected(fmt::format("invalid event name `{}`: only letters, digits, `-`, `/`, `:` and `_` may be used", event));
  {
    std::lock_guard lock(mutex_);
    if (channel_closed_) return std::unexpected("the event channel is closed");
    const std::string text = json::write_compact(payload);
    for (const auto& window : windows_)
      if (!target.window || *target.window == window) delivered_.push_back({window, std::string(event), text});
  }
  event_sent(event);
  return {};
}

std::expected<void, std::string> HeadlessShell::request_exit(int code) {
  std::lock_guard lock(mutex_);
  exit_code_ = code;
  return {};
}

std::vector<HeadlessShell::Delivered> HeadlessShell::delivered() const {
  std::lock_guard lock(mutex_);
  return delivered_;
}

std::optional<int> HeadlessShell::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

std::expected<void, std::string> HeadlessShell::post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (loop_ended_) return std::unexpected(std::string("the event loop has ended"));
  posted_.push_back(std::move(job));
  posted_changed_.notify_all();
  return {};
}

bool HeadlessShell::wait_for_posted(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return posted_changed_.wait_for(lock, limit, [&] { return !posted_.empty(); });
}

std::size_t HeadlessShell::run_posted() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) return ran;
      job = std::move(posted_.front());
      posted_.pop_front();
    }
    job();
    ++ran;
  }
}

void HeadlessShell::end_event_loop() {
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  loop_ended_ = true;
  dropped.swap(posted_);
}

std::expected<void, std::string> HeadlessShell::open_link(std::string_view link) {
  std::lock_guard lock(mutex_);
  if (opener_failure_) return std::unexpected(*opener_failure_);
  opened_.push_back({"link", std::string(link)});
  return {};
}

std::expected<void, std::string> HeadlessShell::show_in_folder(const std::filesystem::path& file) {
  std::error_code error;
  const bool exists = std::filesystem::exists(file, error);
  std::lock_guard lock(mutex_);
  if (opener_failure_) return std::unexpected(*opener_failure_);
  if (!exists) return std::unexpected(fmt::format("the file {} cannot be shown: it does not exist", file.string()));
  opened_.push_back({"folder", file_uri(file)});
  return {};
}

void HeadlessShell::take_keyboard(std::string_view label, bool take) {
  std::lock_guard lock(mutex_);
  keyboard_takes_.emplace_back(std::string(label), take);
}

std::vector<std::pair<std::string, bool>> HeadlessShell::keyboard_takes() const {
  std::lock_guard lock(mutex_);
  return keyboard_takes_;
}

std::vector<HeadlessShell::Opened> HeadlessShell::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

void HeadlessShell::fail_opener(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  opener_failure_ = std::move(error);
}

std::optional<std::filesystem::path> HeadlessShell::save_file_dialog(const SaveFileDialog& dialog) {
  std::function<std::optional<std::filesystem::path>(const SaveFileDialog&)> user;
  {
    std::lock_guard lock(mutex_);
    save_dialogs_.push_back(dialog);
    user = save_user_;
  }
  return user ? user(dialog) : std::nullopt;
}

void HeadlessShell::answer_save_dialog(std::function<std::optional<std::filesystem::path>(const SaveFileDialog&)> user) {
  std::lock_guard lock(mutex_);
  save_user_ = std::move(user);
}

std::vector<SaveFileDialog> HeadlessShell::save_dialogs() const {
  std::lock_guard lock(mutex_);
  return save_dialogs_;
}

std::optional<std::filesystem::path> HeadlessShell::open_file_dialog(const OpenFileDialog& dialog) {
  std::function<std::optional<std::filesystem::path>(const OpenFileDialog&)> user;
  {
    std::lock_guard lock(mutex_);
    open_dialogs_.push_back(dialog);
    user = open_user_;
  }
  return user ? user(dialog) : std::nullopt;
}

void HeadlessShell::answer_open_dialog(std::function<std::optional<std::filesystem::path>(const OpenFileDialog&)> user) {
  std::lock_guard lock(mutex_);
  open_user_ = std::move(user);
}

std::vector<OpenFileDialog> HeadlessShell::open_dialogs() const {
  std::lock_guard lock(mutex_);
  return open_dialogs_;
}

std::optional<std::filesystem::path> HeadlessShell::folder_dialog(const FolderDialog& dialog) {
  std::function<std::optional<std::filesystem::path>(const FolderDialog&)> user;
  {
    std::lock_guard lock(mutex_);
    folder_dialogs_.push_back(dialog);
    user = folder_user_;
  }
  return user ? user(dialog) : std::nullopt;
}

void HeadlessShell::answer_folder_dialog(std::function<std::optional<std::filesystem::path>(const FolderDialog&)> user) {
  std::lock_guard lock(mutex_);
  folder_user_ = std::move(user);
}

std::vector<FolderDialog> HeadlessShell::folder_dialogs() const {
  std::lock_guard lock(mutex_);
  return folder_dialogs_;
}

}  // namespace qm::app
