#include "bench/sync_bench_desk.h"

#include <expected>
#include <utility>

#include "runtime/bounded_channel.h"
#include "runtime/task.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_protocol/noise/noise_primitives.h"

namespace qm::bench {

SyncKey key_of(std::uint8_t seed) {
  SyncKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(seed + i);
  return key;
}

Computer::Computer(runtime::Runtime& rt, sync_lan::SimulatedNetwork& net, const std::string& id,
                   const std::string& ip, std::uint8_t seed) {
  app::NodeConfig config;
  config.device_id = id;
  config.name = id + " name";
  config.private_key = key_of(seed);
  config.public_key = *noise::x25519_public(config.private_key);
  config.endpoint_secret = key_of(static_cast<std::uint8_t>(seed + 100));
  config.directory = std::make_shared<app::PairedDirectory>(paired);
  auto out = std::make_shared<std::optional<std::expected<app::StartedNode, sync_lan::NodeError>>>();
  auto run = [](runtime::Runtime& rt, sync_lan::P2pTransport& transport, app::NodeConfig config,
                decltype(out) out) -> runtime::Task<void> {
    out->emplace(co_await app::start_node(rt, transport, std::move(config)));
  };
  runtime::spawn(rt, run(rt, net.host(ip), std::move(config), out));
  for (int i = 0; i < 100 && !*out; ++i) rt.advance(std::chrono::milliseconds(10));
  if (*out && **out) started.emplace(std::move(***out));
}

std::string Computer::endpoint_id() const { return sync_lan::node_endpoint_id(*node()); }

void Computer::offer(std::string code) {
  sync_lan::PairingSlot::Open open;
  open.shown_code = std::move(code);
  open.generation = node()->offer_counter++;
  std::lock_guard lock(node()->pairing_lock);
  node()->pairing_slot.open = std::move(open);
}

std::shared_ptr<app::SyncServiceParts> desk_parts(runtime::Runtime& rt, sync_lan::SimulatedNetwork& net,
                                                  const std::string& ip, std::shared_ptr<ClipDatabase> store,
                                                  std::function<AppSettings()> settings, app::Shell& shell,
                                                  std::string relay,
                                                  std::shared_ptr<sync_lan::discovery::MemoryLan> mdns) {
  auto parts = std::make_shared<app::SyncServiceParts>();
  parts->runtime = &rt;
  parts->transport = &net.host(ip);
  parts->store = std::move(store);
  parts->settings = std::move(settings);
  parts->policy = std::make_shared<NoPolicy>();
  parts->shell = &shell;
  parts->default_relay_url = std::move(relay);
  parts->route_address = [ip] { return std::optional<std::string>(ip); };
  parts->mdns_link = [mdns = std::move(mdns), ip]()
      -> std::expected<std::unique_ptr<sync_lan::discovery::MdnsLink>, std::string> { return mdns->join({ip}); };
  return parts;
}

bool run_to_end(runtime::Runtime& rt, runtime::Task<void> task, std::chrono::milliseconds limit) {
  auto done = std::make_shared<bool>(false);
  runtime::spawn(rt, [](runtime::Task<void> t, std::shared_ptr<bool> d) -> runtime::Task<void> {
    co_await std::move(t);
    *d = true;
  }(std::move(task), done));
  return run_until(rt, [&] { return *done; }, limit);
}

}  // namespace qm::bench
