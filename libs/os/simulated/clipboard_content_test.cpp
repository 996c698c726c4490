#include "os/simulated/clipboard_content.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>

namespace qm::os {
namespace {

std::size_t offset_of(const std::string& block, std::string_view key) {
  auto at = block.find(std::string(key) + ":");
  EXPECT_NE(at, std::string::npos) << key;
  std::size_t value = 0;
  const char* from = block.data() + at + key.size() + 1;
  std::from_chars(from, from + 10, value);
  return value;
}

TEST(ClipboardContentTest, HtmlHeaderOffsetsPointIntoTheBlock) {
  struct Row {
    std::string_view fragment;
    std::optional<std::string_view> source_url;
  };
  const Row rows[] = {
      {"<b>bold</b>", std::nullopt},
      {"<p>caf\xC3\xA9</p>", "https://example.org/page?q=1"},
      {"", "about:blank"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.fragment));
    const Bytes bytes = html_clipboard_format(row.fragment, row.source_url);
    ASSERT_EQ(bytes.back(), 0);
    const std::string block(bytes.begin(), bytes.end() - 1);
    ASSERT_TRUE(block.starts_with("Version:0.9\r\nStartHTML:"));
    const std::size_t start_html = offset_of(block, "StartHTML"), end_html = offset_of(block, "EndHTML");
    const std::size_t start = offset_of(block, "StartFragment"), end = offset_of(block, "EndFragment");
    EXPECT_TRUE(block.substr(start_html).starts_with("<html>"));
    EXPECT_EQ(end_html, block.size());
    EXPECT_EQ(block.substr(start, end - start), row.fragment);
    EXPECT_TRUE(block.substr(0, start).ends_with("<!--StartFragment-->"));
    EXPECT_TRUE(block.substr(end).starts_with("<!--EndFragment-->"));
    const bool has_url = block.find("SourceURL:" + std::string(row.source_url.value_or("")) + "\r\n") < start_html;
    EXPECT_EQ(has_url, row.source_url.has_value());
  }
}

TEST(ClipboardContentTest, DropFilesLayoutInBothWidths) {
  struct Row {
    bool wide;
    std::vector<std::string> paths;
    Bytes expected;
  };
  const Bytes wide_header = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  Bytes narrow_header = wide_header;
  narrow_header[16] = 0;
  auto cat = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Row rows[] = {
      {true, {"a", "\u00E9"}, cat(wide_header, {'a', 0, 0, 0, 0xE9, 0, 0, 0, 0, 0})},
      {false, {"a", "\u00E9"}, cat(narrow_header, {'a', 0, 0xE9, 0, 0})},
      {true, {}, cat(wide_header, {0, 0})},
      {false, {}, cat(narrow_header, {0})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.wide << " " << row.paths.size());
    EXPECT_EQ(dropfiles_block(row.paths, row.wide), row.expected);
  }
}

}  // namespace
}  // namespace qm::os
