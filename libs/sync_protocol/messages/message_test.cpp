#include "sync_protocol/messages/message.h"

#include <gtest/gtest.h>

namespace qm::sync {
namespace {

const SyncClip kTextClip{"k", "device", 1714573800000, TextContent{"hi"}, std::nullopt};
const std::string kTextClipText =
    R"({"key":"k","origin":"device","copiedAt":1714573800000,"content":{"kind":"text","text":"hi"}})";
const SavedState kState{"k", true, 2, "Title", false};
const std::string kStateText = R"({"key":"k","pinned":true,"order":2,"title":"Title","template":false})";
const ReceiveFilter kFilter{30, false, true};
const std::string kFilterText = R"({"days":30,"savedOnly":false,"masked":true})";

// Every variant in its one written form: decoding the text gives the value and encoding the value
// gives the text back.
TEST(SyncMessage, EveryVariantRoundTripsItsCanonicalText) {
  struct Case {
    Message message;
    std::string text;
  } cases[] = {
      {Clip{kTextClip, std::nullopt, false}, R"({"type":"clip","clip":)" + kTextClipText + "}"},
      {Clip{kTextClip, kState, true},
       R"({"type":"clip","clip":)" + kTextClipText + R"(,"saved":)" + kStateText + R"(,"masked":true})"},
      {CatchUp{}, R"({"type":"catchUp","since":null})"},
      {CatchUp{-5, kFilter}, R"({"type":"catchUp","since":-5,"filter":)" + kFilterText + "}"},
      {Filter{kFilter}, R"({"type":"filter","filter":)" + kFilterText + "}"},
      {Saved{kState}, R"({"type":"saved","state":)" + kStateText + "}"},
      {Unsaved{"k"}, R"({"type":"unsaved","key":"k"})"},
      {SavedSnapshot{{"a", "b"}}, R"({"type":"savedSnapshot","keys":["a","b"]})"},
      {SavedSnapshot{}, R"({"type":"savedSnapshot","keys":[]})"},
      {PinRequest{"k", true}, R"({"type":"pinRequest","key":"k","pinned":true})"},
      {SaveRequest{"k", false}, R"({"type":"saveRequest","key":"k","saved":false})"},
      {ClipRemoved{"k"}, R"({"type":"clipRemoved","key":"k"})"},
      {Ack{"abc"}, R"({"type":"ack","key":"abc"})"},
      {Refused{"k", RefuseReason::TooLarge}, R"({"type":"refused","key":"k","reason":"tooLarge"})"},
      {Refused{"k", RefuseReason::Blocked}, R"({"type":"refused","key":"k","reason":"blocked"})"},
      {Refused{"k", RefuseReason::Damaged}, R"({"type":"refused","key":"k","reason":"damaged"})"},
      {Refused{"k", RefuseReason::Failed}, R"({"type":"refused","key":"k","reason":"failed"})"},
      {Fetch{"k", 4294967295u}, R"({"type":"fetch","key":"k","index":4294967295})"},
      {Part{"k", 1, 18446744073709551615u, "QUJD", true},
       R"({"type":"part","key":"k","index":1,"offset":18446744073709551615,"data":"QUJD","last":true})"},
      {FetchFailed{"k", 0, FetchFailReason::Gone}, R"({"type":"fetchFailed","key":"k","index":0,"reason":"gone"})"},
      {FetchFailed{"k", 0, FetchFailReason::Folder}, R"({"type":"fetchFailed","key":"k","index":0,"reason":"folder"})"},
      {FetchFailed{"k", 0, FetchFailReason::NotVisible},
       R"({"type":"fetchFailed","key":"k","index":0,"reason":"notVisible"})"},
      {FetchFailed{"k", 2, FetchFailReason::TooLarge},
       R"({"type":"fetchFailed","key":"k","index":2,"reason":"tooLarge"})"},
      {CancelFetch{"k", 3}, R"({"type":"cancelFetch","key":"k","index":3})"},
      {RemoveRequest{"k"}, R"({"type":"removeRequest","key":"k"})"},
      {QueueRequest{"k"}, R"({"type":"queueRequest","key":"k"})"},
      {Masked{"k", true}, R"({"type":"masked","key":"k","masked":true})"},
      {HistorySnapshot{{"a"}}, R"({"type":"historySnapshot","keys":["a"]})"},
      {ClipboardNow{"k", ClipboardKind::Clip}, R"({"type":"clipboardNow","key":"k","kind":"clip"})"},
      {ClipboardNow{std::nullopt, ClipboardKind::Private}, R"({"type":"clipboardNow","kind":"private"})"},
      {ClipboardNow{std::nullopt, ClipboardKind::Empty}, R"({"type":"clipboardNow","kind":"empty"})"},
      {Bye{}, R"({"type":"bye"})"},
  };
  std::vector<bool> seen(std::variant_size_v<Message>, false);
  for (const auto& c : cases) {
    seen[c.message.index()] = true;
    EXPECT_EQ(encode_message(c.message), c.text);
    auto decoded = decode_message(c.text);
    ASSERT_TRUE(decoded) << c.text << ": " << decoded.error().text();
    EXPECT_TRUE(*decoded == c.message) << c.text;
    EXPECT_EQ(message_tag(*decoded), message_tag(c.message));
  }
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << "variant " << i << " has no row";
}

// What the reader makes of texts no writer produces: the canonical text it reads as, or "fail".
TEST(SyncMessage, ReaderTakesAnyOrderAndIgnoresUnknownMembersButNothingLoose) {
  const std::string clip_member = R"("clip":)" + kTextClipText;
  struct Case {
    std::string what;
    std::string text;
    std::string outcome;
  } cases[] = {
      {"bye with more", R"({"type":"bye","x":1})", R"({"type":"bye"})"},
      {"bye with a repeated unknown member", R"({"type":"bye","x":1,"x":{"y":2,"y":3}})", R"({"type":"bye"})"},
      {"tag last", R"({"key":"abc","type":"ack"})", R"({"type":"ack","key":"abc"})"},
      {"unknown member of any value", R"({"type":"ack","key":"abc","extra":[1,2]})", R"({"type":"ack","key":"abc"})"},
      {"white space around and inside", " \t\r\n{ \"type\" : \"ack\" ,\n \"key\":\"abc\" }\n ",
       R"({"type":"ack","key":"abc"})"},
      {"tag in capitals", R"({"type":"Ack","key":"abc"})", "fail"},
      {"unknown tag", R"({"type":"hello"})", "fail"},
      {"no tag", R"({"key":"abc"})", "fail"},
      {"tag null", R"({"type":null,"key":"abc"})", "fail"},
      {"tag as its number", R"({"type":9,"key":"abc"})", "fail"},
      {"tag as a one-member object", R"({"type":{"ack":null},"key":"abc"})", "fail"},
      {"missing key", R"({"type":"ack"})", "fail"},
      {"key null", R"({"type":"ack","key":null})", "fail"},
      {"two keys", R"({"type":"ack","key":"a","key":"b"})", "fail"},
      {"two tags", R"({"type":"ack","key":"a","type":"ack"})", "fail"},
      {"two tags on bye", R"({"type":"bye","type":"bye"})", "fail"},
      {"message as an array", R"(["ack","abc"])", "fail"},
      {"index over u32", R"({"type":"fetch","key":"k","index":4294967296})", "fail"},
      {"index negative", R"({"type":"fetch","key":"k","index":-1})", "fail"},
      {"index with a fraction", R"({"type":"fetch","key":"k","index":1.0})", "fail"},
      {"index with an exponent", R"({"type":"fetch","key":"k","index":0e0})", "fail"},
      {"index of 400 digits", R"({"type":"fetch","key":"k","index":)" + std::string(400, '1') + "}", "fail"},
      {"index as a string", R"({"type":"fetch","key":"k","index":"0"})", "fail"},
      {"index zero", R"({"type":"fetch","key":"k","index":0})", R"({"type":"fetch","key":"k","index":0})"},
      {"catch-up bare", R"({"type":"catchUp"})", R"({"type":"catchUp","since":null})"},
      {"catch-up nulls", R"({"type":"catchUp","since":null,"filter":null})", R"({"type":"catchUp","since":null})"},
      {"catch-up since over i64", R"({"type":"catchUp","since":9223372036854775808})", "fail"},
      {"catch-up bad filter", R"({"type":"catchUp","filter":{"days":1}})", "fail"},
      {"clip without masked", R"({"type":"clip",)" + clip_member + "}", R"({"type":"clip",)" + clip_member + "}"},
      {"clip masked false, saved null", R"({"type":"clip","masked":false,"saved":null,)" + clip_member + "}",
       R"({"type":"clip",)" + clip_member + "}"},
      {"clip masked null", R"({"type":"clip","masked":null,)" + clip_member + "}", "fail"},
      {"clip null", R"({"type":"clip","clip":null})", "fail"},
      {"filter null", R"({"type":"filter","filter":null})", "fail"},
      {"keys with a number", R"({"type":"savedSnapshot","keys":["a",1]})", "fail"},
      {"keys null", R"({"type":"historySnapshot","keys":null})", "fail"},
      {"pinned as a number", R"({"type":"pinRequest","key":"k","pinned":1})", "fail"},
      {"clipboard kind busy", R"({"type":"clipboardNow","kind":"busy"})", "fail"},
      {"clipboard key null", R"({"type":"clipboardNow","key":null,"kind":"empty"})",
       R"({"type":"clipboardNow","kind":"empty"})"},
      {"refused reason unknown", R"({"type":"refused","key":"k","reason":"Damaged"})", "fail"},
      {"refused reason as its number", R"({"type":"refused","key":"k","reason":2})", "fail"},
      {"part offset negative", R"({"type":"part","key":"k","index":0,"offset":-1,"data":"","last":true})", "fail"},
      {"part without last", R"({"type":"part","key":"k","index":0,"offset":0,"data":""})", "fail"},
      {"part data as a number", R"({"type":"part","key":"k","index":0,"offset":0,"data":1,"last":true})", "fail"},
      {"part data twice", R"({"type":"part","key":"k","index":0,"offset":0,"data":"QQ==","data":"Qg==","last":true})",
       "fail"},
      {"part data first and escaped", R"({"data":"Q\u0055JD","type":"part","key":"k","index":0,"offset":0,"last":false})",
       R"({"type":"part","key":"k","index":0,"offset":0,"data":"QUJD","last":false})"},
      {"a second value", R"({"type":"bye"}{"type":"bye"})", "fail"},
      {"a second value after space", R"({"type":"bye"} 1)", "fail"},
      {"a lone string", R"("bye")", "fail"},
      {"a lone number", "1", "fail"},
      {"true", "true", "fail"},
      {"false", "false", "fail"},
      {"null", "null", "fail"},
      {"empty", "", "fail"},
      {"white space only", "  ", "fail"},
      {"not JSON", "{type:bye}", "fail"},
      {"a NUL after the value", std::string(R"({"type":"bye"})") + '\0', "fail"},
      {"a raw NUL in a string", std::string(R"({"type":"ack","key":"a)") + '\0' + R"("})", "fail"},
      {"a form feed around the value", "\f{\"type\":\"bye\"}", "fail"},
      {"a lone high surrogate", R"({"type":"ack","key":"\ud800"})", "fail"},
      {"a lone low surrogate", R"({"type":"ack","key":"\udc00x"})", "fail"},
      {"invalid UTF-8", "{\"type\":\"ack\",\"key\":\"\xc3\x28\"}", "fail"},
      {"an escaped NUL", R"({"type":"ack","key":"a\u0000b"})", R"({"type":"ack","key":"a\u0000b"})"},
      {"a surrogate pair", R"({"type":"ack","key":"\ud83d\ude00"})", "{\"type\":\"ack\",\"key\":\"\xf0\x9f\x98\x80\"}"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_message(c.text);
    EXPECT_EQ(decoded ? encode_message(*decoded) : "fail", c.outcome) << c.what << ": " << c.text;
  }
}

TEST(SyncMessage, StringsCarryEscapesAndUtf8BothWays) {
  struct Case {
    std::string key;
    std::string written;
  } cases[] = {
      {"q\"b\\t\tend", R"({"type":"ack","key":"q\"b\\t\tend"})"},
      {"\b\f\n\r", R"({"type":"ack","key":"\b\f\n\r"})"},
      {std::string("\x01\x1f", 2), R"({"type":"ack","key":"\u0001\u001f"})"},
      {"Gr\xc3\xbc\xc3\x9f\xe2\x80\xae", "{\"type\":\"ack\",\"key\":\"Gr\xc3\xbc\xc3\x9f\xe2\x80\xae\"}"},
      {"/", R"({"type":"ack","key":"/"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_message(Ack{c.key}), c.written);
    auto decoded = decode_message(c.written);
    ASSERT_TRUE(decoded) << c.written;
    EXPECT_TRUE(*decoded == Message(Ack{c.key})) << c.written;
  }
}

// The message object is the first level: 127 levels read, 128 fail, and 10,000 fail as quickly.
TEST(SyncMessage, NestingOf128LevelsFails) {
  auto nested = [](std::size_t levels) {
    // The message object, then arrays inside an ignored member.
    return R"({"type":"bye","x":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
  };
  EXPECT_TRUE(decode_message(nested(127)));
  EXPECT_FALSE(decode_message(nested(128)));
  EXPECT_FALSE(decode_message(nested(10'000)));
  EXPECT_FALSE(decode_message(std::string(10'000, '[')));
}

TEST(SyncMessage, LargeTextsGoThroughWhole) {
  const std::string text(32 << 20, 'x');
  Clip clip{kTextClip, std::nullopt, false};
  clip.clip.content = TextContent{text};
  const std::string written = encode_message(clip);
  auto decoded = decode_message(written);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(*decoded == Message(clip));
}

}  // namespace
}  // namespace qm::sync
