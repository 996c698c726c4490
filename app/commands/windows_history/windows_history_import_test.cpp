// The system's clipboard history taken over by the running program: the real start over the
// simulated desktop, whose clipboard keeps the system's history (switched by the user's registry
// value) and whose pinned items lie in files below LOCALAPPDATA, as the system keeps them.
#include "app/commands/windows_history/windows_history_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "app/capture/capture_record.h"
#include "app/capture/run_end_notes.h"
#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "app/startup/exit_cleanup.h"
#include "app/startup/run_startup.h"
#include "app/startup/startup_clock.h"
#include "app/state/app_state.h"
#include "base/base64.h"
#include "base/utf16.h"
#include "core/crypto/blob_files.h"
#include "core/pictures/encode_png.h"
#include "core/settings/settings_store.h"
#include "core/store/library/collections.h"
#include "core/store/sqlite_clip_store.h"
#include "os/registry.h"
#include "os/simulated/clipboard_content.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_clipboard_history.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_windows.h"
#include "platform/clipboard/picture_clipboard_items.h"
#include "runtime/runtime.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

constexpr std::int64_t kTicks2024 = 1709280930LL * 10'000'000 + 116'444'736'000'000'000;

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

CapturedClip captured_text(std::string_view text) {
  CapturedClip clip;
  clip.content = text_bytes(text);
  clip.size_bytes = text.size();
  return clip;
}

class WindowsHistoryImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartupContext context{desktop_, env_.data_dir(), std::make_shared<StartupClock>()};
    context.runtime = &runtime_;  // ended before the desktop
    auto records = run_startup(shell_, context, {});
    ASSERT_TRUE(records) << records.error().message;
    records_ = *records;
    ASSERT_TRUE(records_->find<CaptureRecord>()->run_end->wait_previous_run_checked(std::chrono::seconds(30)));
    state_ = records_->find<AppState>();
    shell_.state().manage_all(*records_);
    shell_.open_window("settings");
    shell_.set_invoke_handler([this](Invoke invoke) {
      return dispatch_command(std::move(invoke), program_command_table(),
                              [this]() -> runtime::Runtime& { return runtime_; });
    });
  }
  void TearDown() override {
    if (state_) exit_cleanup(*state_);
  }

  void history_switched(bool on) {
    desktop_.registry().set_dword(os::kHkeyCurrentUser, "Software\\Microsoft\\Clipboard", "EnableClipboardHistory",
                                  on ? 1 : 0);
  }
  // An item of the system's history, listed before those added earlier.
  void history_item(std::vector<os::ClipboardData> formats, std::string id, bool pinned = false) {
    desktop_.clipboard().add_history_item({std::move(formats), pinned, std::move(id), kTicks2024});
  }
  // A pinned text item as the system keeps it on disk.
  void pinned_on_disk(const std::string& id, std::string_view text, std::string_view timestamp) {
    const fs::path root = env_.local_app_data() / "Microsoft" / "Windows" / "Clipboard" / "Pinned" / "{collection}";
    fs::create_directories(root / id);
    Bytes data = utf16le_bytes(utf16_from_utf8(text));
    data.insert(data.end(), {0, 0});
    std::ofstream(root / id / base64_encode(text_bytes("Text")), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    std::ofstream(root / id / "metadata.json") << R"({"formatMetadata":{"Text":{"dataType":"String","isEncrypted":false}}})";
    collection_times_[id] = std::string(timestamp);
    std::string times = R"({"items":{)";
    for (const auto& [item, at] : collection_times_) times += (times.back() == '{' ? "" : ",") + ("\"" + item + "\":{\"timestamp\":\"" + at + "\"}");
    std::ofstream(root / "metadata.json") << times + "}}";
  }
  ordered_json invoke(const std::string& command, std::string* error = nullptr) {
    auto answer = shell_.invoke("settings", command, ordered_json::object()).wait();
    EXPECT_TRUE(answer) << command;
    if (!answer) return nullptr;
    if (!answer->ok) {
      if (error) *error = answer->text;
      else ADD_FAILURE() << command << ": " << answer->text;
      return nullptr;
    }
    return ordered_json::parse(answer->text);
  }
  std::vector<Clip> clips() {
    ClipQuery query;
    query.order = ClipOrder::Newest;
    return state_->store->query_clips(query).value_or(std::vector<Clip>{});
  }
  std::size_t clips_changed() const {
    std::size_t count = 0;
    for (const auto& event : shell_.delivered()) count += event.event == "clips:changed";
    return count;
  }
  static ordered_json summary(std::string status, int imported, int saved, int skipped, int filtered) {
    return {{"status", status}, {"imported", imported}, {"saved", saved}, {"skipped", skipped}, {"filtered", filtered}};
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  HeadlessShell shell_;
  runtime::Runtime runtime_{{.worker_threads = 2}};
  testing::LogCapture log_;
  std::shared_ptr<StateStore> records_;
  std::shared_ptr<AppState> state_;
  std::map<std::string, std::string> collection_times_;
};

TEST_F(WindowsHistoryImportTest, SwitchedOffThePinnedItemsOnDiskAreImportedAsSavedClips) {
  history_switched(false);
  pinned_on_disk("{a}", "first pinned", "2024-03-01T10:00:00Z");
  pinned_on_disk("{b}", "second pinned", "2024-03-01T11:00:00Z");
  pinned_on_disk("{c}", "third pinned", "2024-03-01T12:00:00Z");
  history_item({os::unicode_text_data("in the system's history")}, "{x}");
  EXPECT_EQ(invoke("windows_history_status"), (ordered_json{{"enabled", false}, {"count", 3}}));
  EXPECT_EQ(invoke("windows_history_import"), summary("done", 3, 3, 0, 0));
  const auto stored = clips();
  ASSERT_EQ(stored.size(), 3u);
  for (const Clip& clip : stored) EXPECT_TRUE(clip.saved) << clip.content;
  EXPECT_EQ(stored.front().content, "third pinned");
  EXPECT_EQ(desktop_.clipboard_history().listings(), 0u) << "the switched-off history is not read";
  EXPECT_EQ(desktop_.clipboard().history().size(), 1u) << "nothing cleared";
  EXPECT_EQ(clips_changed(), 1u);
}

TEST_F(WindowsHistoryImportTest, AnEmptyHistoryIsCountedAndImportsNothing) {
  history_switched(true);
  EXPECT_EQ(invoke("windows_history_status"), (ordered_json{{"enabled", true}, {"count", 0}}));
  EXPECT_EQ(invoke("windows_history_import"), summary("done", 0, 0, 0, 0));
  EXPECT_EQ(clips_changed(), 0u);
  EXPECT_FALSE(log_.contains("clipboard history read:")) << "no clear, no snapshot";
}

// Pinned entries are told from the others by clearing the history and reading it again; the
// others are written back, the pinned ones become saved clips.
TEST_F(WindowsHistoryImportTest, TheTakeoverSavesPinnedEntriesAndWritesTheOthersBack) {
  history_switched(true);
  ASSERT_TRUE(state_->store->insert_captured(captured_text("already stored")));
  ASSERT_TRUE(state_->store->insert_captured(captured_text("stored, now pinned")));
  const Bytes png = *encode_png(1, 1, Bytes{1, 2, 3, 255});
  const Bytes dib = platform::dibv5_block(1, 1, Bytes{1, 2, 3, 255});
  history_item({os::unicode_text_data("already stored")}, "{1}");
  history_item({os::unicode_text_data("stored, now pinned")}, "{2}", true);
  history_item({os::dibv5_data(dib)}, "{3}");
  history_item({os::dibv5_data(dib)}, "{4}");
  history_item({os::unicode_text_data("from an excluded site"), os::html_data("<b>x</b>", "https://mail.example.com/inbox")},
               "{5}");
  history_item({os::unicode_text_data("new and pinned")}, "{6}", true);
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.excluded_sites = {"example.com"}; }));
  EXPECT_EQ(invoke("windows_history_status"), (ordered_json{{"enabled", true}, {"count", 6}}));
  EXPECT_EQ(invoke("windows_history_import"), summary("done", 3, 2, 2, 1));
  std::map<std::string, bool> saved;
  for (const Clip& clip : clips()) saved[clip.kind == ClipKind::Image ? "picture" : clip.content] = clip.saved;
  EXPECT_EQ(saved, (std::map<std::string, bool>{{"already stored", false},
                                                {"stored, now pinned", true},
                                                {"new and pinned", true},
                                                {"picture", false}}));
  EXPECT_TRUE(log_.has(spdlog::level::info, "clipboard history read: 6 entries, 2 pinned, 4 written back, 0 failed"));
  // The history holds the pinned items and the four written back, the newest listed first.
  const auto history = desktop_.clipboard().history();
  ASSERT_GE(history.size(), 6u);
  EXPECT_EQ(clips_changed(), 1u);
}

