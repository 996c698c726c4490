#include "app/sync/discovery_loop.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <variant>

#include "app/sync/sync_run.h"
#include "app/sync/sync_view.h"
#include "runtime/bounded_channel.h"
#include "runtime/task.h"
#include "runtime/task_handle.h"
#include "sync_lan/node/node_reach.h"

namespace qm::app {

namespace {

using sync_lan::BrowseEvent;
using sync_lan::DialResult;
using sync_lan::SocketAddress;

struct Tick {};
struct EventsClosed {};
// The loop's three sources in one queue, taken in the order they came, so that none starves
// the others.
using LoopInput = std::variant<BrowseEvent, Tick, DialResult, EventsClosed>;

constexpr std::size_t kInputCapacity = 64;

bool is_ipv4(const SocketAddress& address) { return address.ip.find(':') == std::string::npos; }

runtime::Task<void> forward_events(runtime::BoundedReceiver<BrowseEvent> events, runtime::BoundedSender<LoopInput> to) {
  while (auto event = co_await events.receive())
    if (!co_await to.send(std::move(*event))) co_return;
  LoopInput closed = EventsClosed{};
  (void)co_await to.send(std::move(closed));
}

runtime::Task<void> forward_dials(runtime::BoundedReceiver<DialResult> results, runtime::BoundedSender<LoopInput> to) {
  while (auto result = co_await results.receive())
    if (!co_await to.send(std::move(*result))) co_return;
}

runtime::Task<void> tick(runtime::BoundedSender<LoopInput> to) {
  bool open = true;
  while (open) {
    LoopInput input = Tick{};
    open = co_await to.send(std::move(input));
    if (open) co_await runtime::sleep_for(kRedialInterval);
  }
}

struct Refusals {
  std::uint8_t count = 0;
  std::chrono::milliseconds first{0};
};

// The loop's own tasks and dials, aborted however the loop ends (an abort of the loop included).
struct LoopTasks {
  std::vector<runtime::TaskHandle> helpers;
  sync_lan::DialingState dialing;
  ~LoopTasks() {
    for (const auto& helper : helpers) helper.abort();
    for (const auto& [id, dial] : dialing.tasks) dial.abort();
  }
};

bool is_paired(const PairedDevices& list, const std::string& device_id) {
  std::shared_lock lock(list.lock);
  return std::any_of(list.devices.begin(), list.devices.end(),
                     [&](const PairedDevice& device) { return device.id == device_id; });
}

void remove_refusing_computer(SyncRun& run, const std::string& device_id) {
  const auto computers = paired_computers_with_endpoint(*run.paired);
  if (std::find(computers.begin(), computers.end(), device_id) == computers.end()) return;
  auto lan = run.lan.lock();
  if (!lan) return;
  if (auto removed = unpair_device(*lan, *run.parts->store, device_id); !removed) {
    sync_lan_log().warn("sync: a computer that unpaired this one could not be removed: {}", removed.error());
    return;
  }
  sync_lan_log().info("sync: a computer unpaired this one, so it is removed here");
  run.emit_sync_changed();
}

}  // namespace

std::vector<std::string> paired_computers_with_endpoint(const PairedDevices& list) {
  std::vector<std::string> ids;
  std::shared_lock lock(list.lock);
  for (const PairedDevice& device : list.devices)
    if (!device.kind_flag && device.endpoint_id && !device.endpoint_id->empty()) ids.push_back(device.id);
  return ids;
}

std::vector<SocketAddress> ipv4_first(std::vector<SocketAddress> addresses) {
  std::stable_partition(addresses.begin(), addresses.end(), is_ipv4);
  return addresses;
}

runtime::Task<void> run_discovery_loop(std::shared_ptr<SyncRun> run, runtime::BoundedReceiver<BrowseEvent> events) {
  auto& rt = run->runtime();
  auto inputs = runtime::make_bounded_channel<LoopInput>(kInputCapacity);
  auto dials = runtime::make_bounded_channel<DialResult>(kInputCapacity);
  LoopTasks tasks;
  tasks.dialing.finished = std::make_shared<runtime::BoundedSender<DialResult>>(std::move(dials.sender));
  tasks.helpers.push_back(runtime::spawn_abortable(rt, forward_events(std::move(events), inputs.sender)));
  tasks.helpers.push_back(runtime::spawn_abortable(rt, forward_dials(std::move(dials.receiver), inputs.sender)));
  tasks.helpers.push_back(runtime::spawn_abortable(rt, tick(std::move(inputs.sender))));

  std::map<std::string, std::vector<SocketAddress>> found;
  std::map<std::string, Refusals> refusals;
  const auto dial = [&](const std::string& device_id, std::vector<SocketAddress> direct) {
    if (run->node && is_paired(*run->paired, device_id))
      sync_lan::dial_found_device(tasks.dialing, run->node, device_id, std::move(direct));
  };

  while (auto input = co_await inputs.receiver.receive()) {
    if (std::holds_alternative<EventsClosed>(*input)) co_return;
    if (auto* event = std::get_if<BrowseEvent>(&*input)) {
      if (event->kind == BrowseEvent::Kind::Lost) {
        found.erase(event->instance_name);
        continue;
      }
      auto& direct = found[event->instance_name];
      direct = ipv4_first(std::move(event->direct));
      dial(event->instance_name, direct);
    } else if (std::holds_alternative<Tick>(*input)) {
      const bool relay = run->node && !sync_lan::is_lan_only(*run->node);
      std::vector<std::pair<std::string, std::vector<SocketAddress>>> work(found.begin(), found.end());
      if (relay) {
        for (auto& id : paired_computers_with_endpoint(*run->paired)) {
          const bool listed = std::any_of(work.begin(), work.end(), [&](const auto& entry) { return entry.first == id; });
          if (!listed) work.emplace_back(std::move(id), std::vector<SocketAddress>{});
        }
      }
      for (auto& [id, direct] : work) dial(id, std::move(direct));
    } else {
      const auto& result = std::get<DialResult>(*input);
      tasks.dialing.dialing.erase(result.device_id);
      tasks.dialing.tasks.erase(result.device_id);
      if (!result.refused_by_peer) {
        refusals.erase(result.device_id);
        continue;
      }
      auto& entry = refusals.try_emplace(result.device_id, Refusals{0, rt.now()}).first->second;
      if (entry.count < 255) ++entry.count;
      if (entry.count < kRefusalsToRemove || rt.now() - entry.first < kRefusalSpan) continue;
      refusals.erase(result.device_id);
      remove_refusing_computer(*run, result.device_id);
    }
  }
}

}  // namespace qm::app
