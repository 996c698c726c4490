#include "core/assignments/key_text.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(KeyText, FoldTrimsCutsAt200CharactersAndTrimsAgain) {
  const std::string umlauts = [] {
    std::string s;
    for (int i = 0; i < 250; ++i) s += "\xC3\xA4";  // ä: two bytes, one character
    return s;
  }();
  struct Case {
    std::string input;
    std::optional<std::string> folded;
  };
  const Case cases[] = {
      {"  Invoice  ", "Invoice"},
      {"\xE3\x80\x80Mixed Case\xC2\xA0", "Mixed Case"},
      {std::string(250, 'a'), std::string(200, 'a')},
      {std::string(199, 'b') + " and more", std::string(199, 'b')},
      {umlauts, umlauts.substr(0, 400)},
      {"   ", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(fold_key_text(c.input), c.folded) << c.input;
}

TEST(KeyText, StripExeSuffixDropsOneFinalExe) {
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"Notepad.EXE", "Notepad"},
      {"  chrome.exe ", "chrome"},
      {".exe", ".exe"},
      {" .EXE", " .EXE"},
      {"setup.exe.exe", "setup.exe"},
      {"   ", "   "},
      {" Code ", "Code"},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_exe_suffix(c.input), c.output) << c.input;
}

TEST(KeyText, OpaqueProgramNames) {
  struct Case {
    std::string name;
    bool opaque;
  };
  const Case cases[] = {
      {"unknown", true},
      {"Unknown.EXE", true},
      {" unknown.exe ", true},
      {"applicationframehost", true},
      {"ApplicationFrameHost.exe", true},
      {"unknown program", false},
      {".exe", false},
      {"abc", false},
      {"notepad", false},
  };
  for (const Case& c : cases) EXPECT_EQ(app_name_is_opaque(c.name), c.opaque) << c.name;
}

TEST(KeyText, KeyLowerTrimsAndLowerCasesFully) {
  EXPECT_EQ(key_lower("  \xC3\x84rger "), "\xC3\xA4rger");
  EXPECT_EQ(key_lower("\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCF\x82");  // ΟΣ ends in a final sigma
}

}  // namespace
}  // namespace qm
