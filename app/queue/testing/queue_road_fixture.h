#pragma once

// A real start on the simulated desktop for the paste queue's tests: an editor in front that
// pastes at its caret, the notice page listening (so toasts are "notice:show" events), and the
// test's own runtime for the commands and the start's jobs, ended before the desktop.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/capture/run_end_notes.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "app/windows/notice/notice_record.h"
#include "app/windows/notice/notice_window.h"
#include "app/windows/popup/popup_record.h"
#include "core/crypto/blob_files.h"
#include "core/pictures/encode_png.h"
#include "core/queue/paste_queue.h"
#include "core/settings/settings_store.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/sqlite_clip_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "runtime/runtime.h"
#include "tests/support/started_program.h"
#include "app/windows/queue/queue_window_record.h"

namespace qm::app::testing_queue {

using nlohmann::ordered_json;

class QueueRoadFixture : public StartedProgram {
 public:
  void SetUp() override {
    start_program(SettingsAtStart::Left);
    if (HasFatalFailure()) return;
    popup_ = records_->find<PopupRecord>();
    notice_ = records_->find<NoticeRecord>();
    editor_ = editor_window("C:\\Program Files\\Editor\\editor.exe", os::kIntegrityMedium, &text_);
    desktop_.windows().user_activates(text_);
    popup_->paste_target.set(text_);
    notice_page_ready(notice_);
    settle();
  }

  // Another program's editor: a main window with a text area that pastes at its caret.
  os::Hwnd editor_window(std::string image, std::uint32_t integrity, os::Hwnd* text_area,
                         std::string class_name = "Editor") {
    os::ProgramStart start;
    start.image_path = std::move(image);
    start.integrity = integrity;
    const std::uint32_t pid = desktop_.processes().start_program(start);
    const os::Hwnd main = desktop_.windows().create_foreign_window(
        {.process_id = pid, .class_name = std::move(class_name), .title = "notes.txt", .rect = {100, 100, 900, 700}});
    *text_area = desktop_.windows().create_foreign_window(
        {.process_id = pid,
         .thread_id = desktop_.windows().get_window_thread_process_id(main).thread_id,
         .class_name = "Edit",
         .title = "",
         .style = os::kWsVisible | 0x40000000,
         .rect = {110, 140, 890, 690},
         .parent = main});
    desktop_.input().paste_on_ctrl_v(*text_area, [this] { return desktop_.clipboard().text_of_another_program(); });
    return main;
  }

  // Work the runtime does by itself: wait (bounded) until `done`, letting the event loop run.
  void settle_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (settle(); !done() && std::chrono::steady_clock::now() < deadline; settle())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::size_t queue_window_rows() {
    std::lock_guard lock(popup_->queue->rows_lock);
    return popup_->queue->rows.size();
  }
  // The queue window has caught up with a queue of `rows` entries: its first refresh has decided
  // its mode, no rebuild of its rows waits, the last one has changed the rows and posted the
  // window's refresh (it holds the lock until it has), and the refresh ran.
  void queue_window_caught_up(std::size_t rows) {
    const auto decided = [&] {
      std::lock_guard lock(popup_->queue->lock);
      return popup_->queue->mode.has_value();
    };
    settle_until([&] { return decided() && !popup_->queue->rows_rebuild_queued.load() && queue_window_rows() == rows; });
    ASSERT_TRUE(decided());
    ASSERT_EQ(queue_window_rows(), rows);
    { std::lock_guard job_done(popup_->queue->rows_job_lock); }
    settle();
  }

  Answer run(std::string_view command, const ordered_json& args = ordered_json::object()) {
    auto answer = shell_.invoke("popup", std::string(command), args).wait();
    settle();
    EXPECT_TRUE(answer) << command << ": no answer";
    return answer.value_or(Answer::failure("<no answer>"));
  }
  ordered_json value(std::string_view command, const ordered_json& args = ordered_json::object()) {
    Answer answer = run(command, args);
    EXPECT_TRUE(answer.ok) << command << " " << args.dump() << ": " << answer.text;
    return answer.ok ? ordered_json::parse(answer.text) : ordered_json();
  }

  // A text clip as capture stores it, copied from the editor.
  Id text_clip(const std::string& text) {
    CapturedClip clip;
    clip.content = Bytes(text.begin(), text.end());
    clip.source_app = "Text Editor";
    clip.source_process = "editor.exe";
    clip.size_bytes = text.size();
    auto stored = state_->store->insert_captured(std::move(clip));
    EXPECT_TRUE(stored);
    return stored ? stored->clip.id : Id{};
  }
  // A picture clip with its stored file.
  Id picture_clip() {
    const Bytes rgba{255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255, 255, 255, 255, 255};
    const Bytes png = *encode_png(2, 2, rgba);
    auto blob = state_->blob_files->write_blob(Id::random_v4(), png);
    EXPECT_TRUE(blob);
    CapturedClip clip;
    const std::string info = fmt::format(R"({{"width":2,"height":2,"format":"PNG","hash":"h{}"}})", pictures_++);
    clip.content = Bytes(info.begin(), info.end());
    clip.kind = ClipKind::Image;
    clip.blob_path = *blob;
    clip.size_bytes = png.size();
    auto stored = state_->store->insert_captured(std::move(clip));
    EXPECT_TRUE(stored);
    return stored ? stored->clip.id : Id{};
  }

  // The newest stored clip is a picture the program made itself, unmasked.
  void expect_newest_is_own_picture() {
    ClipQuery newest;
    newest.limit = 1;
    newest.order = ClipOrder::Newest;
    auto listed = state_->store->query_clips(newest);
    ASSERT_TRUE(listed && listed->size() == 1);
    EXPECT_EQ(listed->front().kind, ClipKind::Image);
    EXPECT_EQ(listed->front().source_app, std::optional<std::string>("Quillmere"));
    EXPECT_FALSE(listed->front().masked);
  }

  PasteQueue& queue() { return *state_->paste_queue; }
  std::vector<Id> queued_clips() {
    std::vector<Id> ids;
    for (const QueueEntry& e : queue().queue_entries()) ids.push_back(e.clip_id);
    return ids;
  }

  // The toasts the notice window showed, in order, as their JSON.
  std::vector<ordered_json> toasts() {
    std::vector<ordered_json> out;
    for (const auto& d : events("notice:show", "notice")) {
      auto shown = ordered_json::parse(d.payload);
      if (shown.contains("message")) out.push_back(shown["message"]);
    }
    return out;
  }
  std::vector<std::string> toast_keys() {
    std::vector<std::string> keys;
    for (const auto& t : toasts()) keys.push_back(t["key"]);
    return keys;
  }
  std::string pasted() { return desktop_.input().text_pasted(text_); }

  std::shared_ptr<PopupRecord> popup_;
  std::shared_ptr<NoticeRecord> notice_;
  os::Hwnd editor_ = 0;
  os::Hwnd text_ = 0;
  int pictures_ = 0;
};

}  // namespace qm::app::testing_queue
