#include "sync_protocol/noise/session_handshake.h"

#include <gtest/gtest.h>

#include <map>
#include <span>

#include "sync_protocol/noise/session_transport.h"
#include "sync_protocol/protocol_constants.h"

namespace qm::sync_protocol {
namespace {

StaticKey key_from(std::uint8_t seed) {
  StaticKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(seed * 7 + i);
  return key;
}

Hello hello_of(std::string id) {
  return {kProtocolVersion, kMinProtocolVersion, {id, id + " name", DeviceKind::Computer, "Linux", "ep-" + id, {}, {}}};
}

class Paired : public PairedDevices {
 public:
  std::optional<std::string> device_for_key(const StaticKey& key) const override {
    auto found = devices.find(key);
    if (found == devices.end()) return std::nullopt;
    return found->second;
  }
  std::map<StaticKey, std::string> devices;
};

struct Devices {
  StaticKey phone = key_from(1);   // the initiator
  StaticKey desk = key_from(2);    // the responder
  Paired desk_knows;
  Devices() { desk_knows.devices[*noise::x25519_public(phone)] = "phone"; }
  StaticKey desk_public() const { return *noise::x25519_public(desk); }
};

// Both sides end with each other's hello and keys, and their transport ciphers pair up.
TEST(SessionHandshake, PairedDevicesOpenASessionBothCanUse) {
  Devices d;
  auto opened = open_session(d.phone, d.desk_public(), hello_of("phone"));
  ASSERT_TRUE(opened);
  auto accepted = accept_session(d.desk, opened->message, hello_of("desk"), d.desk_knows, "phone");
  ASSERT_TRUE(accepted) << accepted.error().text();
  EXPECT_EQ(accepted->peer, hello_of("phone"));
  EXPECT_EQ(accepted->session.peer_key, *noise::x25519_public(d.phone));
  auto finished = finish_session_open(std::move(opened->pending), accepted->reply);
  ASSERT_TRUE(finished) << finished.error().text();
  EXPECT_EQ(finished->peer, hello_of("desk"));
  EXPECT_EQ(finished->session.peer_key, d.desk_public());
  EXPECT_TRUE(finished->session.pending.empty());
  EXPECT_FALSE(finished->session.broken);
  for (auto [from, to] : {std::pair{&finished->session, &accepted->session},
                          std::pair{&accepted->session, &finished->session}}) {
    auto frames = write_chunks(*from, R"({"type":"ping"})");
    ASSERT_TRUE(frames);
    auto read = read_chunk(*to, frames->front());
    ASSERT_TRUE(read);
    EXPECT_EQ(std::get<std::string>(*read), R"({"type":"ping"})");
  }
}

// The node hands over the public key it computed when its key was loaded: both sides' messages
// are byte for byte those of the handshake that computes it.
TEST(SessionHandshake, AHeldPublicKeyGivesTheSameHandshake) {
  Devices d;
  const noise::RandomSource fixed = [](std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(0x30 + i);
    return true;
  };
  const StaticKey phone_public = *noise::x25519_public(d.phone);
  const StaticKey desk_public = d.desk_public();
  auto computed = open_session(d.phone, desk_public, hello_of("phone"), fixed);
  auto held = open_session(LocalStatic{d.phone, phone_public}, desk_public, hello_of("phone"), fixed);
  ASSERT_TRUE(computed && held);
  EXPECT_EQ(held->message, computed->message);
  auto accepted_computed = accept_session(d.desk, computed->message, hello_of("desk"), d.desk_knows, "phone", fixed);
  auto accepted_held = accept_session(LocalStatic{d.desk, desk_public}, held->message, hello_of("desk"), d.desk_knows,
                                      "phone", fixed);
  ASSERT_TRUE(accepted_computed && accepted_held);
  EXPECT_EQ(accepted_held->reply, accepted_computed->reply);
  auto finished = finish_session_open(std::move(held->pending), accepted_held->reply);
  ASSERT_TRUE(finished) << finished.error().text();
  auto frames = write_chunks(finished->session, R"({"type":"ping"})");
  ASSERT_TRUE(frames);
  auto read = read_chunk(accepted_held->session, frames->front());
  ASSERT_TRUE(read);
  EXPECT_EQ(std::get<std::string>(*read), R"({"type":"ping"})");
}

TEST(SessionHandshake, TheResponderRefusesKeysItDidNotPairAsThisEndpointsDevice) {
  struct Row {
    std::string what;
    std::optional<std::string> desk_knows_phone_as;
    std::string expected_device;
  };
  const Row rows[] = {
      {"key not paired", std::nullopt, "phone"},
      {"paired as another device than the endpoint's", "tablet", "phone"},
      {"ids compared byte for byte", "Phone", "phone"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Devices d;
    d.desk_knows.devices.clear();
    if (row.desk_knows_phone_as) d.desk_knows.devices[*noise::x25519_public(d.phone)] = *row.desk_knows_phone_as;
    // The payload is no hello at all: the refusal comes before it is read.
    noise::HandshakeSetup setup{.pattern = noise::Pattern::IK, .initiator = true, .local_private = d.phone,
                                .remote_static = d.desk_public(), .prologue = as_bytes(kSessionPrologue)};
    auto raw = *noise::HandshakeState::create(std::move(setup));
    auto message = *raw.write_message(as_bytes("not a hello"));
    auto accepted = accept_session(d.desk, message, hello_of("desk"), d.desk_knows, row.expected_device);
    ASSERT_FALSE(accepted);
    EXPECT_EQ(accepted.error().text(), "the device is not paired with this one");
  }
}

TEST(SessionHandshake, AnInitiatorWithAnOutdatedResponderKeyBreaksAtTheResponder) {
  Devices d;
  auto opened = open_session(d.phone, *noise::x25519_public(key_from(9)), hello_of("phone"));
  ASSERT_TRUE(opened);
  auto accepted = accept_session(d.desk, opened->message, hello_of("desk"), d.desk_knows, "phone");
  ASSERT_FALSE(accepted);
  EXPECT_EQ(accepted.error().text(), "the session is broken");
}

TEST(SessionHandshake, UnreadableHellosAndBadRepliesFail) {
  Devices d;
  // The initiator's hello: written as a raw handshake payload that is not a hello.
  noise::HandshakeSetup setup{.pattern = noise::Pattern::IK, .initiator = true, .local_private = d.phone,
                              .remote_static = d.desk_public(), .prologue = as_bytes(kSessionPrologue)};
  auto raw = *noise::HandshakeState::create(std::move(setup));
  auto message = raw.write_message(as_bytes(R"({"protocol":10,"device":{}})"));
  auto accepted = accept_session(d.desk, *message, hello_of("desk"), d.desk_knows, "phone");
  EXPECT_EQ(accepted.error(), SessionError::unreadable());

  // A reply cut, or from another responder, breaks the initiator's open.
  auto opened = open_session(d.phone, d.desk_public(), hello_of("phone"));
  auto good = accept_session(d.desk, opened->message, hello_of("desk"), d.desk_knows, "phone");
  ASSERT_TRUE(good);
  Bytes cut(good->reply.begin(), good->reply.end() - 1);
  EXPECT_EQ(finish_session_open(std::move(opened->pending), cut).error(), SessionError::broken());

  // Our own hello that cannot be encoded.
  Hello bad = hello_of("phone");
  bad.device.os = "\xc3";
  EXPECT_EQ(open_session(d.phone, d.desk_public(), bad).error(), SessionError::unreadable());
}

TEST(SessionHandshake, AHelloTooLargeForOneHandshakeMessageIsRefusedWhenWritten) {
  Devices d;
  Hello big = hello_of("phone");
  big.device.name = std::string(65535, 'n');
  auto opened = open_session(d.phone, d.desk_public(), big);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind, SessionError::Kind::NoiseFailure);
  EXPECT_EQ(opened.error().text(), "noise: a message is over 65535 bytes");
}

TEST(SessionHandshake, MalformedFirstMessagesBreakTheResponder) {
  Devices d;
  for (std::size_t size : {0u, 31u, 65535u, 65536u}) {
    SCOPED_TRACE(size);
    auto accepted = accept_session(d.desk, Bytes(size, 0x11), hello_of("desk"), d.desk_knows, "phone");
    EXPECT_EQ(accepted.error(), SessionError::broken());
  }
  // An all-zero ephemeral key: X25519 gives all zeros, which is refused.
  auto opened = open_session(d.phone, d.desk_public(), hello_of("phone"));
  Bytes zeroed = opened->message;
  std::fill(zeroed.begin(), zeroed.begin() + 32, 0);
  EXPECT_EQ(accept_session(d.desk, zeroed, hello_of("desk"), d.desk_knows, "phone").error(), SessionError::broken());
}

// A captured first message replayed to a second accept gets an answer (IK's first message carries
// no freshness), but the session behind it shares no keys with the real initiator's.
TEST(SessionHandshake, AReplayedFirstMessageGivesASessionNobodyCanTalkTo) {
  Devices d;
  auto opened = open_session(d.phone, d.desk_public(), hello_of("phone"));
  auto first = accept_session(d.desk, opened->message, hello_of("desk"), d.desk_knows, "phone");
  auto replayed = accept_session(d.desk, opened->message, hello_of("desk"), d.desk_knows, "phone");
  ASSERT_TRUE(first && replayed);
  EXPECT_NE(first->reply, replayed->reply);
  auto phone = finish_session_open(std::move(opened->pending), first->reply);
  ASSERT_TRUE(phone);
  auto frames = write_chunks(replayed->session, "{}");
  auto read = read_chunk(phone->session, frames->front());
  EXPECT_EQ(read.error(), SessionError::broken());
}

TEST(ProtocolVersion, TheSessionRunsAtTheSmallerProtocolWithinBothMinimums) {
  struct Row {
    std::uint16_t protocol;
    std::uint16_t min_protocol;
    std::optional<std::uint16_t> agreed;
  };
  const Row rows[] = {{12, 8, 10}, {7, 0, 7}, {10, 10, 10}, {6, 6, 6},
                      {5, 0, std::nullopt}, {12, 11, std::nullopt}, {8, 9, std::nullopt}, {65535, 65535, std::nullopt}};
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.protocol << "/" << row.min_protocol);
    Hello peer = hello_of("p");
    peer.protocol = row.protocol;
    peer.min_protocol = row.min_protocol;
    EXPECT_EQ(agree_protocol_version(peer), row.agreed);
  }
  EXPECT_EQ(kNoSharedVersionText, "the devices share no protocol version");
}

}  // namespace
}  // namespace qm::sync_protocol
