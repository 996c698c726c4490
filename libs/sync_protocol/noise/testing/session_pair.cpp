#include "sync_protocol/noise/testing/session_pair.h"

#include <optional>
#include <string>
#include <utility>

#include "sync_protocol/noise/noise_primitives.h"

namespace qm::sync_protocol::testing {

SessionPair open_session_pair() {
  struct One : PairedDevices {
    std::optional<std::string> device_for_key(const StaticKey&) const override { return "a"; }
  } paired;
  StaticKey a{};
  StaticKey b{};
  a.fill(3);
  b.fill(4);
  Hello hello{10, 6, {"a", "A", DeviceKind::Computer, "Linux", "ep", {}, {}}};
  auto opened = open_session(a, *noise::x25519_public(b), hello);
  auto accepted = accept_session(b, opened->message, hello, paired, "a");
  auto finished = finish_session_open(std::move(opened->pending), accepted->reply);
  return {std::move(finished->session), std::move(accepted->session)};
}

}  // namespace qm::sync_protocol::testing
