#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "sync_protocol/noise/cipher_state.h"
#include "sync_protocol/noise/device_hello.h"
#include "sync_protocol/noise/handshake_state.h"
#include "sync_protocol/noise/session_error.h"

namespace qm::sync_protocol {

using StaticKey = noise::Key;

// An open session between two paired devices, owned by one caller: moved, never copied.
struct Session {
  // The JSON of a message whose chunks have not all arrived yet.
  std::string pending;
  // The room of a large message's text handed back once it was read (see return_message_text).
  std::string spare;
  // The text of the message being written, its room kept while it stays part-sized (see
  // kKeptTextBytes), so that a file's parts are not each written into fresh pages.
  std::string sending;
  noise::CipherState send;
  noise::CipherState receive;
  StaticKey peer_key{};
  // Set by the first failure of the transport; never cleared.
  bool broken = false;
};

// The initiator's handshake between its first message and the responder's reply.
struct PendingSession {
  noise::HandshakeState handshake;
};

// The application's view of the paired devices: the id of the device paired with this static
// key, or none.
class PairedDevices {
 public:
  virtual ~PairedDevices() = default;
  virtual std::optional<std::string> device_for_key(const StaticKey& key) const = 0;
};

struct OpenedSession {
  PendingSession pending;
  Bytes message;
};
struct FinishedSession {
  Session session;
  Hello peer;
};
struct AcceptedSession {
  Session session;
  Bytes reply;
  Hello peer;
};

// This device's static key pair as the node holds it: the public key computed from the private
// one when the key was loaded, so that a handshake need not compute it again.
struct LocalStatic {
  const StaticKey& private_key;
  const StaticKey& public_key;
};

// The initiator's first message (IK: e, es, s, ss) with our hello, for the peer key remembered at
// pairing. `random` is the source of the ephemeral key.
std::expected<OpenedSession, SessionError> open_session(const StaticKey& local_private, const StaticKey& peer_public,
                                                        const Hello& hello,
                                                        noise::RandomSource random = noise::system_random);
std::expected<OpenedSession, SessionError> open_session(LocalStatic local, const StaticKey& peer_public,
                                                        const Hello& hello,
                                                        noise::RandomSource random = noise::system_random);
// The responder's reply read: the session and the peer's hello.
std::expected<FinishedSession, SessionError> finish_session_open(PendingSession pending, ByteView reply);
// The responder's side: reads the first message, checks that its key belongs to the paired
// device `expected_device_id` (before the peer's hello is read), and answers with our hello.
std::expected<AcceptedSession, SessionError> accept_session(const StaticKey& local_private, ByteView first_message,
                                                            const Hello& hello, const PairedDevices& paired,
                                                            std::string_view expected_device_id,
                                                            noise::RandomSource random = noise::system_random);
std::expected<AcceptedSession, SessionError> accept_session(LocalStatic local, ByteView first_message,
                                                            const Hello& hello, const PairedDevices& paired,
                                                            std::string_view expected_device_id,
                                                            noise::RandomSource random = noise::system_random);

// The version a session runs at with this peer: the smaller of the two sides' `protocol`, when it
// is not below either side's minimum; none when the devices share no version.
std::optional<std::uint16_t> agree_protocol_version(const Hello& peer);
// The node's failure when agree_protocol_version gives none.
inline constexpr std::string_view kNoSharedVersionText = "the devices share no protocol version";

}  // namespace qm::sync_protocol
