#include "sync_protocol/noise/handshake_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/bytes.h"
#include "sync_protocol/noise/testing/line_peer.h"
#include "sync_protocol/protocol_constants.h"

namespace qm::noise {
namespace {

Bytes unhex(const nlohmann::json& value) { return *hex_decode(value.get<std::string>()); }

Key key_of(const nlohmann::json& value) {
  Key key{};
  auto bytes = unhex(value);
  std::copy_n(bytes.begin(), key.size(), key.begin());
  return key;
}

RandomSource fixed(const Key& key) {
  return [key](std::span<std::uint8_t> out) {
    std::copy_n(key.begin(), out.size(), out.begin());
    return true;
  };
}

nlohmann::json vectors() {
  std::ifstream in(qm::testing::source_path("tests/vectors/noise_vectors.json"));
  return nlohmann::json::parse(in)["vectors"];
}

struct Pair {
  HandshakeState initiator;
  HandshakeState responder;
};

Pair sides(Pattern pattern, const Key& initiator_static, const Key& responder_static, ByteView prologue,
           std::optional<Key> psk, RandomSource initiator_random = system_random,
           RandomSource responder_random = system_random) {
  HandshakeSetup i{.pattern = pattern, .initiator = true, .local_private = initiator_static, .prologue = prologue,
                   .psk = psk, .random = std::move(initiator_random)};
  if (pattern == Pattern::IK) i.remote_static = *x25519_public(responder_static);
  HandshakeSetup r{.pattern = pattern, .initiator = false, .local_private = responder_static, .prologue = prologue,
                   .psk = psk, .random = std::move(responder_random)};
  return {*HandshakeState::create(std::move(i)), *HandshakeState::create(std::move(r))};
}

// The handshakes and transport messages of an independent implementation, replayed with its
// keys: every message byte, the handshake hash and both transport keys must agree.
TEST(NoiseVectors, EachPatternMatchesTheIndependentImplementation) {
  for (const auto& v : vectors()) {
    SCOPED_TRACE(v["protocol"].get<std::string>());
    const Pattern pattern = v["protocol"] == "Noise_IK_25519_ChaChaPoly_BLAKE2s" ? Pattern::IK : Pattern::XXpsk0;
    std::optional<Key> psk;
    if (v.contains("psk")) psk = key_of(v["psk"]);
    const Bytes prologue = unhex(v["prologue"]);
    auto [initiator, responder] =
        sides(pattern, key_of(v["initiatorStatic"]), key_of(v["responderStatic"]), prologue, psk,
              fixed(key_of(v["initiatorEphemeral"])), fixed(key_of(v["responderEphemeral"])));
    for (std::size_t i = 0; i < v["messages"].size(); ++i) {
      auto& writer = i % 2 == 0 ? initiator : responder;
      auto& reader = i % 2 == 0 ? responder : initiator;
      const auto& m = v["messages"][i];
      auto message = writer.write_message(unhex(m["payload"]));
      ASSERT_TRUE(message) << describe(message.error());
      EXPECT_EQ(hex_lower(*message), m["message"]) << "message " << i + 1;
      auto payload = reader.read_message(*message);
      ASSERT_TRUE(payload) << describe(payload.error());
      EXPECT_EQ(hex_lower(*payload), m["payload"]);
    }
    EXPECT_EQ(hex_lower(initiator.handshake_hash()), v["handshakeHash"]);
    EXPECT_EQ(hex_lower(responder.handshake_hash()), v["handshakeHash"]);
    EXPECT_EQ(hex_lower(*initiator.remote_static()), v["responderStaticPublic"]);
    EXPECT_EQ(hex_lower(*responder.remote_static()), v["initiatorStaticPublic"]);
    auto [i_send, i_receive] = *initiator.split();
    auto [r_receive, r_send] = *responder.split();
    CipherState by_key[2];
    ASSERT_TRUE(by_key[0].initialize_key(key_of(v["initiatorSendKey"])));
    ASSERT_TRUE(by_key[1].initialize_key(key_of(v["responderSendKey"])));
    for (const auto& t : v["transport"]) {
      const bool from_initiator = t["from"] == "initiator";
      CipherState& send = from_initiator ? i_send : r_send;
      CipherState& receive = from_initiator ? r_receive : i_receive;
      const Bytes plaintext = unhex(t["plaintext"]);
      Bytes ciphertext(plaintext.size() + kTagBytes);
      Bytes again(ciphertext.size());
      ASSERT_TRUE(send.encrypt_with_ad({}, plaintext, ciphertext.data()));
      ASSERT_TRUE(by_key[from_initiator ? 0 : 1].encrypt_with_ad({}, plaintext, again.data()));
      EXPECT_EQ(hex_lower(ciphertext), t["ciphertext"]);
      EXPECT_EQ(again, ciphertext);
      Bytes back(plaintext.size());
      ASSERT_TRUE(receive.decrypt_with_ad({}, ciphertext, back.data()));
      EXPECT_EQ(back, plaintext);
    }
  }
}

Key numbered_key(std::uint8_t first) {
  Key key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(first + 3 * i);
  return key;
}

// Our side against the independent implementation with fresh random ephemeral keys, both
// patterns, our side as initiator and as responder, then transport both ways.
TEST(NoiseLive, OurSideAndTheIndependentOneCompleteEachPatternInEitherRole) {
  struct Row {
    Pattern pattern;
    bool we_initiate;
  };
  for (const Row& row : {Row{Pattern::IK, true}, Row{Pattern::IK, false}, Row{Pattern::XXpsk0, true},
                         Row{Pattern::XXpsk0, false}}) {
    SCOPED_TRACE(::testing::Message() << (row.pattern == Pattern::IK ? "IK" : "XXpsk0") << " we initiate "
                                      << row.we_initiate);
    const Key ours = numbered_key(7);
    const Key theirs = numbered_key(99);
    const Key psk = numbered_key(200);
    const bool ik = row.pattern == Pattern::IK;
    const std::string_view prologue = ik ? sync_protocol::kSessionPrologue : sync_protocol::kPairingLabel;
    std::string remote = "-";
    if (ik && !row.we_initiate) remote = hex_lower(*x25519_public(ours));
    qm::testing::LinePeer peer({qm::testing::kSystemPython, qm::testing::source_path("tests/vectors/noise_peer.py"),
                                ik ? "IK" : "XXpsk0", row.we_initiate ? "responder" : "initiator", hex_lower(theirs),
                                remote, ik ? "-" : hex_lower(psk), hex_lower(as_bytes(prologue))});
    ASSERT_TRUE(peer.started());
    HandshakeSetup setup{.pattern = row.pattern, .initiator = row.we_initiate, .local_private = ours,
                         .prologue = as_bytes(prologue)};
    if (ik && row.we_initiate) setup.remote_static = *x25519_public(theirs);
    if (!ik) setup.psk = psk;
    auto us = *HandshakeState::create(std::move(setup));
    const std::size_t count = ik ? 2 : 3;
    for (std::size_t i = 0; i < count; ++i) {
      const bool ours_to_write = (i % 2 == 0) == row.we_initiate;
      const std::string payload = hex_lower(as_bytes("payload " + std::to_string(i)));
      if (ours_to_write) {
        auto message = us.write_message(*hex_decode(payload));
        ASSERT_TRUE(message);
        EXPECT_EQ(peer.ask("read " + hex_lower(*message)), payload);
      } else {
        auto message = hex_decode(peer.ask("write " + payload));
        ASSERT_TRUE(message);
        auto read = us.read_message(*message);
        ASSERT_TRUE(read) << describe(read.error());
        EXPECT_EQ(hex_lower(*read), payload);
      }
    }
    EXPECT_EQ(peer.ask("hash"), hex_lower(us.handshake_hash()));
    EXPECT_EQ(hex_lower(*us.remote_static()), hex_lower(*x25519_public(theirs)));
    EXPECT_EQ(peer.ask("rs"), hex_lower(*x25519_public(ours)));
    auto ciphers = *us.split();
    CipherState& send = row.we_initiate ? ciphers.first : ciphers.second;
    CipherState& receive = row.we_initiate ? ciphers.second : ciphers.first;
    const Bytes text = to_bytes("over the transport");
    Bytes sealed(text.size() + kTagBytes);
    ASSERT_TRUE(send.encrypt_with_ad({}, text, sealed.data()));
    EXPECT_EQ(peer.ask("decrypt " + hex_lower(sealed)), hex_lower(text));
    auto back = hex_decode(peer.ask("encrypt " + hex_lower(text)));
    ASSERT_TRUE(back);
    Bytes opened(text.size());
    ASSERT_TRUE(receive.decrypt_with_ad({}, *back, opened.data()));
    EXPECT_EQ(opened, text);
  }
}

// A responder's read of malformed first messages: each is refused, none crashes.
TEST(NoiseHandshake, MalformedMessagesAreRefused) {
  const Key initiator_key = numbered_key(1);
  const Key responder_key = numbered_key(2);
  auto good = sides(Pattern::IK, initiator_key, responder_key, as_bytes("p"), std::nullopt);
  Bytes message = *good.initiator.write_message(as_bytes("hello"));
  // X25519's small-order points (the zero point, the point of order 1 and one of order 8):
  // with them as the ephemeral key the shared secret is all zeros.
  const Bytes small_order[] = {
      Bytes(32, 0),
      [] { Bytes b(32, 0); b[0] = 1; return b; }(),
      *hex_decode("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"),
  };
  struct Row {
    std::string what;
    Bytes message;
    NoiseError error;
  };
  std::vector<Row> rows = {
      {"empty", {}, NoiseError::MessageTooShort},
      {"31 bytes", Bytes(message.begin(), message.begin() + 31), NoiseError::MessageTooShort},
      {"65536 bytes", Bytes(65536, 7), NoiseError::MessageTooLong},
      {"65535 bytes of noise", Bytes(65535, 7), NoiseError::Decrypt},
      {"tag cut", Bytes(message.begin(), message.end() - 1), NoiseError::Decrypt},
  };
  for (const auto& point : small_order) {
    Bytes m = message;
    std::copy(point.begin(), point.end(), m.begin());
    rows.push_back({"small-order ephemeral " + hex_lower(point).substr(0, 4), m, NoiseError::WeakKey});
  }
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto fresh = sides(Pattern::IK, initiator_key, responder_key, as_bytes("p"), std::nullopt);
    auto read = fresh.responder.read_message(row.message);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), row.error);
    // A failed handshake stays failed.
    EXPECT_EQ(fresh.responder.write_message({}).error(), NoiseError::WrongTurn);
  }
  EXPECT_TRUE(good.responder.read_message(message));
}

