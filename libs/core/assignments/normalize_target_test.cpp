#include "core/assignments/normalize_target.h"

#include <gtest/gtest.h>

#include "core/assignments/testing/target_text.h"

namespace qm {
namespace {

using testing::target_from_text;
using testing::target_text;

std::string normalized(std::string_view text) {
  auto target = normalize_target(target_from_text(text));
  return target ? target_text(*target) : "none";
}

std::string field_with(std::string outer, std::string fingerprint = R"({"control":"edit"})") {
  return R"({"kind":"field","app":" Notepad ","process":"notepad.exe")" + outer +
         R"(,"fingerprint":)" + fingerprint + "}";
}

TEST(NormalizeTarget, AppAndSiteTargets) {
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {R"({"kind":"app","name":"  Microsoft Word ","process":" WINWORD.EXE ","exe":" C:\\W.exe "})",
       R"({"kind":"app","name":"Microsoft Word","process":"WINWORD","exe":" C:\\W.exe "})"},
      {R"({"kind":"app","name":"   "})", "none"},
      {R"({"kind":"app","name":"Word","process":"  ","exe":" "})",
       R"({"kind":"app","name":"Word","process":null,"exe":null})"},
      {R"({"kind":"app","name":"unknown","process":".EXE"})",
       R"({"kind":"app","name":"unknown","process":".EXE","exe":null})"},
      {R"({"kind":"app","name":")" + std::string(250, 'w') + R"("})",
       R"({"kind":"app","name":")" + std::string(200, 'w') + R"(","process":null,"exe":null})"},
      {R"({"kind":"site","domain":"https://WWW.Example.COM/login"})", R"({"kind":"site","domain":"example.com"})"},
      {R"({"kind":"site","domain":"not a site"})", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalized(c.input), c.output) << c.input;
}

TEST(NormalizeTarget, FieldTargetsPartByPart) {
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {field_with(R"(,"label":"  ","name":" Mine ")"),
       R"({"kind":"field","app":"Notepad","process":"notepad","domain":null,"label":null,"name":"Mine",)"
       R"("fingerprint":{"control":"edit"},"previewImmediately":true})"},
      {field_with(R"(,"domain":"Mail.Example.com")"),
       R"({"kind":"field","app":"Notepad","process":"notepad","domain":"mail.example.com","label":null,)"
       R"("fingerprint":{"control":"edit"},"previewImmediately":true})"},
      // A field is never stored without the page it belongs to.
      {field_with(R"(,"domain":"ftp://files")"), "none"},
      {R"({"kind":"field","app":"  ","process":"x","fingerprint":{"control":"edit"}})", "none"},
      {R"({"kind":"field","app":"A","process":" ","fingerprint":{"control":"edit"}})", "none"},
      {R"({"kind":"field","app":"A","process":"ApplicationFrameHost.exe","fingerprint":{"control":"edit"}})",
       "none"},
      {field_with("", R"({"control":"document","windowClass":" W ","titleHashes":[" a ","","b","c","d"],)"
                      R"("automationId":"  ","ancestors":[{"controlType":1,"nameHash":" h "},)"
                      R"({"controlType":2,"nameHash":" "},{"controlType":3},{"controlType":4}],)"
                      R"("position":{"x":1200,"y":65535},"alike":true,"page":{"form":" ","frame":" "}})"),
       R"({"kind":"field","app":"Notepad","process":"notepad","domain":null,"label":null,)"
       R"("fingerprint":{"windowClass":"W","titleHashes":["a","b","c"],"control":"document",)"
       R"("ancestors":[{"controlType":1,"nameHash":"h"},{"controlType":2},{"controlType":3}],)"
       R"("position":{"x":1000,"y":1000},"alike":true},"previewImmediately":true})"},
      {field_with(R"(,"previewImmediately":false)", R"({"control":"edit","page":{"form":" login "}})"),
       R"({"kind":"field","app":"Notepad","process":"notepad","domain":null,"label":null,)"
       R"("fingerprint":{"control":"edit","page":{"form":"login"}},"previewImmediately":false})"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalized(c.input), c.output) << c.input;
}

TEST(NormalizeTarget, NormalizingTwiceChangesNothing) {
  const std::string inputs[] = {
      R"({"kind":"app","name":" Word ","process":" winword.EXE "})",
      R"({"kind":"site","domain":"www.www.example.com"})",
      field_with(R"(,"domain":"www.Example.com")", R"({"control":"edit","titleHashes":["a","b","c","d"]})"),
  };
  for (const std::string& input : inputs) {
    auto once = normalize_target(target_from_text(input));
    ASSERT_TRUE(once) << input;
    EXPECT_EQ(normalize_target(*once), once) << input;
  }
}

TEST(TargetFromContext, Table) {
  using Opt = std::optional<std::string>;
  struct Case {
    Opt app, process, exe, site;
    std::string target;
  };
  const Case cases[] = {
      {"Word", "WINWORD.EXE", "C:\\W.exe", std::nullopt,
       R"({"kind":"app","name":"Word","process":"WINWORD","exe":"C:\\W.exe"})"},
      {"unknown", "x", std::nullopt, "Example.com", R"({"kind":"site","domain":"example.com"})"},
      {"Word", "winword", std::nullopt, "not a site", "none"},
      {"Word", "sync:phone", std::nullopt, std::nullopt, "none"},
      {"Word", "sync:", std::nullopt, std::nullopt, "none"},
      {"Word", "Sync:phone", std::nullopt, std::nullopt,
       R"({"kind":"app","name":"Word","process":"Sync:phone","exe":null})"},
      {"Word", "unknown.exe", std::nullopt, std::nullopt,
       R"({"kind":"app","name":"Word","process":null,"exe":null})"},
      {"  ", "x", std::nullopt, std::nullopt, "none"},
      {std::nullopt, "x", std::nullopt, std::nullopt, "none"},
      {"ApplicationFrameHost.EXE", "x", std::nullopt, std::nullopt, "none"},
      {" Calculator ", std::nullopt, std::nullopt, std::nullopt,
       R"({"kind":"app","name":"Calculator","process":null,"exe":null})"},
  };
  for (const Case& c : cases) {
    auto target = target_from_context(c.app, c.process, c.exe, c.site);
    EXPECT_EQ(target ? target_text(*target) : "none", c.target)
        << c.app.value_or("-") << " " << c.process.value_or("-") << " " << c.site.value_or("-");
  }
}

}  // namespace
}  // namespace qm
