#include "browser_protocol/messages.h"

#include <string>

#include <gtest/gtest.h>

#include "browser_protocol/frame.h"

namespace qm::browser_protocol {
namespace {

std::string text_of(std::size_t bytes) { return std::string(bytes, 'a'); }

// A JSON string of `bytes` UTF-8 bytes made of two-byte characters (and one "a" for an odd count),
// so that a bound counted in characters would let it through.
std::string wide_text(std::size_t bytes) {
  std::string out;
  for (std::size_t i = 0; i + 2 <= bytes; i += 2) out += "\xC3\xA9";
  if (bytes % 2) out += "a";
  return out;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

const std::string kRect = R"({"x":1,"y":2,"width":3,"height":4,"scale":1})";

std::string field_with(const std::string& extra, const std::string& rect = kRect) {
  return R"({"ref":7,"control":"edit","empty":true,"rect":)" + rect + extra + "}";
}

std::string capabilities(std::size_t count, std::size_t bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) out += (i ? "," : "") + quoted(text_of(bytes));
  return out + "]";
}

std::string rect_with_scale(const std::string& scale) {
  return R"({"x":1,"y":2,"width":3,"height":4,"scale":)" + scale + "}";
}

// The outcome of one body: "ok", or the error's text.
std::string outcome(std::string_view body) {
  auto parsed = parse_from_extension(body);
  return parsed ? "ok" : parsed.error().text();
}

TEST(ParseFromExtension, HoldsEachLimitAtItsEdge) {
  struct Row {
    std::string body;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {R"({"type":"excludeSite","excluded":true,"domain":)" + quoted(wide_text(253)) + "}", "ok"},
      {R"({"type":"excludeSite","excluded":true,"domain":)" + quoted(wide_text(254)) + "}",
       "message refused: domain too long"},
      {R"({"type":"excludeSite","excluded":true,"domain":""})", "message refused: no website to exclude"},
      {R"({"type":"hello","protocol":1,"minProtocol":1,"extensionVersion":"1.0","capabilities":)" +
           capabilities(32, 32) + "}",
       "ok"},
      {R"({"type":"hello","protocol":1,"minProtocol":1,"extensionVersion":"1.0","capabilities":)" +
           capabilities(33, 1) + "}",
       "message refused: too many capabilities"},
      {R"({"type":"hello","protocol":1,"minProtocol":1,"extensionVersion":"1.0","capabilities":)" +
           capabilities(1, 33) + "}",
       "message refused: capability name too long"},
      {R"({"type":"hello","protocol":1,"minProtocol":1,"extensionVersion":)" + quoted(text_of(33)) + "}",
       "message refused: extension version too long"},
      {R"({"type":"faviconResult","id":1,"icon":)" + quoted(text_of(349528)) + "}", "ok"},
      {R"({"type":"faviconResult","id":1,"icon":)" + quoted(text_of(349529)) + "}",
       "message refused: symbol too large"},
      {R"({"type":"faviconResult","id":1,"icon":null})", "ok"},
      {R"({"type":"fieldMoved","rect":)" + rect_with_scale("10") + "}", "ok"},
      {R"({"type":"fieldMoved","rect":)" + rect_with_scale("0") + "}", "message refused: no place on a screen"},
      {R"({"type":"fieldMoved","rect":)" + rect_with_scale("10.000001") + "}",
       "message refused: no place on a screen"},
      {R"({"type":"fieldMoved","rect":{"x":-1000000,"y":0,"width":0,"height":0,"scale":1e-300}})", "ok"},
      {R"({"type":"fieldMoved","rect":{"x":0,"y":0,"width":-0.5,"height":0,"scale":1}})",
       "message refused: no place on a screen"},
      {R"({"type":"fieldFocus","field":)" + field_with(R"(,"label":)" + quoted(text_of(201)), rect_with_scale("0")) +
           "}",
       "message refused: field report too long"},
      {R"({"type":"fieldFocus","field":)" + field_with(R"(,"label":)" + quoted(text_of(200))) + "}", "ok"},
      {R"({"type":"fieldFocus","field":)" + field_with(R"(,"frame":)" + quoted(text_of(129))) + "}",
       "message refused: frame origin too long"},
      {R"({"type":"tab","permitted":false})", "ok"},
      {R"({"type":"tab","permitted":false,"domain":"example.com"})",
       "message refused: domain of a website that is not permitted"},
      {R"({"type":"tab","permitted":true,"domain":""})", "ok"},
      {R"({"type":"tab","permitted":true,"domain":)" + quoted(text_of(254)) + "}", "message refused: domain too long"},
      {R"({"type":"openInApp","domain":""})", "ok"},
      {R"({"type":"contextPick","domain":"example.com","password":true})", "ok"},
      {R"({"type":"contextPick","domain":"example.com","password":true,"unreadable":true})",
       "message refused: an unreadable frame described"},
      {R"({"type":"contextPick","domain":"example.com","password":true,"field":)" + field_with("") + "}",
       "message refused: a password field described"},
      {R"({"type":"contextPick","domain":""})", "message refused: a right-click on no website"},
      {R"({"type":"sites","domains":["", "a.example"]})", "ok"},
      {R"({"type":"pickFields","pick":1,"fields":[)" + kRect + "],\"unseen\":[" + rect_with_scale("0") + "]}",
       "message refused: no place on a screen"},
  };
  for (const Row& row : rows) EXPECT_EQ(outcome(row.body), row.expected) << row.body.substr(0, 120);
}

TEST(ParseFromExtension, ManyPlacesOrSitesAreRefusedByTheirCount) {
  std::string places;
  for (int i = 0; i < 501; ++i) places += (i ? "," : "") + kRect;
  EXPECT_EQ(outcome(R"({"type":"pickFields","pick":1,"fields":[],"passwords":[)" + places + "]}"),
            "message refused: too many fields");
  std::string sites;
  for (int i = 0; i < 501; ++i) sites += std::string(i ? "," : "") + "\"a\"";
  EXPECT_EQ(outcome(R"({"type":"sites","domains":[)" + sites + "]}"), "message refused: too many websites");
}

TEST(ParseFromExtension, ReadsLenientlyAndRefusesWhatIsNoMessage) {
  struct Row {
    std::string body;
    bool ok;
    std::string contains;  // of the error's text
  };
  const std::vector<Row> rows = {
      {R"({"type":"fieldBlur","x":[1,{"y":2}]})", true, ""},
      {R"({"focused":true,"type":"focus"})", true, ""},
      {"{\"type\":\"focus\",\"focused\":true} \r\n", true, ""},
      {R"({"type":"focus","focused":true}x)", false, "not a valid message: trailing characters"},
      {R"({"a":1})", false, "not a valid message: missing field `type`"},
      {R"({"type":"focus","type":"focus","focused":true})", false, "duplicate field `type`"},
      {R"({"type":7})", false, "not a valid message: invalid type"},
      {"", false, "not a valid message: "},
      {"  \n", false, "not a valid message: "},
      {"[\"focus\",true]", false, "not a valid message: invalid type"},
      {R"({"type":"focus","focused":true,"focused":false})", false, "duplicate field `focused`"},
      {R"({"type":"focus"})", false, "missing field `focused`"},
      {R"({"type":"fieldFocus","field":)" + field_with(R"(,"ref":1)") + "}", false, "duplicate field `ref`"},
      {R"({"type":"fieldFocus","field":{"ref":4294967296,"control":"edit","empty":true,"rect":)" + kRect + "}}", false,
       "not a valid message: "},
      {R"({"type":"fieldFocus","field":{"ref":-1,"control":"edit","empty":true,"rect":)" + kRect + "}}", false,
       "not a valid message: "},
      {R"({"type":"fieldFocus","field":{"ref":1.0,"control":"edit","empty":true,"rect":)" + kRect + "}}", false,
       "not a valid message: "},
      {R"({"type":"fieldFocus","field":{"ref":4294967295,"control":"comboBox","empty":true,"rect":)" + kRect + "}}",
       true, ""},
      {R"({"type":"fieldFocus","field":{"ref":1,"control":"Edit","empty":true,"rect":)" + kRect + "}}", false,
       "unknown variant `Edit`"},
      {R"({"type":"fieldFocus","field":)" + field_with(R"(,"multiline":null,"frame":null)") + "}", true, ""},
      {R"({"type":"fieldFocus","field":{"ref":1,"control":"edit","empty":null,"rect":)" + kRect + "}}", false,
       "invalid type: null"},
      {R"({"type":"fieldFocus","field":)" + field_with(R"(,"label":null)") + "}", false, "invalid type: null"},
      {R"({"type":"fieldMoved","rect":{"x":"1","y":2,"width":3,"height":4,"scale":1}})", false, "invalid type"},
      {R"({"type":"fieldMoved","rect":{"x":1e309,"y":2,"width":3,"height":4,"scale":1}})", false,
       "not a valid message: "},
      {R"({"type":"pickFields","pick":1})", false, "missing field `fields`"},
      {R"({"type":"sites","allSites":true})", false, "missing field `domains`"},
      {R"({"type":"hello","protocol":1,"minProtocol":1})", false, "missing field `extensionVersion`"},
      {"{\"type\":\"excludeSite\",\"excluded\":true,\"domain\":\"\xFF\"}", false, "not a valid message: "},
      {std::string(129, '[') + std::string(129, ']'), false, "recursion limit exceeded"},
  };
  for (const Row& row : rows) {
    auto parsed = parse_from_extension(row.body);
    EXPECT_EQ(parsed.has_value(), row.ok) << row.body.substr(0, 120);
    if (!parsed) {
      EXPECT_NE(parsed.error().text().find(row.contains), std::string::npos) << parsed.error().text();
    }
  }
}

TEST(ParseFromExtension, DecodesEachVariantWithItsDefaults) {
  EXPECT_EQ(parse_from_extension(R"({"type":"somethingNew","field":{"deep":[1]}})"), FromExtension(Unknown{}));
  EXPECT_EQ(parse_from_extension(R"({"type":"fieldBlur","x":[1,{"y":2}]})"), FromExtension(FieldBlur{}));
  EXPECT_EQ(parse_from_extension(R"({"type":"triggerResult","id":3,"answer":"maybe"})"),
            FromExtension(TriggerResult{3, TriggerAnswer::kUnknown}));
  EXPECT_EQ(parse_from_extension(R"({"type":"tab","permitted":false})"), FromExtension(TabState{false, {}, false}));
  EXPECT_EQ(parse_from_extension(R"({"type":"hello","protocol":2,"minProtocol":1,"extensionVersion":"1.4"})"),
            FromExtension(Hello{2, 1, "1.4", {}}));
  EXPECT_EQ(parse_from_extension(R"({"type":"pickFields","pick":9,"fields":[]})"),
            FromExtension(PickFields{9, {}, {}, {}}));

  auto focus = parse_from_extension(R"({"type":"fieldFocus","field":)" + field_with("") + "}");
  ASSERT_TRUE(focus);
  const PageField& field = std::get<FieldFocus>(*focus).field;
  EXPECT_EQ(field.ref, 7u);
  EXPECT_TRUE(field.id.empty() && field.label.empty() && field.name_attribute.empty() && field.autocomplete.empty() &&
              field.form.empty());
  EXPECT_FALSE(field.frame.has_value());
  EXPECT_FALSE(field.multiline.has_value());
  EXPECT_EQ(field.rect, (PageRect{1, 2, 3, 4, 1}));
}

TEST(ParseHostHello, ReadsTheIntroductionAndItsLimits) {
  const std::string origin = "chrome-extension://bbmjaallngaglfedipjbmckdebfahggc/";
  EXPECT_EQ(parse_host_hello(R"({"type":"anything","origin":")" + origin + R"(","browserPid":7,"hostVersion":"1.0"})"),
            (HostHello{origin, 7, "1.0"}));
  struct Row {
    std::string body;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {R"({"origin":"o","hostVersion":"1.0"})", "not a valid message: missing field `browserPid`"},
      {R"({"origin":)" + quoted(text_of(128)) + R"(,"browserPid":7,"hostVersion":"1.0"})", "ok"},
      {R"({"origin":)" + quoted(text_of(129)) + R"(,"browserPid":7,"hostVersion":"1.0"})",
       "message refused: origin too long"},
      {R"({"origin":"o","browserPid":7,"hostVersion":)" + quoted(text_of(33)) + "}",
       "message refused: host version too long"},
      {R"({"origin":"o","browserPid":7,"hostVersion":"1"} x)", "not a valid message: trailing characters"},
  };
  for (const Row& row : rows) {
    auto hello = parse_host_hello(row.body);
    EXPECT_EQ(hello ? "ok" : hello.error().text(), row.expected) << row.body.substr(0, 80);
  }
}

TEST(WriteHostHello, IsTheHostsCompactFormThatTheDesktopReadsBack) {
  const HostHello hello{"chrome-extension://x/\"\x01\xC3\xA9", 4242, "0.2.3"};
  const std::string written = write_host_hello(hello);
  EXPECT_EQ(written,
            "{\"type\":\"hostHello\",\"origin\":\"chrome-extension://x/\\\"\\u0001\xC3\xA9\",\"browserPid\":4242,"
            "\"hostVersion\":\"0.2.3\"}");
  EXPECT_EQ(parse_host_hello(written), hello);
}

TEST(SerializeMessage, WritesEachVariantCompactWithTypeFirst) {
  using namespace to_extension;
  struct Row {
    Message message;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {Welcome{1, "0.2.3", {}}, R"({"type":"welcome","protocol":1,"appVersion":"0.2.3","capabilities":[]})"},
      {Bye{ByeReason::kDisabled}, R"({"type":"bye","reason":"disabled"})"},
      {Bye{ByeReason::kUnsupportedProtocol}, R"({"type":"bye","reason":"unsupportedProtocol"})"},
      {Prefs{}, R"({"type":"prefs","excludedSites":[]})"},
      {RevokeSite{"a.example"}, R"({"type":"revokeSite","domain":"a.example"})"},
      {RevokeAllSites{}, R"({"type":"revokeAllSites"})"},
      {PickStart{5}, R"({"type":"pickStart","pick":5})"},
      {AskAccess{}, R"({"type":"askAccess"})"},
      {OpenWelcome{}, R"({"type":"openWelcome"})"},
      {Insert{1, 2, "hi", 400, std::nullopt}, R"({"type":"insert","id":1,"field":2,"text":"hi","expiresIn":400})"},
      {Insert{1, 2, "hi", 400, TextTrigger{";;x", true}},
       R"({"type":"insert","id":1,"field":2,"text":"hi","expiresIn":400,"replace":{"text":";;x","ignoreCase":true}})"},
      {Favicon{3, "https://a.example/"}, R"({"type":"favicon","id":3,"pageUrl":"https://a.example/"})"},
      {CheckTrigger{4, 2, TextTrigger{"t", false}},
       R"({"type":"checkTrigger","id":4,"field":2,"trigger":{"text":"t","ignoreCase":false}})"},
      {QuietSuggestions{2, true}, R"({"type":"quietSuggestions","field":2,"quiet":true})"},
  };
  for (const Row& row : rows) EXPECT_EQ(serialize_message(row.message), row.expected);
}

class CountingWriter final : public ByteWriter {
 public:
  std::expected<std::size_t, std::string> write_some(std::span<const std::uint8_t> bytes) override {
    written += bytes.size();
    return bytes.size();
  }
  std::expected<void, std::string> flush() override { return {}; }
  std::size_t written = 0;
};

TEST(SendMessage, RefusesWhatCannotBeSentWithoutWritingAByte) {
  CountingWriter writer;
  const Message too_large = to_extension::Insert{1, 2, std::string(1048576, 'a'), 400, std::nullopt};
  EXPECT_EQ(send_message(writer, too_large), std::unexpected(SendFailure::kBroke));
  // A text that is no UTF-8 is never sent repaired: the page would receive other text.
  const Message not_utf8 = to_extension::Insert{1, 2, "caf\xE9", 400, std::nullopt};
  EXPECT_EQ(send_message(writer, not_utf8), std::unexpected(SendFailure::kRefused));
  EXPECT_EQ(writer.written, 0u);
  EXPECT_EQ(send_failure_text(SendFailure::kRefused), "a message was refused");
  EXPECT_EQ(send_failure_text(SendFailure::kBroke), "the connection broke");

  ASSERT_TRUE(send_message(writer, to_extension::RevokeAllSites{}));
  EXPECT_EQ(writer.written, 4 + std::string_view(R"({"type":"revokeAllSites"})").size());
}

}  // namespace
}  // namespace qm::browser_protocol
