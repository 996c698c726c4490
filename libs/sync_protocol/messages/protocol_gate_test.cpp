#include "sync_protocol/messages/protocol_gate.h"

#include <gtest/gtest.h>

namespace qm::sync {
namespace {

// The protocol table row by row: the lowest protocol of a device that this side sends each kind
// to, and takes each kind from.
TEST(SyncProtocolGate, EveryKindAgainstProtocols0To10) {
  struct Case {
    Message message;
    std::uint32_t lowest_to_send;
    std::uint32_t lowest_to_accept;
  } cases[] = {
      {Clip{}, 0, 0},          {CatchUp{}, 0, 2},       {Filter{}, 10, 0},       {Saved{}, 0, 0},
      {Unsaved{}, 0, 0},       {SavedSnapshot{}, 0, 0}, {PinRequest{}, 0, 0},    {SaveRequest{}, 0, 0},
      {ClipRemoved{}, 0, 0},   {Ack{}, 0, 0},           {Refused{}, 9, 0},       {Fetch{}, 0, 3},
      {Part{}, 0, 0},          {FetchFailed{}, 0, 0},   {CancelFetch{}, 0, 0},   {RemoveRequest{}, 0, 7},
      {QueueRequest{}, 0, 7},  {Masked{}, 8, 0},        {HistorySnapshot{}, 8, 0}, {ClipboardNow{}, 8, 0},
      {Bye{}, 0, 0},
  };
  ASSERT_EQ(std::size(cases), std::variant_size_v<Message>);
  for (const auto& c : cases) {
    for (std::uint32_t protocol = 0; protocol <= 10; ++protocol) {
      EXPECT_EQ(may_send_to(protocol, c.message), protocol >= c.lowest_to_send)
          << message_tag(c.message) << " to protocol " << protocol;
      EXPECT_EQ(may_accept_from(protocol, c.message), protocol >= c.lowest_to_accept)
          << message_tag(c.message) << " from protocol " << protocol;
    }
  }
}

}  // namespace
}  // namespace qm::sync
