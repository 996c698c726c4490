#include "core/assignments/assignment_target.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json/write.h"

namespace qm {
namespace {

std::string target_round_trip(std::string_view text) {
  auto target = parse_stored_assignments(text);
  if (!target) return "error: " + target.error().text();
  return json::write_compact(assignment_target_json(*target));
}

TEST(AssignmentTarget, ReadsAndWritesEachVariant) {
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {R"({"kind":"app","name":"Word"})", R"({"kind":"app","name":"Word","process":null,"exe":null})"},
      {R"({"exe":"C:\\Office\\WINWORD.EXE","process":"WINWORD","name":"Word","kind":"app","domain":"x"})",
       R"({"kind":"app","name":"Word","process":"WINWORD","exe":"C:\\Office\\WINWORD.EXE"})"},
      {R"({"kind":"site","domain":"example.com","name":"ignored"})",
       R"({"kind":"site","domain":"example.com"})"},
      {R"({"kind":"field","app":"Notepad","process":"notepad","fingerprint":{"control":"edit"}})",
       R"({"kind":"field","app":"Notepad","process":"notepad","domain":null,"label":null,)"
       R"("fingerprint":{"control":"edit"},"previewImmediately":true})"},
      {R"({"kind":"field","app":"Chrome","process":"chrome","domain":"example.com","label":"E-mail",)"
       R"("name":"Work mail","fingerprint":{"control":"edit"},"previewImmediately":false})",
       R"({"kind":"field","app":"Chrome","process":"chrome","domain":"example.com","label":"E-mail",)"
       R"("name":"Work mail","fingerprint":{"control":"edit"},"previewImmediately":false})"},
      {R"({"kind":"field","app":"A","process":"a","label":null,"name":null,"fingerprint":{"control":"edit"}})",
       R"({"kind":"field","app":"A","process":"a","domain":null,"label":null,)"
       R"("fingerprint":{"control":"edit"},"previewImmediately":true})"},
      {R"(["app","Word",null,"C:\\w.exe"])", R"({"kind":"app","name":"Word","process":null,"exe":"C:\\w.exe"})"},
      {R"(["site","example.com"])", R"({"kind":"site","domain":"example.com"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(target_round_trip(c.input), c.output) << c.input;
}

TEST(AssignmentTarget, RefusesWhatDoesNotFit) {
  struct Case {
    std::string input;
    std::string error;
  };
  const Case cases[] = {
      {R"("app")", "invalid type: string \"app\", expected internally tagged enum AssignmentTarget at line 1 column 5"},
      {R"({"name":"Word"})", "missing field `kind` at line 1 column 15"},
      {R"({"kind":"app","kind":"site","name":"x"})", "duplicate field `kind` at line 1 column 20"},
      {R"({"kind":"App","name":"Word"})",
       "unknown variant `App`, expected one of `app`, `site`, `field` at line 1 column 13"},
      {R"({"kind":1,"name":"Word"})", "invalid type: integer `1`, expected variant identifier at line 1 column 9"},
      {R"({"kind":"app"})", "missing field `name` at line 1 column 14"},
      {R"({"kind":"app","name":null})", "invalid type: null, expected a string at line 1 column 25"},
      {R"({"kind":"app","name":"W","name":"V"})", "duplicate field `name` at line 1 column 31"},
      {R"({"kind":"site"})", "missing field `domain` at line 1 column 15"},
      // `process` is named before `fingerprint`, which is missing too.
      {R"({"kind":"field","app":"Notepad"})", "missing field `process` at line 1 column 32"},
      {R"({"kind":"field","app":"N","process":"n"})", "missing field `fingerprint` at line 1 column 40"},
      {R"({"kind":"field","app":"N","process":"n","fingerprint":{}})",
       "missing field `control` at line 1 column 56"},
      {R"({"kind":"field","app":"N","process":"n","fingerprint":{"control":"edit"},"previewImmediately":null})",
       "invalid type: null, expected a boolean at line 1 column 98"},
      {R"({"kind":"app","name":"W")", "EOF while parsing an object at line 1 column 24"},
  };
  for (const Case& c : cases) EXPECT_EQ(target_round_trip(c.input), "error: " + c.error) << c.input;
}

}  // namespace
}  // namespace qm
