#include <gtest/gtest.h>

#include "core/assignments/field_hash.h"

namespace qm {
namespace {

TEST(FieldHash, TextHashIsLabelledSha256OfTheFoldedText) {
  struct Case {
    std::string text;
    std::string hash;
  };
  const Case cases[] = {
      {"Hello", "43e770dbd21b6d77c8cd2ca3110f67c7"},
      {"  HELLO \n", "43e770dbd21b6d77c8cd2ca3110f67c7"},
      {"", "8a359d959e5feb51deb1797bd5d649d9"},
      {"Invoice 2024", "d1b4b9e9882457ac595c8814dada60cb"},
      {"STRA\xC3\x9F"
       "E",
       "1cbd42906174df0c28afad71544b4752"},
      {"Stra\xC3\x9F"
       "e",
       "1cbd42906174df0c28afad71544b4752"},
  };
  for (const Case& c : cases) EXPECT_EQ(field_text_hash(c.text), c.hash) << c.text;
  EXPECT_EQ(field_text_hash("\xC3\x84pfel"), field_text_hash("\xC3\xA4pfel"));
}

TEST(FieldHash, TitleSegments) {
  struct Case {
    std::string title;
    std::vector<std::string> segments;
  };
  const Case cases[] = {
      {"report.docx - Documents - Word", {"report.docx", "Documents", "Word"}},
      {"A - B | C", {"A", "B", "C"}},
      {"a \xE2\x80\x93 b \xE2\x80\x94 c", {"a", "b", "c"}},
      {"well-known-name", {"well-known-name"}},
      {"Inbox - inbox - INBOX - Mail", {"Inbox", "Mail"}},
      {" -  - ", {}},
      {" - | - ", {"|"}},
      {"", {}},
      {"  Padded   -  Parts ", {"Padded", "Parts"}},
  };
  for (const Case& c : cases) EXPECT_EQ(title_segments(c.title), c.segments) << c.title;
}

TEST(FieldHash, TitleHashesTakeTheLastThreeSegments) {
  auto segments = title_segments("one - two - three - four - five");
  ASSERT_EQ(segments.size(), 5u);
  std::vector<std::string> want{field_text_hash("three"), field_text_hash("four"), field_text_hash("five")};
  EXPECT_EQ(title_hashes(segments), want);
  auto single = title_segments("Untitled");
  EXPECT_EQ(title_hashes(single), std::vector<std::string>{field_text_hash("Untitled")});
}

TEST(FieldHash, AncestorFeaturesHashOnlyNamedContainersThatDoNotShowTheTitle) {
  const std::vector<std::string> segments{"Report.docx", "Word"};
  const std::vector<FieldAncestor> ancestors{
      {"Report.docx body", 50026},  // a Group that shows the document's name
      {"Address Panel", 50033},     // a Pane with its own name
      {"Name list", 50008},         // a List never gets a name hash
      {"Fourth", 50025},            // beyond the three considered
  };
  auto features = ancestor_features(ancestors, 10, segments);
  ASSERT_EQ(features.size(), 3u);
  EXPECT_EQ(features[0], (AncestorFeatures{50026, std::nullopt}));
  EXPECT_EQ(features[1], (AncestorFeatures{50033, field_text_hash("address panel")}));
  EXPECT_EQ(features[2], (AncestorFeatures{50008, std::nullopt}));
  EXPECT_EQ(ancestor_features(ancestors, 1, segments).size(), 1u);
  EXPECT_TRUE(ancestor_features(ancestors, 0, segments).empty());
  std::vector<FieldAncestor> blank{{"   ", 50025}};
  EXPECT_EQ(ancestor_features(blank, 3, segments)[0].name_hash, std::nullopt);
}

TEST(FieldHash, AppNameKey) {
  struct Case {
    std::string process;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"WINWORD.EXE", "WINWORD"}, {" notepad.exe ", "notepad"}, {".exe", ".exe"},
      {"Code", "Code"},           {"   ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(app_name_key(c.process), c.key) << c.process;
}

}  // namespace
}  // namespace qm
