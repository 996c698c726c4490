#pragma once

// The real multicast DNS sockets: 224.0.0.251 and ff02::fb on port 5353, joined only on the
// interfaces of an allow-list. A packet that arrives on any other interface is dropped.

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "sync_lan/discovery/mdns_link.h"

namespace qm::sync_lan::discovery {

inline constexpr std::uint16_t kMdnsPort = 5353;

// One address of a network interface, with the interface's flags (IFF_UP, ...).
struct InterfaceAddress {
  std::string name;
  unsigned flags = 0;
  std::string ip;
};

// The interfaces discovery is allowed on: up, multicast-capable, not loopback, and holding an
// address of the local network (`is_local_address`), so that announcements never go out on a
// public or tunnel interface. In the order first seen, each once.
std::vector<std::string> mdns_interfaces_of(const std::vector<InterfaceAddress>& addresses);
// The same over this computer's interfaces now.
std::vector<std::string> local_network_interfaces();

class MulticastLink final : public MdnsLink {
 public:
  // Opens the sockets on the named interfaces ("lo", "eth0"); an error names what failed. An
  // interface without IPv6 is joined on IPv4 alone.
  static std::expected<std::unique_ptr<MulticastLink>, std::string> open(std::vector<std::string> interfaces);
  ~MulticastLink() override;

  void send(std::span<const std::uint8_t> packet) override;
  std::optional<MdnsPacket> receive(std::chrono::milliseconds wait) override;
  void wake() override;
  std::vector<std::string> local_addresses() const override;

 private:
  struct Interface {
    std::string name;
    unsigned index = 0;
  };
  MulticastLink() = default;
  int v4_ = -1;
  int v6_ = -1;
  int wake_ = -1;
  std::vector<Interface> interfaces_;
};

}  // namespace qm::sync_lan::discovery
