#include "platform/system_history/system_history_service.h"

#include <gtest/gtest.h>

#include "core/pictures/decode_picture_rgba.h"
#include "os/simulated/clipboard_content.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_clipboard_history.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_kernel_events.h"
#include "os/simulated/simulated_protect.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_threads.h"
#include "os/desktop_clock.h"
#include "os/registry.h"
#include "platform/clipboard/picture_clipboard_items.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

using os::HistoryStep;

// A bitmap header alone, declaring its size: enough for the decoder to tell the size.
Bytes bitmap_header(std::int32_t width, std::int32_t height) {
  Bytes dib(40, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<std::uint32_t>(width));
  put32(8, static_cast<std::uint32_t>(height));
  dib[12] = 1;
  dib[14] = 32;
  return dib;
}

class SystemHistoryServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { history_on(true); }
  void history_on(bool on) {
    desktop_.registry().set_dword(os::kHkeyCurrentUser, "Software\\Microsoft\\Clipboard", "EnableClipboardHistory",
                                  on ? 1 : 0);
  }
  // An item as another program's copy left it, newest first.
  void item(std::vector<os::ClipboardData> formats, std::string id = "{item}", std::int64_t ticks = kTicks2024) {
    desktop_.clipboard().add_history_item({std::move(formats), false, std::move(id), ticks});
  }
  os::SimulatedClipboardHistory& runtime() { return desktop_.clipboard_history(); }
  bool warned(const std::string& start) const {
    for (const auto& line : log_.lines())
      if (line.level == spdlog::level::warn && line.message.starts_with(start)) return true;
    return false;
  }

  // 2024-03-01T08:15:30Z in ticks since 1601.
  static constexpr std::int64_t kTicks2024 = 1709280930LL * 10'000'000 + 116'444'736'000'000'000;

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  testing::LogCapture log_;
  SystemHistoryService service_{nullptr, {desktop_.clipboard_history(), desktop_.com(), desktop_.kernel_events(),
                                          desktop_.threads(), desktop_.protect()}};
};

TEST_F(SystemHistoryServiceTest, ItemsBecomeEntriesByWhatTheyOffer) {
  struct Row {
    const char* what;
    std::vector<os::ClipboardData> formats;
    std::optional<std::string> text;
    bool html, rtf, picture;
  };
  const Bytes opaque = dibv5_block(1, 1, Bytes{10, 20, 30, 255});
  const Row rows[] = {
      {"text alone", {os::unicode_text_data("plain")}, "plain", false, false, false},
      {"text and HTML", {os::unicode_text_data("hi"), os::html_data("<b>hi</b>")}, "hi", true, false, false},
      {"text, HTML and RTF", {os::unicode_text_data("hi"), os::html_data("<b>hi</b>"), os::rtf_data("{\\rtf1 hi}")},
       "hi", true, true, false},
      {"an empty text and a bitmap", {os::unicode_text_data(""), os::dibv5_data(opaque)}, std::nullopt, false, false,
       true},
  };
  for (const Row& row : rows) {
    desktop_.clipboard().clear_history();
    item(row.formats);
    auto entries = service_.windows_history_read();
    ASSERT_TRUE(entries) << row.what << ": " << entries.error().text();
    ASSERT_EQ(entries->entries.size(), 1u) << row.what;
    const HistoryEntry& entry = entries->entries[0];
    EXPECT_EQ(entry.id, "{item}") << row.what;
    EXPECT_EQ(entry.text, row.text) << row.what;
    EXPECT_EQ(entry.rich && entry.rich->html, row.html) << row.what;
    EXPECT_EQ(entry.rich && entry.rich->rtf, row.rtf) << row.what;
    EXPECT_EQ(entry.picture.has_value(), row.picture) << row.what;
    EXPECT_EQ(entry.copied_at.time_since_epoch(), std::chrono::seconds(1709280930)) << row.what;
  }
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SystemHistoryServiceTest, AnEmptyHistoryAndAFilesOnlyItemGiveNothingAndSayNothing) {
  auto empty = service_.windows_history_read();
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->entries.empty());
  EXPECT_EQ(empty->left_out, 0u);
  item({os::files_data({"C:\\a.txt"})});
  auto files = service_.windows_history_read();
  ASSERT_TRUE(files);
  EXPECT_TRUE(files->entries.empty());
  EXPECT_EQ(files->left_out, 1u);
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SystemHistoryServiceTest, TheListingsStatusGivesItsError) {
  const struct {
    const char* what;
    std::optional<std::int32_t> status;
    bool on;
    HistoryError want;
  } rows[] = {
      {"switched off in the registry", std::nullopt, false, {HistoryError::Disabled{}}},
      {"access denied", 1, true, {HistoryError::Denied{}}},
      {"another status", 7, true, HistoryError::failed("status 7")},
  };
  for (const auto& row : rows) {
    history_on(row.on);
    runtime().set_listing_status(row.status);
    auto read = service_.windows_history_read();
    ASSERT_FALSE(read) << row.what;
    EXPECT_EQ(read.error(), row.want) << row.what;
  }
  EXPECT_TRUE(log_.lines().empty()) << "no warning for a refusal";
}

