#include "os/simulated/simulated_clipboard.h"

#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "base/utf16.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_locale.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/window_constants.h"

namespace qm::os {
namespace {

using namespace std::string_literals;

constexpr std::uint32_t kNotepadPid = 4242;

// The error a call left, 0 for success.
template <typename T>
std::uint32_t error_of(const std::expected<T, std::uint32_t>& result) {
  return result ? 0 : result.error();
}

class SimulatedClipboardTest : public ::testing::Test {
 protected:
  SimulatedClipboard& clipboard() { return desktop_.clipboard(); }
  Hwnd foreign_window(std::string title = "Notepad") {
    return desktop_.windows().create_foreign_window({.process_id = kNotepadPid, .class_name = "Notepad", .title = title});
  }
  std::size_t updates_to(Hwnd window) {
    std::size_t n = 0;
    for (const Msg& m : desktop_.windows().messages_received(window)) n += m.message == kWmClipboardUpdate;
    return n;
  }
  // The test thread's view of the clipboard, as a program that opens it to read would see it.
  std::vector<std::uint32_t> enumerated() {
    EXPECT_TRUE(clipboard().open_clipboard(0));
    std::vector<std::uint32_t> out;
    for (std::uint32_t f = clipboard().enum_clipboard_formats(0); f; f = clipboard().enum_clipboard_formats(f))
      out.push_back(f);
    EXPECT_TRUE(clipboard().close_clipboard());
    return out;
  }
  std::optional<Bytes> read(std::uint32_t format) {
    EXPECT_TRUE(clipboard().open_clipboard(0));
    std::optional<Bytes> out;
    if (auto block = clipboard().get_clipboard_data(format)) {
      auto locked = clipboard().global_lock(*block);
      if (locked) out = Bytes(locked->begin(), locked->end());
      clipboard().global_unlock(*block);
    }
    EXPECT_TRUE(clipboard().close_clipboard());
    return out;
  }
  Hglobal block_of(ByteView bytes) {
    auto block = clipboard().global_alloc(kGmemMoveable, bytes.size());
    EXPECT_TRUE(block);
    auto locked = clipboard().global_lock(*block);
    std::copy(bytes.begin(), bytes.end(), locked->begin());
    clipboard().global_unlock(*block);
    return *block;
  }

