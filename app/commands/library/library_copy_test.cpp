#include "app/commands/library/library_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"
#include "app/dispatch/library_events.h"
#include "app/paste/paste_record.h"
#include "core/capture/capture_host.h"
#include "core/capture/privacy_filter.h"
#include "core/settings/settings_store.h"
#include "os/simulated/clipboard_content.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "platform/app_facts/foreground_app_facts.h"
#include "platform/clipboard/clipboard_service.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/message_thread/message_thread.h"
#include "platform/paste/paste_service.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

// The copy through the real paste service and clipboard service over the simulated desktop; the
// services and their message thread end before the desktop does.
class LibraryCopyTest : public StoreCommandTest {
 protected:
  LibraryCopyTest() {
    state_->settings = std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", AppSettings{});
    auto thread = platform::spawn_message_thread(desktop_.threads(), desktop_.windows(), "quillmere-message-thread",
                                                 false);
    EXPECT_TRUE(thread);
    if (thread) thread_.emplace(std::move(*thread));
    auto apps = std::make_shared<platform::ForegroundAppFacts>(
        std::make_shared<platform::ForegroundApps>(desktop_.processes(), desktop_.windows()), desktop_.windows());
    clipboard_ = platform::ClipboardService::create(
        *thread_, apps, {desktop_.clipboard(), desktop_.windows(), desktop_.threads(), desktop_.clock()});
    state_->platform = std::make_shared<PlatformServices>();
    state_->platform->clipboard = clipboard_;
    state_->platform->paste = std::make_shared<platform::PasteService>(
        clipboard_, platform::PasteSystem{desktop_.windows(), desktop_.input(), desktop_.threads(),
                                          desktop_.processes(), desktop_.clipboard(), desktop_.clock()});
    paste_->state = state_;
    paste_->host = std::make_shared<CaptureHost>(CaptureHost::Parts{std::make_shared<PrivacyFilter>(), state_->store,
                                                                    nullptr, state_->settings, nullptr,
                                                                    state_->clock});
    shell_.state().manage(paste_);
  }
  ~LibraryCopyTest() override {
    shell_.state().manage_all(StateStore{});
    paste_.reset();
    state_->platform.reset();
    clipboard_.reset();
    if (thread_) platform::stop_message_thread(*thread_);
  }
  std::optional<std::string> clipboard_text() { return desktop_.clipboard().text_of_another_program(); }
  // A window of another program, Notepad.
  os::Hwnd notepad() {
    os::ProgramStart start;
    start.image_path = "C:\\Windows\\notepad.exe";
    const std::uint32_t pid = desktop_.processes().start_program(start);
    return desktop_.windows().create_foreign_window({.process_id = pid, .class_name = "Notepad", .title = "notes"});
  }

  os::Desktop desktop_{env_.os_root()};
  std::optional<platform::MessageThread> thread_;
  std::shared_ptr<platform::ClipboardService> clipboard_;
  std::shared_ptr<PasteRecord> paste_ = std::make_shared<PasteRecord>();
};

TEST_F(LibraryCopyTest, PutsTheClipOnTheClipboardAndTellsOfClips) {
  const std::string c = clip("copied from the library");
  EXPECT_EQ(value("library_copy", {{"id", c}}), true);
  EXPECT_EQ(clipboard_text(), "copied from the library");
  EXPECT_EQ(take_events(), std::vector<std::string>{"clips:changed"});  // also without reminders

  // With the reminders' follow-up it tells the pages itself, once.
  std::vector<std::string> forgotten;
  paste_->notices.forget_clip_reminders = [&](const Id& clip) {
    forgotten.push_back(id_text(clip));
    emit_library_changed(shell_, true, false);
  };
  EXPECT_EQ(value("library_copy", {{"id", c}}), true);
  EXPECT_EQ(forgotten, std::vector<std::string>{c});
  EXPECT_EQ(take_events(), std::vector<std::string>{"clips:changed"});
}

TEST_F(LibraryCopyTest, AWrittenClipIsCopiedWithItsPlaceholdersFilled) {
  const std::string c = written("Dear {Clipboard},");
  ASSERT_TRUE(desktop_.clipboard().copy({.window = notepad(), .formats = {os::unicode_text_data("Anna")}}));
  // The clipboard's text fills the placeholder only while it is a stored clip's: here it is not.
  EXPECT_EQ(value("library_copy", {{"id", c}}), true);
  EXPECT_EQ(clipboard_text(), "Dear {Clipboard},");
}

TEST_F(LibraryCopyTest, ABusyClipboardOrAnUnknownClip) {
  const std::string c = clip("x");
  desktop_.clipboard().hold_open(notepad(), std::chrono::seconds(10));
  EXPECT_EQ(value("library_copy", {{"id", c}}), false);
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(run("library_copy", {{"id", id_text(Id::random_v4())}}), Answer::failure("clip not found"));
  EXPECT_EQ(run("library_copy", {{"id", "x"}}), Answer::failure("invalid clip id x"));
}

}  // namespace
}  // namespace qm::app
