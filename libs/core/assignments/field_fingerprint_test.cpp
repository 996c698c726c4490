#include "core/assignments/field_fingerprint.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json/parse.h"
#include "base/json/write.h"

namespace qm {
namespace {

// The written form after reading, or "error: " and the reader's text.
std::string fingerprint_round_trip(std::string_view text) {
  auto node = json::parse(text);
  if (!node) return "parse error: " + node.error().text();
  auto fp = read_field_fingerprint(*node);
  if (!fp) return "error: " + fp.error().text();
  return json::write_compact(field_fingerprint_json(*fp));
}

TEST(FieldFingerprint, ReadsAndWritesBackInDeclarationOrder) {
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {R"({"control":"edit"})", R"({"control":"edit"})"},
      {R"({"page":{"frame":"f","form":"login","autocomplete":"email","nameAttribute":"user"},)"
       R"("alike":true,"position":{"y":20,"x":1000},"ancestors":[{"nameHash":"ab","controlType":50033}],)"
       R"("framework":"Win32","className":"Edit","name":"Email","automationId":"txtMail",)"
       R"("control":"comboBox","titleHashes":["h1","h2"],"windowClass":"Notepad"})",
       R"({"windowClass":"Notepad","titleHashes":["h1","h2"],"control":"comboBox",)"
       R"("automationId":"txtMail","name":"Email","className":"Edit","framework":"Win32",)"
       R"("ancestors":[{"controlType":50033,"nameHash":"ab"}],"position":{"x":1000,"y":20},)"
       R"("alike":true,"page":{"nameAttribute":"user","autocomplete":"email","form":"login","frame":"f"}})"},
      // Nulls, defaults and unknown keys are gone after writing.
      {R"({"control":"document","windowClass":null,"alike":false,"titleHashes":[],"ancestors":[],)"
       R"("position":null,"page":null,"extra":{"deep":[1,2,3]}})",
       R"({"control":"document"})"},
      {R"({"control":"edit","page":{}})", R"({"control":"edit","page":{}})"},
      {R"({"control":"edit","ancestors":[{"controlType":50033}]})",
       R"({"control":"edit","ancestors":[{"controlType":50033}]})"},
      {R"({"control":"edit","position":{"x":65535,"y":0}})",
       R"({"control":"edit","position":{"x":65535,"y":0}})"},
      // The maker keeps three; the reader takes any number.
      {R"({"control":"edit","titleHashes":["a","b","c","d","e"]})",
       R"({"titleHashes":["a","b","c","d","e"],"control":"edit"})"},
      // Forms the program never writes.
      {R"({"control":{"comboBox":null}})", R"({"control":"comboBox"})"},
      {R"({"control":{"document":{}}})", R"({"control":"document"})"},
      {R"([null,[],"edit",null,"Email"])", R"({"control":"edit","name":"Email"})"},
      {R"({"control":"edit","position":[5,6]})", R"({"control":"edit","position":{"x":5,"y":6}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(fingerprint_round_trip(c.input), c.output) << c.input;
}

TEST(FieldFingerprint, RefusesWhatDoesNotFit) {
  struct Case {
    std::string input;
    std::string error;
  };
  const Case cases[] = {
      {R"({})", "error: missing field `control` at line 1 column 2"},
      {R"({"control":"Edit"})",
       "error: unknown variant `Edit`, expected one of `edit`, `document`, `comboBox` at line 1 column 17"},
      {R"({"control":5})", "error: invalid type: integer `5`, expected string or map at line 1 column 12"},
      {R"({"control":null})", "error: invalid type: null, expected string or map at line 1 column 15"},
      {R"({"control":"edit","titleHashes":null})",
       "error: invalid type: null, expected a sequence at line 1 column 36"},
      {R"({"control":"edit","alike":null})",
       "error: invalid type: null, expected a boolean at line 1 column 30"},
      {R"({"control":"edit","windowClass":7})",
       "error: invalid type: integer `7`, expected a string at line 1 column 33"},
      {R"({"control":"edit","position":{"x":65536,"y":0}})",
       "error: invalid value: integer `65536`, expected u16 at line 1 column 39"},
      {R"({"control":"edit","position":{"x":1.5,"y":0}})",
       "error: invalid type: floating point `1.5`, expected u16 at line 1 column 37"},
      {R"({"control":"edit","position":{"x":1e2,"y":0}})",
       "error: invalid type: floating point `1e2`, expected u16 at line 1 column 37"},
      {R"({"control":"edit","position":{"x":-1,"y":0}})",
       "error: invalid value: integer `-1`, expected u16 at line 1 column 36"},
      {R"({"control":"edit","position":{"x":5}})", "error: missing field `y` at line 1 column 36"},
      {R"({"control":"edit","ancestors":[{"nameHash":"ab"}]})",
       "error: missing field `controlType` at line 1 column 48"},
      {R"({"control":"edit","ancestors":[{"controlType":2147483648}]})",
       "error: invalid value: integer `2147483648`, expected i32 at line 1 column 56"},
      {R"({"control":"edit","name":null,"name":null})",
       "error: duplicate field `name` at line 1 column 36"},
      {R"("edit")", "error: invalid type: string \"edit\", expected struct FieldFingerprint at line 1 column 6"},
      {R"({"control":"edit","page":"login"})",
       "error: invalid type: string \"login\", expected struct PageFingerprint at line 1 column 32"},
  };
  for (const Case& c : cases) EXPECT_EQ(fingerprint_round_trip(c.input), c.error) << c.input;
}

TEST(FieldFingerprint, ControlKindByItsExactText) {
  EXPECT_EQ(parse_control_kind("comboBox"), FieldControl::ComboBox);
  EXPECT_EQ(parse_control_kind("edit"), FieldControl::Edit);
  auto refused = parse_control_kind("combobox");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            "unknown variant `combobox`, expected one of `edit`, `document`, `comboBox`");
}

}  // namespace
}  // namespace qm
