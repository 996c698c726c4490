#include "platform/system_history/history_service_adapters.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace qm::platform {
namespace {

// Records what the history service asks of the clipboard.
struct RecordingClipboard final : ClipPlatform {
  std::vector<std::string> calls;
  std::optional<PlatformError> fail_with;
  std::expected<std::optional<ClipboardSnapshot>, PlatformError> read = std::optional<ClipboardSnapshot>();

  std::expected<void, PlatformError> answer(std::string call) {
    calls.push_back(std::move(call));
    if (fail_with) return std::unexpected(*fail_with);
    return {};
  }
  std::expected<void, PlatformError> start_clipboard_listener(SnapshotHandler) override { return {}; }
  void set_no_snapshot_handler(NoSnapshotHandler) override {}
  void stop_clipboard_listener() override {}
  bool clipboard_listener_active() const override { return false; }
  std::expected<void, PlatformError> write_clipboard_text(std::string text, OptOutMode mode) override {
    return answer(fmt::format("text {} {}", text, static_cast<int>(mode)));
  }
  std::expected<void, PlatformError> write_clipboard_rich(std::string text, RichParts, OptOutMode mode) override {
    return answer(fmt::format("rich {} {}", text, static_cast<int>(mode)));
  }
  std::expected<void, PlatformError> write_clipboard_files(std::vector<std::string>, OptOutMode) override {
    return answer("files");
  }
  std::expected<void, PlatformError> write_clipboard_picture(Bytes png, OptOutMode mode) override {
    return answer(fmt::format("picture {} {}", png.size(), static_cast<int>(mode)));
  }
  std::expected<std::optional<ClipboardSnapshot>, PlatformError> read_clipboard_on_thread() override {
    calls.push_back("read");
    return read;
  }
  std::expected<std::optional<ClipboardSnapshot>, PlatformError> read_clipboard_text() override { return read; }
  std::expected<void, PlatformError> write_clipboard_content(ClipboardSnapshot) override { return answer("content"); }
};

HistoryEntry entry_of(std::optional<std::string> text, std::optional<Bytes> picture = std::nullopt,
                      std::optional<RichParts> rich = std::nullopt) {
  HistoryEntry entry;
  entry.text = std::move(text);
  entry.picture = std::move(picture);
  entry.rich = std::move(rich);
  return entry;
}

TEST(HistoryServiceAdaptersTest, EntryIsWrittenAsTextElseAsPictureWithTheCloudKeptOut) {
  struct Row {
    const char* name;
    HistoryEntry entry;
    std::vector<std::string> calls;
  };
  const Bytes png(10, 1);
  const Row rows[] = {
      {"empty text, no picture: nothing", entry_of(""), {}},
      {"text and a picture: only the text", entry_of("t", png), {"text t 2"}},
      {"text with rich parts", entry_of("r", std::nullopt, RichParts{to_bytes("{\\rtf1}"), std::nullopt}), {"rich r 2"}},
      {"picture alone", entry_of(std::nullopt, png), {"picture 10 2"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingClipboard clipboard;
    EXPECT_TRUE(history_service_write_entry(clipboard, row.entry));
    EXPECT_EQ(clipboard.calls, row.calls);
  }
}

TEST(HistoryServiceAdaptersTest, FailedWriteGivesTheErrorsText) {
  RecordingClipboard clipboard;
  clipboard.fail_with = PlatformError::busy();
  auto written = history_service_write_entry(clipboard, entry_of("t"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "clipboard is busy");
}

TEST(HistoryServiceAdaptersTest, ReadItemDropsTheError) {
  RecordingClipboard clipboard;
  ClipboardSnapshot s;
  s.text = "now";
  clipboard.read = std::optional(s);
  EXPECT_EQ(history_service_read_item(clipboard), s);
  clipboard.read = std::unexpected(PlatformError::busy());
  EXPECT_FALSE(history_service_read_item(clipboard));
}

}  // namespace
}  // namespace qm::platform
