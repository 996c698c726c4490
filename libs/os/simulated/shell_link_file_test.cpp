#include "os/simulated/shell_link_file.h"

#include <gtest/gtest.h>

namespace qm::os {
namespace {

std::optional<ShellLinkFile> parse(std::string_view text) { return parse_shell_link_file(as_bytes(text)); }

TEST(ShellLinkFileTest, AWrittenLinkReadsBack) {
  const ShellLinkFile link{"C:\\Program Files\\App\\app.exe", "--new-window", "C:\\icons\\app.ico", -3, "The app"};
  EXPECT_EQ(parse(write_shell_link_file(link)), link);
  EXPECT_EQ(parse(write_shell_link_file({})), ShellLinkFile{});
}

TEST(ShellLinkFileTest, ValuesCannotBreakIntoNewKeys) {
  ShellLinkFile link;
  link.target = "C:\\a.exe\ntarget=C:\\evil.exe";
  auto read = parse(write_shell_link_file(link));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->target, "C:\\a.exe target=C:\\evil.exe");
}

TEST(ShellLinkFileTest, DamagedFilesDoNotParse) {
  const std::string big = "QLNK 1\ndescription=" + std::string(kMaxShellLinkFileSize, 'x') + "\n";
  const char* bad[] = {
      "",
      "QLNK 2\ntarget=C:\\a.exe\n",
      "target=C:\\a.exe\n",
      "QLNK 1\ntarget C:\\a.exe\n",
      "QLNK 1\ntarget=C:\\a.exe\ntarget=C:\\b.exe\n",
      "QLNK 1\nicon=C:\\a.ico\n",
      "QLNK 1\nicon=C:\\a.ico,x\n",
      "QLNK 1\nicon=C:\\a.ico,99999999999\n",
      "QLNK 1\ntarget=C:\\\xFF.exe\n",
  };
  for (const char* text : bad) EXPECT_FALSE(parse(text)) << text;
  EXPECT_FALSE(parse(std::string_view("QLNK 1\ntarget=a\0b\n", 18)));
  EXPECT_FALSE(parse(big));
}

TEST(ShellLinkFileTest, UnknownKeysAndWindowsLineEndsAreAccepted) {
  auto link = parse("QLNK 1\r\nhotkey=ctrl+alt+x\r\ntarget=C:\\a.exe\r\n\r\n");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->target, "C:\\a.exe");
}

}  // namespace
}  // namespace qm::os
