#include "core/clipboard/own_write_log.h"

#include <gtest/gtest.h>

#include "core/pictures/encode_png.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

const MonotonicInstant kT0 = MonotonicInstant(seconds(1000));

ClipboardSnapshot text_snapshot(std::string text, std::uint32_t sequence = 50) {
  ClipboardSnapshot s;
  s.text = std::move(text);
  s.sequence = sequence;
  return s;
}

TEST(OwnWriteLogTest, KeepsTheLastEightAndForgetsWhatIsOlderThanTenSeconds) {
  OwnWriteLog log;
  for (std::uint32_t i = 0; i < 9; ++i) record_own_write(log, text_fingerprint("x"), i * 2, i * 2 + 1, kT0 + seconds(i));
  ASSERT_EQ(log.entries.size(), 8u);
  EXPECT_EQ(log.entries.front().seq_before, 2u);
  record_own_write(log, text_fingerprint("y"), 100, 101, kT0 + seconds(8) + seconds(11));
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries.front().seq_before, 100u);
}

TEST(OwnWriteLogTest, SequenceRangesCountInWrappingArithmetic) {
  OwnWriteLog log;
  record_own_write(log, text_fingerprint("x"), 4'294'967'294u, 1, kT0);
  record_own_write(log, text_fingerprint("x"), 10, 12, kT0);
  const std::pair<std::uint32_t, bool> rows[] = {
      {4'294'967'294u, false}, {4'294'967'295u, true}, {1, true}, {0, false}, {2, false},
      {10, false},             {11, true},             {12, true}, {13, false},
  };
  for (auto [seq, own] : rows) EXPECT_EQ(sequence_is_own(log, seq), own) << seq;
}

TEST(OwnWriteLogTest, ContentOfARecentWriteIsOwnUpToTenSecondsToTheNanosecond) {
  OwnWriteLog log;
  record_own_write(log, text_fingerprint("pasted"), 10, 12, kT0);
  const std::pair<nanoseconds, bool> rows[] = {
      {seconds(10), true}, {seconds(10) + nanoseconds(1), false}, {-seconds(1), true}};
  for (auto [after, own] : rows) {
    ClipboardSnapshot s = text_snapshot("pasted");
    check_own_write(log, s, 0, kT0 + after);
    EXPECT_EQ(s.own_write, own) << after.count();
  }
}

TEST(OwnWriteLogTest, OtherTagOrKindIsNoOwnWrite) {
  OwnWriteLog log;
  record_own_write(log, files_fingerprint({"a"}), 10, 12, kT0);
  ClipboardSnapshot s = text_snapshot("a");
  check_own_write(log, s, 0, kT0);
  EXPECT_FALSE(s.own_write);
  // The announced sequence alone is enough.
  check_own_write(log, s, 11, kT0);
  EXPECT_TRUE(s.own_write);
}

TEST(OwnWriteLogTest, PictureReadBackIsOwnByItsPixels) {
  const Bytes rgba = {10, 20, 30, 255, 40, 50, 60, 128};
  OwnWriteLog log;
  record_own_write(log, picture_fingerprint(2, 1, rgba), 10, 12, kT0);
  ClipboardSnapshot s;
  s.sequence = 40;
  s.picture = ClipboardPicture{"PNG", *encode_png(2, 1, rgba), 2, 1};
  check_own_write(log, s, 0, kT0);
  EXPECT_TRUE(s.own_write);
}

TEST(OwnWriteLogTest, NoOwnWriteIsExplainedEntryByEntry) {
  testing::LogCapture capture;
  OwnWriteLog log;
  ClipboardSnapshot s = text_snapshot("new", 60);
  check_own_write(log, s, 59, kT0);
  EXPECT_TRUE(capture.has(spdlog::level::info, "clipboard sequence 60 (announced 59) is no own write: no own write remembered"));

  record_own_write(log, text_fingerprint("old"), 1, 2, kT0 - seconds(20));
  record_own_write(log, ContentFingerprint{}, 3, 4, kT0);
  record_own_write(log, picture_fingerprint(1, 1, Bytes{1, 2, 3, 4}), 5, 6, kT0);
  record_own_write(log, text_fingerprint("other"), 7, 8, kT0 - std::chrono::milliseconds(1500));
  check_own_write(log, s, 0, kT0);
  EXPECT_TRUE(capture.has(spdlog::level::info, "own clipboard write 3..4 recorded (nothing)"));
  EXPECT_TRUE(capture.has(spdlog::level::info,
                          "clipboard sequence 60 (announced 0) is no own write: "
                          "3..4 0 ms before, nothing: not compared; 5..6 0 ms before, picture: other kind or size; "
                          "7..8 1500 ms before, text: content differs"));
}

}  // namespace
}  // namespace qm
