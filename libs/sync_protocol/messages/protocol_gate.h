#pragma once

#include <cstdint>

#include "sync_protocol/messages/message.h"

namespace qm::sync {

// Whether this side sends `message` to a device that announced `protocol`: "masked",
// "historySnapshot" and "clipboardNow" from 8, "refused" from 9, "filter" from 10, everything else
// to every protocol.
bool may_send_to(std::uint32_t protocol, const Message& message);

// Whether this side takes `message` from a device that announced `protocol`: "catchUp" from 2,
// "fetch" from 3, "removeRequest" and "queueRequest" from 7, everything else from every protocol.
// This is the protocol's gate only: which kinds this side acts on at all is the handling's.
bool may_accept_from(std::uint32_t protocol, const Message& message);

}  // namespace qm::sync
