#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/crypto/content_cipher.h"
#include "core/store/clips/masked_by.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using spdlog::level::level_enum;

TEST(MaskedBy, WritesCompactJsonWithByFirst) {
  struct Case {
    MaskedBy reason;
    const char* json;
  } cases[] = {
      {{MaskedBy::MarkedPrivate{}}, R"({"by":"markedPrivate"})"},
      {{MaskedBy::Template{"creditCard"}}, R"({"by":"template","id":"creditCard"})"},
      {{MaskedBy::Rule{"say \"hi\""}}, R"({"by":"rule","note":"say \"hi\""})"},
      {{MaskedBy::Rule{""}}, R"({"by":"rule","note":""})"},
      {{MaskedBy::User{}}, R"({"by":"user"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(masked_by_serialize(c.reason), c.json);
    EXPECT_EQ(parse_masked_by(c.json).value(), c.reason) << c.json;
  }
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  masked_by_json(object, std::nullopt);
  EXPECT_EQ(object.dump(), R"({"maskedBy":null})");
  masked_by_json(object, MaskedBy{MaskedBy::User{}});
  EXPECT_EQ(object.dump(), R"({"maskedBy":{"by":"user"}})");
}

TEST(MaskedBy, ReadsTheTagWhereverItStands) {
  struct Case {
    const char* json;
    std::optional<MaskedBy> reason;  // none: not readable
  } cases[] = {
      {R"({"note":"x","by":"rule"})", MaskedBy{MaskedBy::Rule{"x"}}},
      {R"( {"by":"user","extra":1} )", MaskedBy{MaskedBy::User{}}},
      {R"({"by":"template","id":"iban","note":5})", MaskedBy{MaskedBy::Template{"iban"}}},
      {R"({"by":"rule"})", std::nullopt},
      {R"({"by":"template","id":1})", std::nullopt},
      {R"({"by":"template","id":"a","id":"b"})", std::nullopt},
      {R"({"by":"other"})", std::nullopt},
      {R"({"by":"user","by":"user"})", std::nullopt},
      {R"({"id":"x"})", std::nullopt},
      {R"(["user"])", std::nullopt},
      {R"({"by":"user"} {})", std::nullopt},
  };
  for (const auto& c : cases) {
    auto read = parse_masked_by(c.json);
    EXPECT_EQ(read.has_value(), c.reason.has_value()) << c.json;
    if (read && c.reason) {
      EXPECT_EQ(*read, *c.reason) << c.json;
    }
  }
  auto unknown = parse_masked_by(R"({"by":"other"})");
  EXPECT_NE(unknown.error().message.find("`markedPrivate`, `template`, `rule`, `user`"), std::string::npos)
      << unknown.error().message;
}

TEST(MaskedBy, ColumnRoundTripsAndBadValuesReadAsNoReasonWithOneWarning) {
  ContentCipher cipher(MasterKey::random());
  ContentCipher other(MasterKey::random());
  EXPECT_EQ(encode_masked_by(cipher, std::nullopt).value(), std::nullopt);
  auto sealed = encode_masked_by(cipher, MaskedBy{MaskedBy::Template{"t"}}).value();
  ASSERT_TRUE(sealed);
  EXPECT_EQ(cipher.decrypt_text(*sealed).value(), R"({"by":"template","id":"t"})");
  EXPECT_EQ(decode_masked_by("c1", cipher, ByteView(*sealed)), MaskedBy{MaskedBy::Template{"t"}});
  EXPECT_EQ(decode_masked_by("c1", cipher, std::nullopt), std::nullopt);

  testing::LogCapture log;
  auto foreign = other.encrypt_text(R"({"by":"user"})").value();
  EXPECT_EQ(decode_masked_by("c2", cipher, ByteView(foreign)), std::nullopt);
  EXPECT_TRUE(
      log.has(level_enum::warn, "clip c2: cannot decrypt what masked it (crypto: authentication failed); left out"));
  auto odd = cipher.encrypt_text(R"({"by":"other"})").value();
  EXPECT_EQ(decode_masked_by("c3", cipher, ByteView(odd)), std::nullopt);
  EXPECT_TRUE(log.contains("clip c3: what masked it is not readable (unknown variant `other`"));
  EXPECT_EQ(log.lines().size(), 2u);
}

}  // namespace
}  // namespace qm