  Desktop desktop_;
};

TEST_F(SimulatedClipboardTest, RegisteredFormatsTakeIdsFrom0xC000AndIgnoreCase) {
  const std::uint32_t html = clipboard().register_clipboard_format("HTML Format");
  EXPECT_EQ(html, kFirstRegisteredFormat);
  EXPECT_EQ(clipboard().register_clipboard_format("html FORMAT"), html);
  EXPECT_EQ(clipboard().register_clipboard_format("PNG"), kFirstRegisteredFormat + 1);
  EXPECT_EQ(clipboard().register_clipboard_format(""), 0u);
  EXPECT_EQ(clipboard().get_clipboard_format_name(html, 256), u"HTML Format");
  EXPECT_EQ(clipboard().get_clipboard_format_name(html, 5), u"HTML");  // the buffer's last unit is the zero
  EXPECT_FALSE(clipboard().get_clipboard_format_name(kCfUnicodeText, 256));
  EXPECT_FALSE(clipboard().get_clipboard_format_name(0x0200, 256));
}

TEST_F(SimulatedClipboardTest, OpenEmptySetCloseMakesTheOpenerTheOwnerAndTellsEachListenerOnce) {
  const Hwnd listener = foreign_window("listener");
  const Hwnd writer = foreign_window("writer");
  ASSERT_TRUE(clipboard().add_clipboard_format_listener(listener));
  const std::uint32_t before = clipboard().get_clipboard_sequence_number();

  ASSERT_TRUE(clipboard().open_clipboard(writer));
  EXPECT_EQ(clipboard().get_open_clipboard_window(), writer);
  ASSERT_TRUE(clipboard().empty_clipboard());
  const Bytes text = utf16le_bytes(u"hi\0"s);
  ASSERT_TRUE(clipboard().set_clipboard_data(kCfUnicodeText, block_of(text)));
  EXPECT_EQ(updates_to(listener), 0u);  // nothing is told before the close
  ASSERT_TRUE(clipboard().close_clipboard());

  EXPECT_EQ(clipboard().get_clipboard_owner(), writer);
  EXPECT_EQ(clipboard().get_clipboard_sequence_number(), before + 2);  // the empty and the set
  EXPECT_EQ(updates_to(listener), 1u);
  EXPECT_EQ(clipboard().block_of(kCfUnicodeText), text);
  EXPECT_EQ(clipboard().loose_blocks(), 0u);
  EXPECT_EQ(error_of(clipboard().close_clipboard()), kErrorClipboardNotOpen);
}

TEST_F(SimulatedClipboardTest, TheProgramWriteObserverHearsOnlyClosesOfTheProgramThatChangedTheClipboard) {
  int heard = 0;
  clipboard().set_program_write_observer([&] { ++heard; });
  ASSERT_TRUE(clipboard().copy({foreign_window(), {unicode_text_data("theirs")}, 2}));
  EXPECT_EQ(heard, 0);  // another program's copy is not the program's write
  (void)enumerated();
  EXPECT_EQ(heard, 0);  // a read changes nothing
  ASSERT_TRUE(clipboard().open_clipboard(0));
  ASSERT_TRUE(clipboard().empty_clipboard());
  ASSERT_TRUE(clipboard().set_clipboard_data(kCfUnicodeText, block_of(utf16le_bytes(u"ours\0"s))));
  ASSERT_TRUE(clipboard().close_clipboard());
  EXPECT_EQ(heard, 1);
  clipboard().set_program_write_observer(nullptr);
  ASSERT_TRUE(clipboard().open_clipboard(0));
  ASSERT_TRUE(clipboard().empty_clipboard());
  ASSERT_TRUE(clipboard().close_clipboard());
  EXPECT_EQ(heard, 1);
}

TEST_F(SimulatedClipboardTest, DataCallsNeedTheClipboardOpenByTheCaller) {
  EXPECT_EQ(error_of(clipboard().empty_clipboard()), kErrorClipboardNotOpen);
  EXPECT_EQ(error_of(clipboard().get_clipboard_data(kCfUnicodeText)), kErrorClipboardNotOpen);
  EXPECT_EQ(error_of(clipboard().set_clipboard_data(kCfUnicodeText, block_of(to_bytes("x")))),
            kErrorClipboardNotOpen);
  EXPECT_EQ(clipboard().enum_clipboard_formats(0), 0u);
}

TEST_F(SimulatedClipboardTest, AProgramHoldingTheClipboardRefusesOthersUntilTheClockPassesTheHold) {
  clipboard().hold_open(foreign_window(), std::chrono::milliseconds(300));
  EXPECT_EQ(error_of(clipboard().open_clipboard(0)), kErrorAccessDenied);
  desktop_.clock().advance(std::chrono::milliseconds(299));
  EXPECT_FALSE(clipboard().open_clipboard(0));
  desktop_.clock().advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(clipboard().open_clipboard(0));
  EXPECT_TRUE(clipboard().close_clipboard());
  EXPECT_EQ(clipboard().open_attempts().size(), 3u);
}

TEST_F(SimulatedClipboardTest, BlockMayBeLargerThanItsData) {
  ClipboardData text = unicode_text_data("abc");
  text.block_size = 64;
  ASSERT_TRUE(clipboard().copy({foreign_window(), {text}}));
  auto bytes = read(kCfUnicodeText);
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), 64u);
  EXPECT_EQ((*bytes)[8], kBlockFill);  // after "abc" and its zero unit
}

TEST_F(SimulatedClipboardTest, SequenceNumberWrapsPastTheTopToOne) {
  clipboard().set_sequence_number(0xFFFFFFFE);
  ASSERT_TRUE(clipboard().copy({foreign_window(), {unicode_text_data("a")}}));  // empty, then set
  EXPECT_EQ(clipboard().get_clipboard_sequence_number(), 1u);
}

