#include "core/store/db/clip_content_text.h"

#include <gtest/gtest.h>

#include "core/store/db/image_info.h"

namespace qm {
namespace {

TEST(HashClipContent, IsTheImageInfoOfThePictureWithTheDigestOfItsBytes) {
  const Bytes png = to_bytes("abc");
  const std::string text = hash_clip_content("PNG", png, 2, 3);
  EXPECT_EQ(text,
            R"({"width":2,"height":3,"format":"PNG",)"
            R"("hash":"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"})");
  auto info = parse_image_info(text);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 2u);
  EXPECT_EQ(info->format, "PNG");
  EXPECT_NE(hash_clip_content("PNG", png, 3, 2), text);
}

TEST(FileListJson, EscapesAsJsonDoes) {
  const struct {
    std::vector<std::string> paths;
    std::string expected;
  } rows[] = {
      {{}, "[]"},
      {{"C:\\a.txt"}, R"(["C:\\a.txt"])"},
      {{"x\"y", "tab\there"}, R"(["x\"y","tab\there"])"},
  };
  for (const auto& row : rows) EXPECT_EQ(file_list_json(row.paths), row.expected);
}

}  // namespace
}  // namespace qm
