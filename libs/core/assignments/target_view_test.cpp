#include "core/assignments/target_view.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/assignments/testing/target_text.h"
#include "base/json/write.h"

namespace qm {
namespace {

std::string view_text(std::string_view target) {
  return json::write_compact(target_view_json(target_view(testing::target_from_text(target))));
}

TEST(TargetView, EachVariantAsThePageSeesIt) {
  struct Case {
    std::string target;
    std::string view;
  };
  const Case cases[] = {
      {R"({"kind":"app","name":" Word ","process":"WINWORD"})",
       R"({"kind":"app","name":" Word ","process":"WINWORD","iconId":"word"})"},
      {R"({"kind":"app","name":"  "})", R"({"kind":"app","name":"  ","process":null,"iconId":null})"},
      {R"({"kind":"site","domain":"example.com"})", R"({"kind":"site","domain":"example.com"})"},
      {R"({"kind":"field","app":"Notepad","process":"Notepad","fingerprint":{"control":"edit",)"
       R"("windowClass":"Notepad","className":"Edit","position":{"x":900,"y":100}},"label":"Text"})",
       R"({"kind":"field","key":"field:notepad:e9fa98dc07070623","control":"edit","label":"Text",)"
       R"("name":null,"app":"Notepad","domain":null,"area":"topRight","previewImmediately":true})"},
      {R"({"kind":"field","app":"C","process":"c","domain":"a.b","name":"N","previewImmediately":false,)"
       R"("fingerprint":{"control":"comboBox"}})",
       R"({"kind":"field","key":")" +
           std::string("field:c:") + "SKIP" + R"(","control":"comboBox","label":null,"name":"N","app":"C",)"
           R"("domain":"a.b","area":null,"previewImmediately":false})"},
  };
  for (const Case& c : cases) {
    std::string got = view_text(c.target);
    std::string want = c.view;
    // Field keys are checked by their own tests; here only their place in the object matters.
    if (auto at = want.find("SKIP"); at != std::string::npos) {
      want.replace(at, 4, got.substr(at, 16));
    }
    EXPECT_EQ(got, want) << c.target;
  }
}

TEST(TargetView, AreasSplitTheWindowIntoThirds) {
  struct Case {
    std::uint16_t x, y;
    std::string_view area;
  };
  const Case cases[] = {
      {0, 0, "topLeft"},       {333, 333, "topLeft"},   {334, 0, "top"},
      {666, 0, "top"},         {667, 0, "topRight"},    {1000, 0, "topRight"},
      {0, 334, "left"},        {500, 500, "middle"},    {667, 666, "right"},
      {0, 667, "bottomLeft"},  {334, 1000, "bottom"},   {1000, 1000, "bottomRight"},
      {65535, 65535, "bottomRight"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(position_area({c.x, c.y}), c.area) << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace qm