TEST(NoiseHandshake, MessagesOutOfTurnAndEarlySplitAreRefused) {
  auto pair = sides(Pattern::XXpsk0, numbered_key(1), numbered_key(2), as_bytes("p"), numbered_key(3));
  EXPECT_EQ(pair.responder.write_message({}).error(), NoiseError::WrongTurn);
  EXPECT_EQ(pair.initiator.read_message(Bytes(48, 0)).error(), NoiseError::WrongTurn);
  EXPECT_EQ(pair.initiator.split().error(), NoiseError::NotFinished);
  auto first = pair.initiator.write_message({});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 48u);  // psk, e with an empty payload: the key and a tag
  HandshakeSetup no_psk{.pattern = Pattern::XXpsk0, .initiator = true, .local_private = numbered_key(1)};
  EXPECT_EQ(HandshakeState::create(std::move(no_psk)).error(), NoiseError::MissingKey);
  HandshakeSetup no_rs{.pattern = Pattern::IK, .initiator = true, .local_private = numbered_key(1)};
  EXPECT_EQ(HandshakeState::create(std::move(no_rs)).error(), NoiseError::MissingKey);
}

TEST(NoiseHandshake, APayloadTooLargeForOneMessageIsRefusedWhenWritten) {
  auto pair = sides(Pattern::IK, numbered_key(1), numbered_key(2), as_bytes("p"), std::nullopt);
  // IK's first message: 32 (e) + 48 (s and its tag) + payload + 16.
  auto fits = sides(Pattern::IK, numbered_key(1), numbered_key(2), as_bytes("p"), std::nullopt);
  EXPECT_EQ(fits.initiator.write_message(Bytes(65535 - 96, 1))->size(), 65535u);
  EXPECT_EQ(pair.initiator.write_message(Bytes(65535 - 95, 1)).error(), NoiseError::MessageTooLong);
}

TEST(NoiseCipher, TheLastNonceIsNeverUsedAndAFailedDecryptionKeepsTheNonce) {
  CipherState send;
  CipherState receive;
  ASSERT_TRUE(send.initialize_key(numbered_key(5)));
  ASSERT_TRUE(receive.initialize_key(numbered_key(5)));
  Bytes out(16 + 3);
  send.set_nonce(CipherState::kLastNonce - 1);
  EXPECT_TRUE(send.encrypt_with_ad({}, as_bytes("abc"), out.data()));
  EXPECT_EQ(send.encrypt_with_ad({}, as_bytes("abc"), out.data()).error(), NoiseError::NonceExhausted);
  Bytes back(3);
  EXPECT_EQ(receive.decrypt_with_ad({}, out, back.data()).error(), NoiseError::Decrypt);
  EXPECT_EQ(receive.nonce(), 0u);
  receive.set_nonce(CipherState::kLastNonce - 1);
  EXPECT_TRUE(receive.decrypt_with_ad({}, out, back.data()));
  EXPECT_EQ(as_text(back), "abc");
  EXPECT_EQ(receive.decrypt_with_ad({}, out, back.data()).error(), NoiseError::NonceExhausted);
}

}  // namespace
}  // namespace qm::noise