TEST_F(SystemHistoryServiceTest, PicturesAreLimitedAndMadeOpaqueWhenTheirAlphaIsZero) {
  item({os::dibv5_data(dibv5_block(2, 1, Bytes{1, 2, 3, 0, 4, 5, 6, 0}))}, "{clear}");
  item({os::dibv5_data(dibv5_block(2, 1, Bytes{1, 2, 3, 1, 4, 5, 6, 0}))}, "{one}");
  item({os::dib_data(bitmap_header(8001, 8000))}, "{over}");
  item({os::dib_data(bitmap_header(8000, 8000))}, "{at the limit}");
  auto entries = service_.windows_history_read();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->entries.size(), 2u) << "the picture over the limit and the one whose pixels do not read are left out";
  EXPECT_EQ(entries->left_out, 2u);
  const auto alphas = [](const HistoryEntry& entry) {
    auto picture = decode_picture_rgba(*entry.picture);
    return std::vector<std::uint8_t>{picture->rgba[3], picture->rgba[7]};
  };
  EXPECT_EQ(entries->entries[0].id, "{one}");
  EXPECT_EQ(alphas(entries->entries[0]), (std::vector<std::uint8_t>{1, 0}));
  EXPECT_EQ(alphas(entries->entries[1]), (std::vector<std::uint8_t>{255, 255}));
  EXPECT_TRUE(warned("a clipboard history entry could not be read: the picture is larger than Quillmere keeps"));
  // The picture at the limit got as far as its pixels.
  EXPECT_TRUE(warned("a clipboard history entry could not be read: ") &&
              std::ranges::count_if(log_.lines(), [](const auto& l) { return l.level == spdlog::level::warn; }) == 2);
}

TEST_F(SystemHistoryServiceTest, ATimestampOutsideTheRangeIs1970) {
  item({os::unicode_text_data("old")}, "{a}", std::numeric_limits<std::int64_t>::max());
  item({os::unicode_text_data("older")}, "{b}", std::numeric_limits<std::int64_t>::min());
  auto entries = service_.windows_history_read();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->entries.size(), 2u);
  for (const auto& entry : entries->entries) EXPECT_EQ(entry.copied_at, UtcTime{}) << entry.id;
  EXPECT_EQ(history_timestamp_time(116'444'736'000'000'000 + 15), UtcTime(std::chrono::nanoseconds(1500)));
  EXPECT_EQ(history_timestamp_time(116'444'736'000'000'000 - 1), UtcTime(std::chrono::nanoseconds(-100)));
}

// A step that never ends is cancelled after 30 s of the desktop's time: that item is left out,
// the others are read; slow steps that end are waited for.
TEST_F(SystemHistoryServiceTest, AStepOverThirtySecondsIsCancelledAndItsItemLeftOut) {
  item({os::unicode_text_data("second")}, "{second}");
  item({os::unicode_text_data("first")}, "{first}");
  runtime().set_latency(std::chrono::milliseconds(400));
  runtime().hang_next(HistoryStep::kText);
  const auto before = desktop_.clock().tick_count64();
  auto entries = service_.windows_history_read();
  ASSERT_TRUE(entries) << entries.error().text();
  ASSERT_EQ(entries->entries.size(), 1u);
  EXPECT_EQ(entries->entries[0].id, "{second}");
  EXPECT_EQ(runtime().cancelled(), 1u);
  EXPECT_EQ(desktop_.clock().tick_count64() - before, 400u + 30000u + 400u) << "the listing, the hang, the text";
  EXPECT_TRUE(warned("a clipboard history entry could not be read: the Windows operation did not finish in time"));
}

TEST_F(SystemHistoryServiceTest, FailuresOfTheListingAreWarnedAndAnswered) {
  runtime().fail_next(HistoryStep::kList, os::kRegdbEClassNotReg);
  auto read = service_.windows_history_read();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text(), "the clipboard history failed: Class not registered (0x80040154)");
  EXPECT_TRUE(warned("the Windows clipboard history could not be read: Class not registered (0x80040154)"));

  item({os::unicode_text_data("a")}, "{a}");
  item({os::unicode_text_data("b")}, "{b}");
  runtime().fail_next(HistoryStep::kMoveNext, os::kEFail);
  auto cut = service_.windows_history_read();
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->entries.size(), 1u) << "a failing walk ends with what it gathered";
  EXPECT_EQ(cut->left_out, 1u);
}

TEST_F(SystemHistoryServiceTest, ClearingKeepsPinnedItemsAndReportsARefusal) {
  item({os::unicode_text_data("loose")}, "{loose}");
  desktop_.clipboard().add_history_item({{os::unicode_text_data("kept")}, true, "{pinned}", kTicks2024});
  ASSERT_TRUE(service_.windows_history_clear());
  auto left = service_.windows_history_read();
  ASSERT_TRUE(left);
  ASSERT_EQ(left->entries.size(), 1u);
  EXPECT_EQ(left->entries[0].id, "{pinned}");
  runtime().set_clear_refused(true);
  auto refused = service_.windows_history_clear();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), HistoryError::failed("Windows did not clear the clipboard history"));
}

}  // namespace
}  // namespace qm::platform
