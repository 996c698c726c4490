#include "core/transforms/text/transform_apply.h"

#include <set>

#include <gtest/gtest.h>

#include "core/transforms/transform_catalogue.h"

namespace qm {
namespace {
// The enumerators brought in by name stay in this file's own namespace: in a unity batch the
// other sources keep the same names for their own things.
namespace apply_test {

using enum TransformId;
using enum TransformError;

// One transform on one text: the text it makes, or the failure.
struct ApplyCase {
  TransformId id;
  std::string_view input;
  std::string_view text;
  std::optional<TransformError> error = std::nullopt;
};

ApplyCase fails(TransformId id, std::string_view input, TransformError error) { return {id, input, "", error}; }

void expect_cases(std::initializer_list<ApplyCase> cases) {
  for (const ApplyCase& c : cases) {
    TransformOutput out = transform_apply(c.id, c.input);
    SCOPED_TRACE(testing::Message() << transform_name(c.id) << " of \"" << c.input << "\"");
    EXPECT_EQ(out.ok, !c.error);
    EXPECT_EQ(out.error, c.error);
    EXPECT_EQ(out.text, c.text);
    EXPECT_FALSE(out.png);
    EXPECT_FALSE(out.image_data_url);
  }
}

constexpr std::string_view kJwtHeader = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9";
constexpr std::string_view kJwtPayload =
    "eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwiaWF0IjoxNTE2MjM5MDIyfQ";
constexpr std::string_view kJwtToken =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwiaWF0IjoxNTE2"
    "MjM5MDIyfQ.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c";
constexpr std::string_view kJwtDecoded =
    "{\n  \"header\": {\n    \"alg\": \"HS256\",\n    \"typ\": \"JWT\"\n  },\n  \"payload\": {\n"
    "    \"sub\": \"1234567890\",\n    \"name\": \"John Doe\",\n    \"iat\": 1516239022\n  }\n}";

TEST(TransformApply, Base64) {
  expect_cases({
      {Base64Encode, "Test", "VGVzdA=="},
      {Base64Encode, "", ""},
      {Base64Encode, "\xC3\xBC?", "w7w/"},
      {Base64Decode, "VGVzdA==", "Test"},
      {Base64Decode, "VGVzdA", "Test"},
      {Base64Decode, "VGV zdA= = =", "Test"},
      {Base64Decode, "VGVz\r\n\tdA==\n", "Test"},
      {Base64Decode, "\xC2\xA0VGVzdA\xE3\x80\x80", "Test"},  // no-break and ideographic spaces
      {Base64Decode, "w7w/", "\xC3\xBC?"},
      {Base64Decode, "w7w_", "\xC3\xBC?"},
      {Base64Decode, "w6k-", "\xC3\xA9>"},
      {Base64Decode, "VGVzdB", "Tes\x74"},  // left-over low bits need not be zero
      fails(Base64Decode, "", InvalidBase64),
      fails(Base64Decode, "   ", InvalidBase64),
      fails(Base64Decode, "===", InvalidBase64),
      fails(Base64Decode, "VGVzd", InvalidBase64),   // 1 modulo 4
      fails(Base64Decode, "VG=zdA==", InvalidBase64),
      fails(Base64Decode, "VGVz*A==", InvalidBase64),
      fails(Base64Decode, "/w==", InvalidBase64),    // the byte 0xFF is no UTF-8
  });
}

TEST(TransformApply, Hex) {
  expect_cases({
      {HexEncode, "Test", "54657374"},
      {HexEncode, "", ""},
      {HexEncode, "\xC3\xA9", "c3a9"},
      {HexDecode, "54 65 73 74", "Test"},
      {HexDecode, "0x54,0x65,0x73,0x74", "Test"},
      {HexDecode, "54:65:73:74", "Test"},
      {HexDecode, "5465-7374", "Test"},
      {HexDecode, "4 1", "A"},
      {HexDecode, "0X41", "A"},
      {HexDecode, "C3A9", "\xC3\xA9"},
      {HexDecode, " ,41,, ", "A"},
      fails(HexDecode, "546", InvalidHex),
      fails(HexDecode, "", InvalidHex),
      fails(HexDecode, "54 zz", InvalidHex),
      fails(HexDecode, "0x", InvalidHex),
      fails(HexDecode, ", -", InvalidHex),
      fails(HexDecode, "ff", InvalidHex),  // no UTF-8
      fails(HexDecode, "540x65", InvalidHex),
  });
}

TEST(TransformApply, UnicodeEscapes) {
  expect_cases({
      {UnicodeEscape, "T\xC3\xA9st", "T\\u00e9st"},
      {UnicodeEscape, "\t\"", "\\t\""},
      {UnicodeEscape, "\xF0\x9F\x98\x80", "\\ud83d\\ude00"},
      {UnicodeEscape, "a\\b\r\n", "a\\\\b\\r\\n"},
      {UnicodeEscape, " ~\x7F\x01", " ~\\u007f\\u0001"},
      {UnicodeEscape, "", ""},
      {UnicodeUnescape, "T\\u00e9st", "T\xC3\xA9st"},
      {UnicodeUnescape, "T\\u00E9st", "T\xC3\xA9st"},
      {UnicodeUnescape, "\\t\"", "\t\""},
      {UnicodeUnescape, "\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
      {UnicodeUnescape, "a\\\\b\\r\\n", "a\\b\r\n"},
      {UnicodeUnescape, "\\\"\\'\\/\\b\\f", "\"'/\b\f"},
      {UnicodeUnescape, "", ""},
      {UnicodeUnescape, "plain \xC3\xA9", "plain \xC3\xA9"},
      fails(UnicodeUnescape, "\\x41", InvalidEscape),
      fails(UnicodeUnescape, "\\u12", InvalidEscape),
      fails(UnicodeUnescape, "\\u12g4", InvalidEscape),
      fails(UnicodeUnescape, "end\\", InvalidEscape),
      fails(UnicodeUnescape, "\\ud83d", InvalidEscape),
      fails(UnicodeUnescape, "\\ude00", InvalidEscape),
      fails(UnicodeUnescape, "\\ud83dx\\ude00", InvalidEscape),
      fails(UnicodeUnescape, "\\U00e9", InvalidEscape),
  });
}

TEST(TransformApply, Json) {
  expect_cases({
      {JsonMinify, "{\n  \"a\": \"x  y\",\n  \"b\": [1, 2]\n}\n", R"({"a":"x  y","b":[1,2]})"},
      {JsonMinify, " \t[ true ,null ]\r\n", "[true,null]"},
      {JsonMinify, R"({"q": "a\" b", "e": "\n"})", R"({"q":"a\" b","e":"\n"})"},
      {JsonMinify, R"(["\ud800"])", R"(["\ud800"])"},  // the grammar allows a lone surrogate
      {JsonMinify, "1.50e+3", "1.50e+3"},
      {JsonPretty, R"({"a": [], "b": {}})", "{\n  \"a\": [],\n  \"b\": {}\n}"},
      {JsonPretty, R"([1,{"k":"v, w: {x}"}])", "[\n  1,\n  {\n    \"k\": \"v, w: {x}\"\n  }\n]"},
      {JsonPretty, "\"just a string\"", "\"just a string\""},
      {JsonPretty, "[]", "[]"},
      fails(JsonMinify, R"({"a":1} trailing)", InvalidJson),
      fails(JsonMinify, "", InvalidJson),
      fails(JsonMinify, "{'a': 1}", InvalidJson),
      fails(JsonMinify, "[1,]", InvalidJson),
      fails(JsonPretty, "{} {}", InvalidJson),
      fails(JsonPretty, "\f{}", InvalidJson),  // form feed is no JSON white space
      fails(JsonPretty, "\"a\tb\"", InvalidJson),
      fails(JsonPretty, "\xEF\xBB\xBF{}", InvalidJson),
  });
}

TEST(TransformApply, JsonNestsAtMost127Deep) {
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(transform_apply(JsonMinify, nested(127)).ok);
  EXPECT_EQ(transform_apply(JsonMinify, nested(128)).error, InvalidJson);
  EXPECT_EQ(transform_apply(JsonPretty, std::string(100'000, '[')).error, InvalidJson);
}

TEST(TransformApply, Jwt) {
  const std::string bearer = "Bearer " + std::string(kJwtToken);
  const std::string spaced = "  bEARER   " + std::string(kJwtToken) + "\n";
  const std::string unsigned_token = std::string(kJwtHeader) + "." + std::string(kJwtPayload) + ".";
  const std::string padded = std::string(kJwtHeader) + "=." + std::string(kJwtPayload) + ".x";
  const std::string two_parts = std::string(kJwtHeader) + "." + std::string(kJwtPayload);
  const std::string four_parts = std::string(kJwtToken) + ".x";
  const std::string array_payload = std::string(kJwtHeader) + ".WzFd.x";
  const std::string bad_header = "eyJhbGciOi.WzFd.x";
  expect_cases({
      {JwtDecode, kJwtToken, kJwtDecoded},
      {JwtDecode, bearer, kJwtDecoded},
      {JwtDecode, spaced, kJwtDecoded},
      {JwtDecode, unsigned_token, kJwtDecoded},
      {JwtDecode, padded, kJwtDecoded},
      fails(JwtDecode, two_parts, InvalidJwt),
      fails(JwtDecode, four_parts, InvalidJwt),
      fails(JwtDecode, array_payload, InvalidJwt),
      fails(JwtDecode, bad_header, InvalidJwt),
      fails(JwtDecode, "Bearer", InvalidJwt),
      fails(JwtDecode, "", InvalidJwt),
  });
}

TEST(TransformApply, Sha256) {
  expect_cases({
      {Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  });
}

TEST(TransformApply, NewGuidIsARandomVersion4Uuid) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    TransformOutput out = transform_apply(NewGuid, "ignored");
    ASSERT_TRUE(out.ok);
    const std::string& guid = out.text;
    ASSERT_EQ(guid.size(), 36u) << guid;
    for (std::size_t at : {8u, 13u, 18u, 23u}) EXPECT_EQ(guid[at], '-') << guid;
    EXPECT_EQ(guid[14], '4') << guid;
    EXPECT_NE(std::string_view("89ab").find(guid[19]), std::string_view::npos) << guid;
    for (char c : guid) EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << guid;
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(TransformApply, PathSwap) {
  expect_cases({
      {PathSwap, "C:\\Test\\Test.txt", "/c/Test/Test.txt"},
      {PathSwap, "/c/Test/Test.txt", "C:\\Test\\Test.txt"},
      {PathSwap, "\\\\server\\share\\x", "//server/share/x"},
      {PathSwap, "//server/share/x", "\\\\server\\share\\x"},
      {PathSwap, "/mnt/d/data", "D:\\data"},
      {PathSwap, "/c", "C:\\"},
      {PathSwap, "/mnt/e", "E:\\"},
      {PathSwap, "d:data\\x", "/d/data/x"},
      {PathSwap, "C:\\", "/c/"},
      {PathSwap, "a\\b", "a/b"},
      {PathSwap, "a/b", "a\\b"},
      {PathSwap, "/usr/bin", "\\usr\\bin"},
      {PathSwap, "/cd/x", "\\cd\\x"},
      {PathSwap, "  C:\\x  ", "/c/x"},
      {PathSwap, "file:///C:/x", "file:///C:/x"},
      {PathSwap, "  FILE:x ", "  FILE:x "},
      {PathSwap, " \t ", " \t "},
      {PathSwap, "", ""},
  });
}

TEST(TransformApply, LineEndings) {
  expect_cases({
      {LineEndingsCrlf, "a\nb\rc\r\nd", "a\r\nb\r\nc\r\nd"},
      {LineEndingsCrlf, "\r\r\n\n", "\r\n\r\n\r\n"},
      {LineEndingsLf, "a\nb\rc\r\nd", "a\nb\nc\nd"},
      {LineEndingsLf, "\r\r\n\n", "\n\n\n"},
      {LineEndingsLf, "no breaks", "no breaks"},
      {LineEndingsCrlf, "", ""},
  });
}

TEST(TransformApply, LineOperations) {
  const std::string ten = "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n";
  const std::string ten_numbered =
      " 1. a\n 2. b\n 3. c\n 4. d\n 5. e\n 6. f\n 7. g\n 8. h\n 9. i\n10. j\n";
  expect_cases({
      {TrimLines, "  a \n\tb\n", "a\nb\n"},
      {TrimLines, "a \r\n b", "a\r\nb"},
      {TrimLines, "\xE3\x80\x80x\xC2\xA0", "x"},
      {TrimLines, "", ""},
      {TrimLines, "\n", "\n"},
      {DedupeLines, "a\na \nb", "a\nb"},
      {DedupeLines, "\n\n", "\n\n"},
      {DedupeLines, "x\n \n\nx\n", "x\n \n\n"},
      {DedupeLines, "A\na", "A\na"},
      {DedupeLines, " a\na", " a\na"},
      {DedupeLines, "a \na", "a "},
      {SortLines, "b\na\n\xC3\x84", "a\n\xC3\x84\nb"},
      {SortLines, "b\n\xC3\x84\na", "\xC3\x84\na\nb"},  // equal keys keep their input order
      {SortLines, "b\r\na\r\n", "a\r\nb\r\n"},
      {SortLines, "st\n\xC3\x9F\nsr", "sr\n\xC3\x9F\nst"},
      {SortLines, "B\na\nA", "a\nA\nB"},
      {SortLines, "b\na \na", "a \na\nb"},
      {SortLines, "\xC3\xBC\nv\nt", "t\n\xC3\xBC\nv"},
      {SortLines, "b\ra\nc", "a\rb\rc"},  // joined by the first break found
      {NumberLines, "a\nb\nc", "1. a\n2. b\n3. c"},
      {NumberLines, ten, ten_numbered},
      {NumberLines, "only", "1. only"},
      {NumberLines, "", ""},
      {NumberLines, "\r\n", "1. \r\n"},
  });
}

TEST(TransformApply, LetterCase) {
  expect_cases({
      {Upper, "stra\xC3\x9F" "e", "STRASSE"},
      {Upper, "\xC7\x86", "\xC7\x84"},
      {Upper, "mixed 123 \xC3\xA9", "MIXED 123 \xC3\x89"},
      {Lower, "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91\xCE\xA3",
       "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82 \xCF\x83\xCE\xB1\xCF\x82"},  // ΟΔΟΣ ΣΑΣ: final sigmas
      {Lower, "\xC4\xB0", "i\xCC\x87"},
      {Lower, "ABC", "abc"},
      {Upper, "", ""},
      {PlainText, "keep \t this", "keep \t this"},
  });
}

TEST(TransformApply, WordCase) {
  expect_cases({
      {CamelCase, "Test Test", "testTest"},
      {CamelCase, "hello-world\nfoo_bar", "helloWorld\nfooBar"},
      {CamelCase, "HTMLParserError", "htmlParserError"},
      {CamelCase, "fooBar2Baz", "fooBar2Baz"},
      {CamelCase, "a\r\nb c\r", "a\r\nbC\r"},
      {PascalCase, "test test", "TestTest"},
      {PascalCase, "stra\xC3\x9F" "e ok", "Stra\xC3\x9F" "eOk"},
      {PascalCase, "\xC3\x9F" "a", "SSa"},
      {SnakeCase, "HTMLParserError", "html_parser_error"},
      {SnakeCase, "abc123def", "abc123def"},
      {SnakeCase, "fooBar2Baz", "foo_bar2_baz"},
      {SnakeCase, "  --  \nx", "\nx"},
      {SnakeCase, "\xC3\x9C" "berGr\xC3\xB6\xC3\x9F" "e", "\xC3\xBC" "ber_gr\xC3\xB6\xC3\x9F" "e"},
      {KebabCase, "Test Test", "test-test"},
      {KebabCase, "XMLHttpRequest", "xml-http-request"},
      {KebabCase, "", ""},
  });
}

TEST(TransformApply, Numbers) {
  const std::string min = "-170141183460469231731687303715884105728";  // -2^127
  const std::string max = "170141183460469231731687303715884105727";   // 2^127 - 1
  const std::string past_max = "170141183460469231731687303715884105728";
  const std::string past_min = "-170141183460469231731687303715884105729";
  const std::string min_hex = "-0x8" + std::string(31, '0');
  const std::string min_binary = "-0b1" + std::string(127, '0');
  const std::string max_hex = "0x7" + std::string(31, 'f');
  expect_cases({
      {NumberToDecimal, "0xff", "255"},
      {NumberToDecimal, "#FF", "255"},
      {NumberToDecimal, "0b1111_1111", "255"},
      {NumberToDecimal, "0o17", "15"},
      {NumberToDecimal, "07", "7"},
      {NumberToDecimal, "  +42\n", "42"},
      {NumberToDecimal, "-0", "0"},
      {NumberToDecimal, "1_000", "1000"},
      {NumberToDecimal, "-#10", "-16"},
      {NumberToDecimal, min, min},
      {NumberToDecimal, max, max},
      {NumberToHex, "255", "0xff"},
      {NumberToHex, "-255", "-0xff"},
      {NumberToHex, "0", "0x0"},
      {NumberToHex, min, min_hex},
      {NumberToHex, max, max_hex},
      {NumberToHex, min_hex, min_hex},
      {NumberToBinary, "10", "0b1010"},
      {NumberToBinary, "0", "0b0"},
      {NumberToBinary, min, min_binary},
      {NumberToDecimal, min_binary, min},
      fails(NumberToDecimal, "1 000", InvalidNumber),
      fails(NumberToDecimal, "0x", InvalidNumber),
      fails(NumberToDecimal, "-", InvalidNumber),
      fails(NumberToDecimal, "+", InvalidNumber),
      fails(NumberToDecimal, "", InvalidNumber),
      fails(NumberToDecimal, "__", InvalidNumber),
      fails(NumberToDecimal, "12a", InvalidNumber),
      fails(NumberToDecimal, "0b102", InvalidNumber),
      fails(NumberToDecimal, "1.5", InvalidNumber),
      fails(NumberToDecimal, "--1", InvalidNumber),
      fails(NumberToDecimal, "48656c6c6f", InvalidNumber),
      fails(NumberToHex, past_max, NumberTooLarge),
      fails(NumberToHex, past_min, NumberTooLarge),
      fails(NumberToBinary, "0x1" + std::string(32, '0'), NumberTooLarge),
      fails(NumberToDecimal, "9" + std::string(60, '9') + "x", InvalidNumber),
  });
}

TEST(TransformApply, PicturesAndFilesAreNotForText) {
  expect_cases({
      fails(OcrText, "text", NotImage),
      fails(QrRead, "text", NotImage),
      fails(PathsFull, "C:\\x", NotFiles),
      fails(PathsName, "C:\\x", NotFiles),
      fails(PathsQuoted, "C:\\x", NotFiles),
      fails(PathsSlash, "C:\\x", NotFiles),
      fails(QrEncode, " \r\n\t", NoText),
      fails(QrEncode, "", NoText),
  });
}

TEST(TransformApply, InvalidUtf8ReadsAsReplacementCharacters) {
  expect_cases({
      {Upper, "a\xFF" "b", "A\xEF\xBF\xBD" "B"},
      {PlainText, "\xC3", "\xEF\xBF\xBD"},
      {LineEndingsLf, "a\xFF\r\n", "a\xEF\xBF\xBD\n"},
      {UnicodeEscape, "\xE2\x82", "\\ufffd"},
      {SnakeCase, "a\xFF" "b", "a_b"},
      {PathSwap, "C:\\\xFF", "/c/\xEF\xBF\xBD"},
      fails(Base64Decode, "VGVz\xFF" "dA==", InvalidBase64),
      {JsonMinify, "[ \"\xFF\" ]", "[\"\xEF\xBF\xBD\"]"},
      // The encoders and the digest take the bytes as they are.
      {HexEncode, "\xFF", "ff"},
      {Base64Encode, "\xFF", "/w=="},
      {Sha256, "\xFF", "a8100ae6aa1940d0b663bb31cd466142ebbdbd5187131b92d93818987832eb89"},
  });
}

TEST(TransformApply, EveryTextTransformAnswersTheEmptyText) {
  for (const CatalogueEntry& entry : transform_catalogue()) {
    TransformOutput out = transform_apply(entry.id, "");
    EXPECT_EQ(out.ok, !out.error) << transform_name(entry.id);
    if (!out.ok) {
      EXPECT_TRUE(out.text.empty()) << transform_name(entry.id);
    }
  }
}

}  // namespace apply_test
}  // namespace
}  // namespace qm
