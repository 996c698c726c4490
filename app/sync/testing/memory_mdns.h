#pragma once

// The mDNS links of a sync start under test: each responder joins an in-memory network as a
// host of `ip`, so no packet goes to a real interface.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "sync_lan/discovery/mdns_link.h"

namespace qm::app::testing {

inline std::function<std::expected<std::unique_ptr<sync_lan::discovery::MdnsLink>, std::string>()> memory_mdns(
    std::shared_ptr<sync_lan::discovery::MemoryLan> lan, std::string ip) {
  return [lan = std::move(lan), ip = std::move(ip)]() -> std::expected<std::unique_ptr<sync_lan::discovery::MdnsLink>, std::string> {
    return lan->join({ip});
  };
}

}  // namespace qm::app::testing
