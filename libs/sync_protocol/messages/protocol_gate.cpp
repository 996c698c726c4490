#include "sync_protocol/messages/protocol_gate.h"

namespace qm::sync {

namespace {

// The lowest protocol of each gated kind, one table per direction; the rest is not gated.
std::uint32_t lowest_to_send(const Message& message) {
  if (std::holds_alternative<Masked>(message) || std::holds_alternative<HistorySnapshot>(message) ||
      std::holds_alternative<ClipboardNow>(message))
    return 8;
  if (std::holds_alternative<Refused>(message)) return 9;
  if (std::holds_alternative<Filter>(message)) return 10;
  return 0;
}

std::uint32_t lowest_to_accept(const Message& message) {
  if (std::holds_alternative<CatchUp>(message)) return 2;
  if (std::holds_alternative<Fetch>(message)) return 3;
  if (std::holds_alternative<RemoveRequest>(message) || std::holds_alternative<QueueRequest>(message)) return 7;
  return 0;
}

}  // namespace

bool may_send_to(std::uint32_t protocol, const Message& message) { return protocol >= lowest_to_send(message); }

bool may_accept_from(std::uint32_t protocol, const Message& message) {
  return protocol >= lowest_to_accept(message);
}

}  // namespace qm::sync
