#pragma once

#include <optional>
#include <string>
#include <variant>

#include "base/bytes.h"
#include "sync_protocol/noise/device_hello.h"
#include "sync_protocol/noise/handshake_state.h"
#include "sync_protocol/noise/noise_primitives.h"
#include "sync_protocol/pairing/pairing_code.h"
#include "sync_protocol/pairing/pairing_error.h"
#include "sync_protocol/pairing/spake2.h"

namespace qm::sync_protocol {

// The secret a pairing runs on: a short code the user types, or a link's code. The two forms
// never match each other, even for the same characters.
struct PairingSecret {
  struct Code {
    std::string text;
  };
  struct Link {
    PairingCode code;
  };
  std::variant<Code, Link> form;
};

// One pairing in progress, owned by the task that runs it. The joiner starts it with
// start_joining, the offerer with start_offering; pairing_step moves it on, one received message
// at a time.
struct PairingState {
  // The joiner has sent its SPAKE2 message and waits for the offerer's.
  struct Spake {
    Spake2 spake;
  };
  // The offerer waits for the joiner's SPAKE2 message.
  struct AwaitingJoiner {};
  // The Noise handshake: the joiner initiates, the offerer responds.
  struct Noise {
    noise::HandshakeState handshake;
  };
  // Finished, failed, or taken by a step in progress.
  struct Ended {};

  DeviceInfo own;
  PairingSecret secret;
  noise::Key private_key{};
  std::variant<Spake, AwaitingJoiner, Noise, Ended> stage = Ended{};
  noise::RandomSource random = noise::system_random;

  PairingState() = default;
  ~PairingState();
  PairingState(PairingState&&) noexcept = default;
  PairingState& operator=(PairingState&&) noexcept = default;
};

struct PairingStep {
  // Bytes to send; the pairing goes on.
  struct Send {
    Bytes message;
  };
  // The joiner's end: the last message to send, and the offerer.
  struct FinishedWithReply {
    Bytes message;
    DeviceInfo peer;
    noise::Key peer_key{};
  };
  // The offerer's end: the joiner; nothing left to send.
  struct Finished {
    DeviceInfo peer;
    noise::Key peer_key{};
  };
  struct Failed {
    PairingError error;
  };
  std::variant<Send, FinishedWithReply, Finished, Failed> outcome;
};

struct JoiningStart {
  PairingState state;
  Bytes message;  // the joiner's SPAKE2 message, sent first
};

// The SPAKE2 password of a secret: "code:" and the text, or "link:" and the 16 raw bytes.
Bytes pairing_password(const PairingSecret& secret);

std::expected<JoiningStart, PairingError> start_joining(PairingSecret secret, const noise::Key& private_key,
                                                        DeviceInfo own,
                                                        noise::RandomSource random = noise::system_random);
// The offerer's state for a joiner that announced this form of the offer's secret.
PairingState start_offering(PairingSecret secret, const noise::Key& private_key, DeviceInfo own,
                            noise::RandomSource random = noise::system_random);
// One received message. Every failure, and every message after the end, leaves the state ended.
PairingStep pairing_step(PairingState& state, ByteView message);

}  // namespace qm::sync_protocol
