#include "os/x11/x11_formats.h"

#include <gtest/gtest.h>

#include "base/utf16.h"
#include "os/clipboard.h"

namespace qm::os {
namespace {

TEST(X11FormatsTest, TheFirstTextTargetThenHtmlPictureAndFilesAreWanted) {
  struct Row {
    std::vector<std::string> offered;
    std::vector<std::string> wanted;
  };
  const Row rows[] = {
      {{"TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "STRING"}, {"UTF8_STRING"}},
      {{"text/plain;charset=utf-8", "text/html"}, {"text/plain;charset=utf-8", "text/html"}},
      {{"image/png", "text/uri-list", "image/bmp"}, {"image/png", "text/uri-list"}},
      {{"TARGETS", "STRING", "x-special/gnome-copied-files"}, {}},
  };
  for (const Row& row : rows) EXPECT_EQ(wanted_targets(row.offered), row.wanted);
}

TEST(X11FormatsTest, TargetsBecomeTheDesktopsFormatsOrAreRefusedWithTheirReason) {
  auto text = format_from_target("UTF8_STRING", as_bytes("héllo"));
  ASSERT_TRUE(text.data);
  EXPECT_EQ(text.data->format, kCfUnicodeText);
  EXPECT_EQ(utf8_from_utf16(up_to_first_zero(utf16_from_le_bytes(text.data->bytes))), "héllo");

  // Some browsers give HTML as UTF-16 with its byte-order mark.
  Bytes utf16_html = {0xFF, 0xFE};
  for (std::uint8_t b : utf16le_bytes(u"<i>x</i>")) utf16_html.push_back(b);
  auto html = format_from_target("text/html", utf16_html);
  ASSERT_TRUE(html.data);
  EXPECT_EQ(html.data->name, "HTML Format");
  EXPECT_EQ(html_document(html.data->bytes).find("<i>x</i>") != std::string::npos, true);

  struct Refused {
    std::string target;
    std::string bytes;
    std::string reason;
  };
  const Refused refused[] = {
      {"UTF8_STRING", std::string("\0abc", 4), "the text is empty"},
      {"image/png", "GIF89a", "the bytes are not a PNG"},
      {"image/png", "\x89PNG", "the bytes are not a PNG"},
      {"text/uri-list", "relative/a.txt\r\nhttp://example.org/\r\n", "the list names no local file"},
      {"text/html", "", "the HTML is empty"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.target + " " + r.reason);
    auto made = format_from_target(r.target, as_bytes(r.bytes));
    EXPECT_FALSE(made.data);
    EXPECT_EQ(made.refusal, r.reason);
  }
}

TEST(X11FormatsTest, UriListsGiveLocalAbsolutePathsOnly) {
  const UriListPaths read = paths_from_uri_list(
      "# comment\r\nfile:///tmp/a%20b.txt\r\nfile://localhost/etc/x\nfile://otherhost/etc/y\r\n"
      "relative.txt\r\nfile:///bad%zzescape\r\nfile:///nul%00byte\r\n" +
      std::string("file:///safe\0/etc/shadow\r\nfile:///tab\there\r\nfile:///del\x7F\r\n\r\n", 60));
  EXPECT_EQ(read.paths, (std::vector<std::string>{"/tmp/a b.txt", "/etc/x"}));
  EXPECT_EQ(read.refused, (std::vector<std::string>{"file://otherhost/etc/y", "relative.txt", "file:///bad%zzescape",
                                                    "file:///nul%00byte", std::string("file:///safe\0/etc/shadow", 24),
                                                    "file:///tab\there", "file:///del\x7F"}));
}

TEST(X11FormatsTest, TheProgramsFormatsAreServedAsTargetsAndReadBackTheSame) {
  const std::vector<std::string> paths = {"/home/u/My File.txt", "/tmp/ü"};
  const std::vector<DesktopFormat> formats = {
      {kCfUnicodeText, "", unicode_text_data("text ✓").bytes},
      {0xC001, "HTML Format", html_data("<b>b</b>").bytes},
      {0xC002, "PNG", to_bytes("\x89PNG\r\n\x1a\n...")},
      {kCfHdrop, "", files_data(paths).bytes},
      {0xC003, "ExcludeClipboardContentFromMonitorProcessing", {}},
      {0xC004, "Rich Text Format", to_bytes("{\\rtf1}")},
  };
  const std::vector<ServedTarget> served = targets_from_formats(formats);
  std::vector<std::string> names;
  for (const ServedTarget& t : served) names.push_back(t.target);
  EXPECT_EQ(names, (std::vector<std::string>{"UTF8_STRING", "text/plain;charset=utf-8", "text/html", "image/png",
                                             "text/uri-list", "x-kde-passwordManagerHint"}));
  EXPECT_EQ(as_text(served[0].bytes), "text ✓");
  EXPECT_NE(as_text(served[2].bytes).find("<!--StartFragment--><b>b</b><!--EndFragment-->"), std::string_view::npos);
  EXPECT_TRUE(as_text(served[2].bytes).starts_with("<html>"));
  EXPECT_EQ(paths_from_uri_list(as_text(served[4].bytes)).paths, paths);
  EXPECT_EQ(as_text(served[5].bytes), "secret");
  // Narrow DROPFILES blocks read as well.
  EXPECT_EQ(paths_from_dropfiles(files_data({"/a", "/b"}, false).bytes), (std::vector<std::string>{"/a", "/b"}));
}

}  // namespace
}  // namespace qm::os
