// The main road as a user walks it: a program copies, the clipboard service reads the change on
// the message thread, the capture pipeline stores it, the pages hear "clips:changed", and the
// popup's query finds the clip with its source program. Refused copies store nothing.
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/capture/capture_follow_ups.h"
#include "app/capture/start_capture.h"
#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "core/capture/capture_host.h"
#include "core/capture/privacy_filter.h"
#include "core/capture/rule_templates.h"
#include "core/crypto/blob_files.h"
#include "core/crypto/content_cipher.h"
#include "core/settings/settings_store.h"
#include "core/store/sqlite_clip_store.h"
#include "os/simulated/clipboard_content.h"
#include "os/simulated/desktop.h"
#include "os/desktop_clock.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "platform/clipboard/clipboard_service.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/app_facts/foreground_app_facts.h"
#include "platform/message_thread/message_thread.h"
#include "runtime/runtime.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

class CaptureRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto data = env_.data_dir();
    std::filesystem::create_directories(data / "blobs");
    auto cipher = std::make_shared<ContentCipher>(MasterKey::random());
    auto store = open_store(data / "quillmere.db", cipher, clock_);
    ASSERT_TRUE(store) << store.error().text();
    ASSERT_TRUE((*store)->migrate_and_index());
    settings_ = std::make_shared<JsonSettingsStore>(data / "settings.json", AppSettings{});
    ASSERT_TRUE(settings_->update_settings([](AppSettings& s) {
      s.excluded_apps = {{"KeePass"}};
      s.marked_private_clips = PrivacyAction::Discard;
      s.rules = {{std::string(rule_templates()[0].pattern), "Karten", PrivacyAction::Discard}};
    }));
    state_->store = *store;
    state_->clock = clock_;
    state_->settings = settings_;
    host_ = std::make_shared<CaptureHost>(CaptureHost::Parts{std::make_shared<PrivacyFilter>(), *store,
                                                             std::make_shared<BlobFiles>(data / "blobs", cipher),
                                                             settings_, nullptr, clock_});
    host_->add_capture_listener(
        [this](const ClipboardSnapshot&, const PrivacyDecision& decision) { refused_.push_back(decision); });
    CaptureFollowUps follow_ups;
    follow_ups.shell = shell_;
    follow_ups.settings = settings_;
    register_capture_follow_ups(*host_, follow_ups);
    shell_->open_window("popup");
    shell_->set_invoke_handler(
        [this](Invoke invoke) { return dispatch_command(std::move(invoke), program_command_table(), source_); });
    shell_->state().manage(state_);

    auto thread = platform::spawn_message_thread(desktop_.threads(), desktop_.windows(), "quillmere-message-thread",
                                                 false);
    ASSERT_TRUE(thread);
    thread_.emplace(std::move(*thread));
    auto apps = std::make_shared<platform::ForegroundAppFacts>(
        std::make_shared<platform::ForegroundApps>(desktop_.processes(), desktop_.windows()), desktop_.windows());
    clipboard_ = platform::ClipboardService::create(
        *thread_, apps, {desktop_.clipboard(), desktop_.windows(), desktop_.threads(), desktop_.clock()});
    ASSERT_TRUE(start_capture(*clipboard_, host_));
    editor_ = program_window("C:\\Program Files\\Editor\\editor.exe", "Text Editor", "notes.txt - Editor");
  }
  void TearDown() override {
    clipboard_.reset();
    if (thread_) platform::stop_message_thread(*thread_);
  }

  os::Hwnd program_window(std::string image, std::string description, std::string title) {
    desktop_.processes().install_executable(image, os::VersionResource::described(std::move(description)));
    os::ProgramStart program;
    program.image_path = std::move(image);
    const std::uint32_t pid = desktop_.processes().start_program(program);
    return desktop_.windows().create_foreign_window({.process_id = pid, .class_name = "App", .title = std::move(title)});
  }
  // Another program copies; the change settles after the debounce.
  void copies(os::Hwnd window, std::vector<os::ClipboardData> data) {
    desktop_.windows().user_activates(window);
    ASSERT_TRUE(desktop_.clipboard().copy({window, std::move(data)}));
    ASSERT_TRUE(desktop_.windows().wait_until_idle());
    desktop_.clock().advance(std::chrono::milliseconds(120));
    ASSERT_TRUE(desktop_.windows().wait_until_idle());
  }
  ordered_json query() {
    auto call = shell_->invoke("popup", "query_clips", ordered_json{{"query", ordered_json::object()}});
    auto answer = call.wait();
    EXPECT_TRUE(answer && answer->ok) << (answer ? answer->text : "no answer");
    return answer && answer->ok ? ordered_json::parse(answer->text) : ordered_json::array();
  }
  std::size_t clips_changed() const {
    std::size_t count = 0;
    for (const auto& event : shell_->delivered()) count += event.event == "clips:changed";
    return count;
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  std::shared_ptr<const Clock> clock_ = std::make_shared<SystemClock>();
  std::shared_ptr<JsonSettingsStore> settings_;
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  std::shared_ptr<HeadlessShell> shell_ = std::make_shared<HeadlessShell>();
  runtime::Runtime runtime_{{.worker_threads = 2}};
  RuntimeSource source_ = [this]() -> runtime::Runtime& { return runtime_; };
  std::shared_ptr<CaptureHost> host_;
  std::optional<platform::MessageThread> thread_;
  std::shared_ptr<platform::ClipboardService> clipboard_;
  os::Hwnd editor_ = 0;
  std::vector<PrivacyDecision> refused_;
};

