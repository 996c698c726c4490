#include "app/sync/run_pairing.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "app/sync/keep_paired_device.h"
#include "app/sync/sync_view.h"
#include "runtime/task.h"
#include "sync_lan/node/node_dial.h"
#include "sync_lan/node/pairing_join.h"

namespace qm::app {

namespace {

using sync_lan::NodeError;

constexpr std::size_t kCodeLength = 6;

// Marks the code tried unless it was, and chooses the device among those showing a code; both
// under the lock of the tried codes, so two joins with one code cannot both pass.
std::expected<std::string, std::string> claim_code(SyncLan& lan, const std::string& code,
                                                   const std::vector<DiscoveredDevice>& showing,
                                                   const std::optional<std::string>& device) {
  std::lock_guard lock(lan.tried_codes_lock);
  if (lan.tried_pairing_codes.contains(code)) return std::unexpected(std::string("codeUsed"));
  // The list holds one entry per endpoint id, none of them empty.
  std::string chosen;
  if (device) {
    const bool shown = std::ranges::any_of(showing, [&](const DiscoveredDevice& d) { return d.endpoint_id == *device; });
    if (!shown) return std::unexpected(std::string("codeNoDevice"));
    chosen = *device;
  } else if (showing.empty()) {
    return std::unexpected(std::string("codeNoDevice"));
  } else if (showing.size() > 1) {
    return std::unexpected(std::string("chooseDevice"));
  } else {
    chosen = showing.front().endpoint_id;
  }
  lan.tried_pairing_codes.insert(code);
  return chosen;
}

std::vector<sync_lan::SocketAddress> collect_device_addresses(const std::vector<DiscoveredDevice>& showing,
                                                              const std::string& endpoint_id) {
  std::vector<sync_lan::SocketAddress> out;
  for (const DiscoveredDevice& d : showing)
    if (d.endpoint_id == endpoint_id) out.insert(out.end(), d.addresses.begin(), d.addresses.end());
  return out;
}

}  // namespace

std::optional<std::string> clean_pairing_code(std::string_view typed) {
  std::string code;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(typed.data());
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(typed.size(), INT32_MAX));
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && u_isUWhiteSpace(c)) continue;
    // Full-width and other digits are not the code's; a bad sequence is no digit either.
    if (c < '0' || c > '9' || code.size() == kCodeLength) return std::nullopt;
    code.push_back(static_cast<char>(c));
  }
  if (code.size() != kCodeLength) return std::nullopt;
  return code;
}

runtime::Task<std::expected<void, std::string>> run_pairing(std::shared_ptr<SyncLan> lan,
                                                            std::shared_ptr<const SyncServiceParts> parts,
                                                            std::string typed, std::optional<std::string> device) {
  const std::optional<std::string> code = clean_pairing_code(typed);
  if (!code) co_return std::unexpected(std::string("codeInvalid"));
  if (!parts) co_return std::unexpected(std::string("sync is not running"));
  // Held between waits only: pausing meanwhile releases the node and ends the join.
  std::weak_ptr<sync_lan::SyncNode> node;
  {
    std::lock_guard lock(lan->running_lock);
    if (!lan->running) co_return std::unexpected(std::string("sync is not running"));
    node = lan->running->node.node();
  }
  const std::vector<DiscoveredDevice> showing = list_devices_showing_code(*lan);
  auto chosen = claim_code(*lan, *code, showing, device);
  if (!chosen) co_return std::unexpected(std::move(chosen.error()));
  std::vector<sync_lan::SocketAddress> addresses = collect_device_addresses(showing, *chosen);

  sync_lan::JoinTarget target{*chosen, addresses, std::nullopt};
  sync_protocol::PairingSecret secret{sync_protocol::PairingSecret::Code{*code}};
  auto joining = sync_lan::join_pairing(node.lock(), std::move(target), std::move(secret));
  auto joined = co_await std::move(joining);
  if (!joined) {
    if (!joined.error().connected || joined.error().error.kind == NodeError::Kind::Busy) {
      std::lock_guard lock(lan->tried_codes_lock);
      lan->tried_pairing_codes.erase(*code);
      co_return std::unexpected(std::string("deviceUnreachable"));
    }
    co_return std::unexpected(std::string("codeNotAccepted"));
  }
  if (auto kept = keep_paired_device(*parts, *lan, *joined); !kept) co_return std::unexpected(std::move(kept.error()));

  auto connecting = sync_lan::connect_paired_device(node.lock(), joined->info.id, std::move(addresses));
  if (auto session = co_await std::move(connecting); !session.outcome)
    sync_lan_log().debug("sync: the new device is not reachable yet");
  co_return std::expected<void, std::string>{};
}

}  // namespace qm::app