TEST_F(WindowsHistoryImportTest, RichPartsUpToTheHistorysLimitAreKept) {
  history_switched(true);
  auto html_of = [](std::size_t bytes, char fill) {
    Bytes block(bytes, static_cast<std::uint8_t>(fill));
    block.push_back(0);
    return os::ClipboardData{0, "HTML Format", block, 0};
  };
  history_item({os::unicode_text_data("at the limit"), html_of(1'048'576, 'a')}, "{limit}");
  history_item({os::unicode_text_data("over the limit"), html_of(1'048'577, 'b')}, "{over}");
  EXPECT_EQ(invoke("windows_history_import"), summary("done", 2, 0, 0, 0));
  for (const Clip& clip : clips()) {
    auto rich = state_->store->rich_formats(clip.id);
    ASSERT_TRUE(rich);
    if (clip.content == "at the limit") {
      ASSERT_TRUE(*rich && (*rich)->html) << clip.content;
      EXPECT_EQ((*rich)->html->size(), 1'048'576u);
    } else {
      EXPECT_FALSE(*rich && (*rich)->html) << clip.content;
    }
  }
}

// The clipboard is put back only when the last entry written back is not what it held.
TEST_F(WindowsHistoryImportTest, TheClipboardIsPutBackOnlyWhenItShowsSomethingElse) {
  history_switched(true);
  for (bool same : {true, false}) {
    desktop_.clipboard().clear_history();
    ASSERT_TRUE(desktop_.clipboard().copy({0, {os::unicode_text_data(same ? "newest" : "something else")}}));
    desktop_.clipboard().clear_history();
    history_item({os::unicode_text_data("older")}, "{older}");
    history_item({os::unicode_text_data("newest")}, "{newest}");
    ASSERT_TRUE(invoke("windows_history_import").is_object());
    // Each write is one item of the history; the clipboard put back would be one more.
    EXPECT_EQ(desktop_.clipboard().history().size(), same ? 2u : 3u) << same;
    ASSERT_TRUE(state_->store->clear_history(false));
  }
}

// A read that left items out does not clear the history: those items would be lost from it.
TEST_F(WindowsHistoryImportTest, AReadThatLeftItemsOutClearsNothing) {
  history_switched(true);
  history_item({os::files_data({"C:\\report.docx"})}, "{files}");
  history_item({os::unicode_text_data("readable")}, "{text}", true);
  EXPECT_EQ(invoke("windows_history_import"), summary("done", 1, 0, 0, 0));
  EXPECT_EQ(desktop_.clipboard().history().size(), 2u);
  EXPECT_TRUE(log_.has(spdlog::level::warn,
                       "1 clipboard history entries could not be read, so the history is not cleared and nothing is "
                       "written back"));
}

TEST_F(WindowsHistoryImportTest, ARefusedOrBrokenHistoryAnswersItsStatus) {
  history_switched(true);
  const struct {
    std::int32_t listing;
    const char* status;
  } rows[] = {{1, "denied"}, {7, "failed"}};
  for (const auto& row : rows) {
    desktop_.clipboard_history().set_listing_status(row.listing);
    EXPECT_EQ(invoke("windows_history_import"), summary(row.status, 0, 0, 0, 0)) << row.status;
  }
  desktop_.clipboard_history().set_listing_status(2);
  EXPECT_EQ(invoke("windows_history_status"), (ordered_json{{"enabled", true}, {"count", nullptr}}));
  EXPECT_TRUE(log_.has(spdlog::level::warn, "the clipboard history reads as off although the registry says it is on"));
}

// A payload-file error on the fifth entry ends the import with its text; the four clips before
// it stay, and the pages hear of them.
TEST_F(WindowsHistoryImportTest, AStoreErrorStopsTheImportAndKeepsWhatWasStored) {
  history_switched(true);
  for (int i = 1; i <= 4; ++i) history_item({os::unicode_text_data("text " + std::to_string(i))}, "{t" + std::to_string(i) + "}");
  history_item({os::dibv5_data(platform::dibv5_block(1, 1, Bytes{9, 9, 9, 255}))}, "{picture}");
  // The entries are stored oldest first: the picture, listed first, comes last.
  const fs::path blobs = env_.data_dir() / "blobs";
  fs::remove_all(blobs);
  std::ofstream(blobs) << "not a folder";
  std::string error;
  EXPECT_EQ(invoke("windows_history_import", &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(clips().size(), 4u);
  EXPECT_EQ(clips_changed(), 1u);
  EXPECT_FALSE(log_.contains("Windows clipboard history taken over"));
}

}  // namespace
}  // namespace qm::app
