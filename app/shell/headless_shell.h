#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/shell.h"

namespace qm::app {

// A page's call as the headless shell saw it: its answers arrive from whichever thread answers.
class PendingCall {
 public:
  struct Record;
  explicit PendingCall(std::shared_ptr<Record> record) : record_(std::move(record)) {}

  // The first answer once there is one.
  std::optional<Answer> answer() const;
  // Waits for the first answer; none when `limit` passes first (a guard against a hang).
  std::optional<Answer> wait(std::chrono::milliseconds limit = std::chrono::seconds(60)) const;
  // How many answers the call got: anything but 1 after the work is done is a fault.
  std::size_t answer_count() const;

 private:
  std::shared_ptr<Record> record_;
};

// The window shell without windows: delivers invokes on the calling thread, which plays the
// event-loop thread, and records what the program emits to each open window. Posted jobs wait
// until that thread runs them (`run_posted`). Unit and integration tests drive the program
// through it.
class HeadlessShell final : public Shell {
 public:
  struct Delivered {
    std::string window;
    std::string event;
    std::string payload;  // compact JSON
    bool operator==(const Delivered&) const = default;
  };

  HeadlessShell() = default;

  void set_invoke_handler(InvokeHandler handler);
  // A page opens in the window (a new page, when one was open: it starts again), or goes.
  void open_window(std::string label);
  void close_window(const std::string& label);
  // From now on every emit fails as on a closed event channel.
  void close_event_channel();

  // A page's invoke from window `window`: its payload, or arguments a test builds as a value.
  PendingCall invoke(std::string window, std::string command, Payload payload);
  PendingCall invoke(std::string window, std::string command, const json::Json& args);

  std::expected<void, std::string> emit(const EventTarget& target, std::string_view event,
                                        const json::Json& payload) override;
  std::expected<void, std::string> request_exit(int code) override;
  std::expected<void, std::string> post(std::function<void()> job) override;

  // Runs the jobs posted so far, and those they post, on the calling thread; how many ran.
  std::size_t run_posted();
  // Waits until a job is waiting to run (one another thread posts); false when `limit` passed
  // first.
  bool wait_for_posted(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // From now on every post fails, as once the event loop has ended; waiting jobs are dropped.
  void end_event_loop();

  std::vector<Delivered> delivered() const;
  std::optional<int> exit_code() const;

  // The opener records what it was handed: {"link", the link} or {"folder", the file's URI}. A
  // file to show must exist. `fail_opener` makes every later request fail with the text.
  struct Opened {
    std::string kind;
    std::string value;
    bool operator==(const Opened&) const = default;
  };
  std::expected<void, std::string> open_link(std::string_view link) override;
  std::expected<void, std::string> show_in_folder(const std::filesystem::path& file) override;
  std::vector<Opened> opened() const;
  void fail_opener(std::optional<std::string> error);
  // The save dialog answers as the test scripts the user (unset: closed without a file) and
  // remembers what it was shown.
  std::optional<std::filesystem::path> save_file_dialog(const SaveFileDialog& dialog) override;
  void answer_save_dialog(std::function<std::optional<std::filesystem::path>(const SaveFileDialog&)> user);
  std::vector<SaveFileDialog> save_dialogs() const;
  // The open dialog, scripted and remembered alike.
  std::optional<std::filesystem::path> open_file_dialog(const OpenFileDialog& dialog) override;
  void answer_open_dialog(std::function<std::optional<std::filesystem::path>(const OpenFileDialog&)> user);
  std::vector<OpenFileDialog> open_dialogs() const;
  // The folder picker, scripted and remembered alike.
  std::optional<std::filesystem::path> folder_dialog(const FolderDialog& dialog) override;
  void answer_folder_dialog(std::function<std::optional<std::filesystem::path>(const FolderDialog&)> user);
  std::vector<FolderDialog> folder_dialogs() const;
  // Each window that took the keyboard (true) or gave it back (false), in order.
  void take_keyboard(std::string_view label, bool take) override;
  std::vector<std::pair<std::string, bool>> keyboard_takes() const;

 private:
  mutable std::mutex mutex_;
  InvokeHandler handler_;
  std::set<std::string> windows_;
  std::vector<Delivered> delivered_;
  std::optional<int> exit_code_;
  bool channel_closed_ = false;
  std::deque<std::function<void()>> posted_;
  std::condition_variable posted_changed_;
  bool loop_ended_ = false;
  std::vector<Opened> opened_;
  std::optional<std::string> opener_failure_;
  std::function<std::optional<std::filesystem::path>(const SaveFileDialog&)> save_user_;
  std::vector<SaveFileDialog> save_dialogs_;
  std::function<std::optional<std::filesystem::path>(const OpenFileDialog&)> open_user_;
  std::vector<OpenFileDialog> open_dialogs_;
  std::function<std::optional<std::filesystem::path>(const FolderDialog&)> folder_user_;
  std::vector<FolderDialog> folder_dialogs_;
  std::vector<std::pair<std::string, bool>> keyboard_takes_;
};

}  // namespace qm::app
