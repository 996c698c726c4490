#include "core/transforms/picture_transform_output.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qm {
namespace {

TEST(PictureTransformOutput, CarriesTheBytesAndTheirDataUrl) {
  const std::vector<std::pair<Bytes, std::string>> table = {
      {{0x89, 'P', 'N', 'G'}, "data:image/png;base64,iVBORw=="},
      {{0x89, 'P', 'N'}, "data:image/png;base64,iVBO"},
      {{0xff, 0xfe, 0xfd, 0xfc, 0xfb}, "data:image/png;base64,//79/Ps="},
  };
  for (const auto& [png, url] : table) {
    const TransformOutput out = picture_transform_output(png);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.error, std::nullopt);
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(out.image_data_url, url);
    EXPECT_EQ(out.png, png);
    EXPECT_EQ(serialize_transform_output(out).dump(),
              R"({"ok":true,"text":"","error":null,"imageDataUrl":")" + url + R"("})");
  }
}

}  // namespace
}  // namespace qm
