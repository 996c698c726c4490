#pragma once

// The node's view of the pairing this computer offers: the secrets a device that dials it may
// use, and where the offer's end goes. Closed while nothing is offered.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "runtime/channels_fwd.h"
#include "sync_lan/node_error.h"
#include "sync_protocol/noise/device_hello.h"
#include "sync_protocol/noise/noise_primitives.h"
#include "sync_protocol/pairing/pairing_code.h"

namespace qm::sync_lan {

// A finished pairing's other device: what it said about itself and the static key it proved.
struct PairedDevice {
  sync_protocol::DeviceInfo info;
  noise::Key public_key{};
  bool operator==(const PairedDevice&) const = default;
};

using PairingOutcome = std::expected<PairedDevice, NodeError>;

struct PairingSlot {
  struct Open {
    Open();
    ~Open();
    Open(Open&&) noexcept;
    Open& operator=(Open&&) noexcept;

    // The six-digit code a typed-code attempt must match; taken out while an attempt runs.
    std::optional<std::string> shown_code;
    // The secret of the link or QR code; taken out while an attempt runs.
    std::optional<sync_protocol::PairingCode> link_code;
    // Publish each new value of the two secrets to the offer's tasks (null: nobody follows).
    std::unique_ptr<runtime::WatchSender<std::optional<std::string>>> shown_code_channel;
    std::unique_ptr<runtime::WatchSender<std::optional<sync_protocol::PairingCode>>> link_code_channel;
    // The offer's number: an attempt begun under another offer changes nothing when it ends.
    std::uint64_t generation = 0;
    std::unique_ptr<runtime::OneshotSender<PairingOutcome>> outcome_sender;
    // Where the offer answers whether it kept the device of a successful attempt. The responder
    // closes the connection only after that answer, 0 when kept and 5 "failed" when not, so that
    // both devices agree. None: the pairing stands as soon as the exchange ended.
    std::unique_ptr<runtime::OneshotReceiver<bool>> kept_receiver;
    bool shown_code_withdrawn = false;
    std::uint8_t failed_code_attempts = 0;
    std::uint8_t failed_link_attempts = 0;
  };

  std::optional<Open> open;  // none: Closed
};

}  // namespace qm::sync_lan