TEST_F(SimulatedClipboardTest, CopyInRoundsNotifiesOncePerRound) {
  const Hwnd listener = foreign_window("listener");
  ASSERT_TRUE(clipboard().add_clipboard_format_listener(listener));
  ASSERT_TRUE(clipboard().copy({foreign_window(), {unicode_text_data("a"), rtf_data("{\\rtf1 a}")}, 3}));
  EXPECT_EQ(updates_to(listener), 3u);
  EXPECT_EQ(clipboard().set_formats(),
            (std::vector<std::uint32_t>{kCfUnicodeText, clipboard().register_clipboard_format("Rich Text Format")}));
  ASSERT_TRUE(clipboard().remove_clipboard_format_listener(listener));
  EXPECT_EQ(error_of(clipboard().remove_clipboard_format_listener(listener)), kErrorInvalidParameter);
}

TEST_F(SimulatedClipboardTest, UnicodeTextIsOfferedAsAnsiOemAndLocaleOfTheLanguageItWasSetUnder) {
  struct Row {
    std::uint16_t language;
    Bytes ansi;
    Bytes oem;
  };
  // "ø": 0xF8 in 1252; page 437 (US) lacks it, page 850 (Germany) has it at 0x9B.
  const Row rows[] = {
      {0x0409, {'a', 0xF8, 0}, {'a', '?', 0}},
      {0x0407, {'a', 0xF8, 0}, {'a', 0x9B, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.language);
    desktop_.locale().set_user_default_ui_language(row.language);
    ASSERT_TRUE(clipboard().copy({foreign_window(), {unicode_text_data("a\u00F8")}}));
    EXPECT_EQ(enumerated(), (std::vector<std::uint32_t>{kCfUnicodeText, kCfLocale, kCfText, kCfOemText}));
    EXPECT_EQ(read(kCfText), row.ansi);
    EXPECT_EQ(read(kCfOemText), row.oem);
    EXPECT_EQ(read(kCfLocale), (Bytes{static_cast<std::uint8_t>(row.language), static_cast<std::uint8_t>(row.language >> 8), 0, 0}));
  }
}

TEST_F(SimulatedClipboardTest, AnsiTextIsOfferedAsUnicode) {
  desktop_.locale().set_user_default_ui_language(0x0409);
  ASSERT_TRUE(clipboard().copy({foreign_window(), {ansi_text_data("caf\xE9")}}));
  EXPECT_EQ(read(kCfUnicodeText), utf16le_bytes(u"caf\u00E9\0"s));
}

// A 1x1 32-bit bit-field bitmap with a V5 header, and the same with a 40-byte header and its masks.
Bytes v5_bitmap() {
  Bytes dib(124 + 4, 0);
  auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(dib.data() + at, &v, 4); };
  put(0, 124), put(4, 1), put(8, 1), put(12, 1 | 32u << 16), put(16, 3);
  put(40, 0x00FF0000), put(44, 0x0000FF00), put(48, 0x000000FF), put(52, 0xFF000000), put(56, 0x73524742);
  put(124, 0x80112233);
  return dib;
}

TEST_F(SimulatedClipboardTest, BitmapHeadersAreOfferedInTheOtherForm) {
  ASSERT_TRUE(clipboard().copy({foreign_window(), {dibv5_data(v5_bitmap())}}));
  EXPECT_EQ(enumerated(), (std::vector<std::uint32_t>{kCfDibV5, kCfDib}));
  auto dib = read(kCfDib);
  ASSERT_TRUE(dib);
  ASSERT_EQ(dib->size(), 40u + 12u + 4u);  // header, the masks after it, one pixel
  std::uint32_t size = 0, red = 0, pixel = 0;
  std::memcpy(&size, dib->data(), 4);
  std::memcpy(&red, dib->data() + 40, 4);
  std::memcpy(&pixel, dib->data() + 52, 4);
  EXPECT_EQ(size, 40u);
  EXPECT_EQ(red, 0x00FF0000u);
  EXPECT_EQ(pixel, 0x80112233u);

  ASSERT_TRUE(clipboard().copy({foreign_window(), {dib_data(*dib)}}));
  auto v5 = read(kCfDibV5);
  ASSERT_TRUE(v5);
  EXPECT_EQ(v5->size(), 128u);
  const Bytes original = v5_bitmap();
  // The header and the three colour masks come back; a 40-byte header has no room for the alpha mask.
  EXPECT_EQ(Bytes(v5->begin(), v5->begin() + 52), Bytes(original.begin(), original.begin() + 52));
}

