#include "core/assignments/target_key.h"

#include <gtest/gtest.h>

#include "core/assignments/testing/target_text.h"

namespace qm {
namespace {

using testing::target_from_text;

// A field of a desktop program; `extra` adds members to the fingerprint, `outer` to the target.
std::string field(std::string fingerprint_extra = "", std::string outer = "") {
  return R"({"kind":"field","app":"Notepad","process":"Notepad")" + outer +
         R"(,"fingerprint":{"control":"edit","windowClass":"Notepad","className":"Edit")" +
         fingerprint_extra + "}}";
}

TEST(TargetKey, KeyTextsOfEachVariant) {
  struct Case {
    std::string target;
    std::string key;
  };
  const Case cases[] = {
      {R"({"kind":"app","name":"  Microsoft WORD "})", "app:microsoft word"},
      {R"({"kind":"app","name":"\u00c4rger","process":"ignored"})", "app:\xC3\xA4rger"},
      {R"({"kind":"site","domain":" Example.COM "})", "site:example.com"},
      {field(), "field:notepad:e9fa98dc07070623"},
      {R"({"kind":"field","app":"Chrome","process":"chrome","domain":"example.com",)"
       R"("fingerprint":{"control":"comboBox","automationId":"email","name":"Email",)"
       R"("className":"","framework":"Chrome"}})",
       "field:chrome:5114b51b3d2487b2"},
      {field(R"(,"alike":true,"position":{"x":0,"y":500})"), "field:notepad:cceea36e125abeaf"},
      {field(R"(,"alike":true,"position":{"x":59,"y":500})"), "field:notepad:cceea36e125abeaf"},
      {field(R"(,"alike":true,"position":{"x":60,"y":500})"), "field:notepad:064c289ea233594e"},
      {field(R"(,"alike":false,"position":{"x":60,"y":500})"), "field:notepad:e9fa98dc07070623"},
      {R"({"kind":"field","app":"X","process":" My:App ","fingerprint":{"control":"edit"}})",
       "field:my:app:3f59f7836068b1bb"},
  };
  for (const Case& c : cases) EXPECT_EQ(assignment_target_key(target_from_text(c.target)), c.key) << c.target;
}

TEST(TargetKey, FieldKeyIgnoresDescriptionsButNotIdentity) {
  const std::string base = assignment_target_key(target_from_text(field()));
  struct Case {
    std::string target;
    bool same;
  };
  const Case cases[] = {
      {field("", R"(,"label":"Name","name":"Mine","previewImmediately":false)"), true},
      {R"({"kind":"field","app":"Other","process":"Notepad","fingerprint":{"control":"edit",)"
       R"("windowClass":"Notepad","className":"Edit"}})",
       true},
      {field(R"(,"titleHashes":["a"],"ancestors":[{"controlType":50033}],"page":{"form":"f"})"), true},
      {field("", R"(,"domain":"  ")"), true},  // a blank domain hashes like none
      {R"({"kind":"field","app":"Notepad","process":" NOTEPAD","fingerprint":{"control":"edit",)"
       R"("windowClass":"NOTEPAD ","className":"edit"}})",
       true},
      {field(R"(,"automationId":"15")"), false},
      {field(R"(,"name":"Text")"), false},
      {field(R"(,"framework":"Win32")"), false},
      {field("", R"(,"domain":"example.com")"), false},
      {R"({"kind":"field","app":"Notepad","process":"notepad2","fingerprint":{"control":"edit",)"
       R"("windowClass":"Notepad","className":"Edit"}})",
       false},
      {R"({"kind":"field","app":"Notepad","process":"Notepad","fingerprint":{"control":"document",)"
       R"("windowClass":"Notepad","className":"Edit"}})",
       false},
      {R"({"kind":"field","app":"Notepad","process":"Notepad","fingerprint":{"control":"edit",)"
       R"("windowClass":"Notepad2","className":"Edit"}})",
       false},
      {R"({"kind":"field","app":"Notepad","process":"Notepad","fingerprint":{"control":"edit",)"
       R"("windowClass":"Notepad","className":"RichEdit"}})",
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(assignment_target_key(target_from_text(c.target)) == base, c.same) << c.target;
  }
}

TEST(TargetKey, PlaceKeyOfAFieldIsItsSiteOrProgram) {
  struct Case {
    std::string target;
    std::string key;
  };
  const Case cases[] = {
      {R"({"kind":"app","name":" Word "})", "app:word"},
      {R"({"kind":"site","domain":"Example.com"})", "site:example.com"},
      {field(), "app:notepad"},
      {field("", R"(,"domain":" Mail.Example.com ")"), "site:mail.example.com"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(assignment_target_key_of_input(target_from_text(c.target)), c.key) << c.target;
  }
}

TEST(TargetKey, ParseTargetKeyListsParentDomains) {
  struct Case {
    std::string key;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"site:a.b.c", {"site:a.b.c", "site:b.c", "site:c"}},
      {"site:mail.example.com", {"site:mail.example.com", "site:example.com", "site:com"}},
      {"site:localhost", {"site:localhost"}},
      {"site:example.", {"site:example."}},
      {"site:a..b", {"site:a..b", "site:.b", "site:b"}},
      {"site:", {"site:"}},
      {"app:a.b", {"app:a.b"}},
      {"field:chrome:0123456789abcdef", {"field:chrome:0123456789abcdef"}},
      {"", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_target_key(c.key), c.keys) << c.key;
}

}  // namespace
}  // namespace qm