TEST_F(CaptureRoadTest, AnEditorsCopyIsStoredWithItsProgramAndFoundByThePopup) {
  copies(editor_, {os::unicode_text_data("Meeting at ten")});
  const ordered_json items = query();
  ASSERT_EQ(items.size(), 1u) << items.dump();
  EXPECT_EQ(items[0]["text"], "Meeting at ten");
  EXPECT_EQ(items[0]["sourceApp"], "Text Editor");
  EXPECT_EQ(clips_changed(), 1u);
  auto stored = state_->store->get_clip(*host_->current_clip());
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((*stored)->source_process, "editor");
  EXPECT_EQ((*stored)->source_exe, "C:\\Program Files\\Editor\\editor.exe");
}

TEST_F(CaptureRoadTest, RefusedCopiesAreSkippedWithTheirReasonsAndStoreNothing) {
  const os::Hwnd vault = program_window("C:\\Program Files\\KeePass\\KeePass.exe", "KeePass", "Vault");
  copies(vault, {os::unicode_text_data("correct horse")});
  copies(editor_, {os::unicode_text_data("hunter2"), os::marker_data("org.nspasteboard.ConcealedType")});
  copies(editor_, {os::unicode_text_data("card 4111 1111 1111 1111")});
  ASSERT_EQ(refused_.size(), 3u);
  EXPECT_EQ(refused_[0], skip_decision(SkipReason::ExcludedApp, "KeePass"));
  EXPECT_EQ(refused_[1], skip_decision(SkipReason::Concealed, "org.nspasteboard.ConcealedType"));
  EXPECT_EQ(refused_[2], skip_decision(SkipReason::RuleMatch, "Karten"));
  EXPECT_TRUE(query().empty());
  EXPECT_EQ(clips_changed(), 0u);
}

// A rule written for names keeps a German or a Russian name out of the history as it does an
// English one: its classes read every script.
TEST_F(CaptureRoadTest, ARuleOfWordClassesKeepsANameOutInAnyScript) {
  ASSERT_TRUE(settings_->update_settings([](AppSettings& s) {
    s.rules = {{"^\\p{Lu}\\w+\\s\\p{Lu}\\w+$", "Name", PrivacyAction::Discard},
               {"\\bGeheimnis\\b", "Wort", PrivacyAction::Discard}};
  }));
  copies(editor_, {os::unicode_text_data("J\u00fcrgen Wei\u00df")});
  copies(editor_, {os::unicode_text_data("\u0414\u043c\u0438\u0442\u0440\u0438\u0439 \u0416\u0443\u043a\u043e\u0432")});
  copies(editor_, {os::unicode_text_data("das Geheimnis\u00a0bleibt")});
  copies(editor_, {os::unicode_text_data("Gr\u00fc\u00dfe-Dich Freund")});
  copies(editor_, {os::unicode_text_data("\u00fcberGeheimnis")});
  ASSERT_EQ(refused_.size(), 3u);
  EXPECT_EQ(refused_[0], skip_decision(SkipReason::RuleMatch, "Name"));
  EXPECT_EQ(refused_[1], skip_decision(SkipReason::RuleMatch, "Name"));
  EXPECT_EQ(refused_[2], skip_decision(SkipReason::RuleMatch, "Wort"));
  const ordered_json items = query();
  // Two copies may share a millisecond, and so their order in the list: the texts as a set.
  std::set<std::string> texts;
  for (const auto& item : items) texts.insert(item["text"].get<std::string>());
  EXPECT_EQ(texts, (std::set<std::string>{"\u00fcberGeheimnis",               // no boundary between two letters
                                          "Gr\u00fc\u00dfe-Dich Freund"}))  // a dash is no word character
      << items.dump();
}

}  // namespace
}  // namespace qm::app