TEST_F(SimulatedClipboardTest, FileListsReadInBothWidths) {
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide);
    ASSERT_TRUE(clipboard().copy({foreign_window(), {files_data({"C:\\a.txt", "C:\\b\u00E9"}, wide)}}));
    ASSERT_TRUE(clipboard().open_clipboard(0));
    auto drop = clipboard().get_clipboard_data(kCfHdrop);
    ASSERT_TRUE(drop);
    EXPECT_EQ(clipboard().drag_query_file(*drop, kDragQueryCount, {}), 2u);
    EXPECT_EQ(clipboard().drag_query_file(*drop, 1, {}), 5u);
    std::u16string buffer(4, u'x');
    EXPECT_EQ(clipboard().drag_query_file(*drop, 1, buffer), 3u);  // cut to fit with its zero
    EXPECT_EQ(buffer, u"C:\\\0"s);
    EXPECT_EQ(clipboard().drag_query_file(*drop, 2, {}), 0u);
    EXPECT_TRUE(clipboard().close_clipboard());
  }
}

TEST_F(SimulatedClipboardTest, InjectedFailuresHitTheNextCallsOnly) {
  clipboard().fail_next(ClipboardCall::kOpen, kErrorAccessDenied, 2);
  EXPECT_EQ(error_of(clipboard().open_clipboard(0)), kErrorAccessDenied);
  EXPECT_EQ(error_of(clipboard().open_clipboard(0)), kErrorAccessDenied);
  ASSERT_TRUE(clipboard().open_clipboard(0));
  clipboard().fail_next(ClipboardCall::kSetData, kErrorNotEnoughMemory);
  ASSERT_TRUE(clipboard().empty_clipboard());
  const Hglobal block = block_of(to_bytes("x"));
  EXPECT_EQ(error_of(clipboard().set_clipboard_data(kCfText, block)), kErrorNotEnoughMemory);
  EXPECT_EQ(clipboard().loose_blocks(), 1u);  // still the program's to free
  clipboard().global_free(block);
  EXPECT_EQ(clipboard().loose_blocks(), 0u);
  EXPECT_TRUE(clipboard().close_clipboard());
}

TEST_F(SimulatedClipboardTest, HistoryKeepsCopiesThatAllowItAndPinnedItemsOutliveAClear) {
  const Hwnd notepad = foreign_window();
  ASSERT_TRUE(clipboard().copy({notepad, {unicode_text_data("one")}}));
  ASSERT_TRUE(clipboard().copy({notepad, {unicode_text_data("secret"), flag_data("CanIncludeInClipboardHistory", 0)}}));
  ASSERT_TRUE(clipboard().copy({notepad, {unicode_text_data("hidden"), marker_data("ExcludeClipboardContentFromMonitorProcessing")}}));
  ASSERT_TRUE(clipboard().copy({notepad, {unicode_text_data("two"), rtf_data("r")}, 2}));  // one item for both rounds
  auto history = clipboard().history();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].formats.size(), 2u);
  EXPECT_EQ(history[1].formats[0].bytes, unicode_text_data("one").bytes);
  clipboard().pin_history_item(1, true);
  clipboard().clear_history();
  ASSERT_EQ(clipboard().history().size(), 1u);
  EXPECT_TRUE(clipboard().history()[0].pinned);
}

TEST_F(SimulatedClipboardTest, AnotherProgramsCopyWaitsForTheProgramToClose) {
  ASSERT_TRUE(clipboard().open_clipboard(0));
  std::thread other([&] { EXPECT_TRUE(clipboard().copy({foreign_window(), {unicode_text_data("later")}})); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(clipboard().set_formats().empty());
  ASSERT_TRUE(clipboard().close_clipboard());
  other.join();
  EXPECT_EQ(clipboard().block_of(kCfUnicodeText), unicode_text_data("later").bytes);
}

}  // namespace
}  // namespace qm::os
