#include "sync_protocol/pairing/spake2.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "sync_protocol/noise/testing/line_peer.h"
#include "sync_protocol/protocol_constants.h"

namespace qm::sync_protocol {
namespace {

nlohmann::json spake2_vectors() {
  std::ifstream in(qm::testing::source_path("tests/vectors/spake2_vectors.json"));
  return nlohmann::json::parse(in);
}

Bytes hex_bytes(const nlohmann::json& value) { return *hex_decode(value.get<std::string>()); }

noise::RandomSource gives(Bytes entropy) {
  return [entropy](std::span<std::uint8_t> out) {
    if (out.size() != entropy.size()) return false;
    std::copy(entropy.begin(), entropy.end(), out.begin());
    return true;
  };
}

// The known answers python3-spake2 ships for its symmetric mode: "password", an empty identity,
// and the entropy its deterministic generator gives the sides seeded "1" and "2".
TEST(Spake2Vectors, TheSymmetricExchangeGivesThePackagesMessagesAndKey) {
  const auto v = spake2_vectors();
  const auto& s = v["symmetric"];
  auto one = Spake2::start(hex_bytes(s["password"]), hex_bytes(s["identity"]), gives(hex_bytes(s["entropy1"])));
  auto two = Spake2::start(hex_bytes(s["password"]), hex_bytes(s["identity"]), gives(hex_bytes(s["entropy2"])));
  ASSERT_TRUE(one && two);
  EXPECT_EQ(hex_lower(one->message()), s["message1"]);
  EXPECT_EQ(hex_lower(two->message()), s["message2"]);
  EXPECT_EQ(hex_lower(*one->finish(two->message())), s["key"]);
  EXPECT_EQ(hex_lower(*two->finish(one->message())), s["key"]);
}

TEST(Spake2Vectors, PasswordScalarsAndThePointSAreThePackages) {
  const auto v = spake2_vectors();
  for (const auto& row : v["passwordToScalar"]) {
    SCOPED_TRACE(row["password"].get<std::string>());
    EXPECT_EQ(hex_lower(*spake2_password_scalar(hex_bytes(row["password"]))), row["scalar"]);
  }
  EXPECT_EQ(hex_lower(kSpake2PointS), v["symmetricPointS"]);
}

// Our side and the package's, with our pairing label as identity, in both orders of finishing;
// a different password gives different keys.
TEST(Spake2Live, OurSideAndThePackagesAgreeOnTheKey) {
  for (const std::string their_password : {"code:123456", "code:123457"}) {
    SCOPED_TRACE(their_password);
    const std::string ours = "code:123456";
    qm::testing::LinePeer peer({qm::testing::kSystemPython, qm::testing::source_path("tests/vectors/spake2_peer.py"),
                                hex_lower(as_bytes(their_password)), hex_lower(as_bytes(kPairingLabel))});
    ASSERT_TRUE(peer.started());
    auto us = Spake2::start(as_bytes(ours), as_bytes(kPairingLabel), noise::system_random);
    ASSERT_TRUE(us);
    auto theirs = hex_decode(peer.ask("start"));
    ASSERT_TRUE(theirs);
    auto our_key = us->finish(*theirs);
    ASSERT_TRUE(our_key);
    const std::string their_key = peer.ask("finish " + hex_lower(us->message()));
    EXPECT_EQ(hex_lower(*our_key) == their_key, their_password == ours);
    EXPECT_EQ(their_key.size(), 64u);
  }
}

TEST(Spake2, MalformedPeerMessagesAreRefused) {
  auto us = *Spake2::start(as_bytes("code:1"), as_bytes(kPairingLabel), noise::system_random);
  auto other = *Spake2::start(as_bytes("code:1"), as_bytes(kPairingLabel), noise::system_random);
  const Bytes good = other.message();
  auto with_point = [](std::string_view hex) {
    Bytes m{0x53};
    auto point = *hex_decode(hex);
    m.insert(m.end(), point.begin(), point.end());
    return m;
  };
  struct Row {
    std::string what;
    Bytes message;
  };
  const Row rows[] = {
      {"32 bytes", Bytes(good.begin(), good.end() - 1)},
      {"34 bytes", [&] { Bytes m = good; m.push_back(0); return m; }()},
      {"prefix T", [&] { Bytes m = good; m[0] = 'T'; return m; }()},
      {"prefix A", [&] { Bytes m = good; m[0] = 'A'; return m; }()},
      {"the identity point", with_point("0100000000000000000000000000000000000000000000000000000000000000")},
      {"a point of order 8", with_point("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a")},
      {"off the curve", with_point("0200000000000000000000000000000000000000000000000000000000000000")},
      {"our own message", us.message()},
      {"empty", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(us.finish(row.message).error(), Spake2Failure::Unreadable);
  }
  EXPECT_TRUE(us.finish(good));
}

TEST(Spake2, NoRandomNumbersFailTheStart) {
  auto none = [](std::span<std::uint8_t>) { return false; };
  EXPECT_EQ(Spake2::start(as_bytes("code:1"), as_bytes(kPairingLabel), none).error(), Spake2Failure::NoRandom);
}

}  // namespace
}  // namespace qm::sync_protocol
