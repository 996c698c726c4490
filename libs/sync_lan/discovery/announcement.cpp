#include "sync_lan/discovery/announcement.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/log.h"
#include "base/utf8.h"
#include "runtime/bounded_channel.h"
#include "runtime/task.h"
#include "sync_lan/discovery/dns_message.h"
#include "sync_lan/discovery/dns_sd_responder.h"

namespace qm::sync_lan {

using namespace std::chrono_literals;

std::string cut_announced_name(std::string_view name) {
  return std::string(utf8_prefix(name, kMaxAnnouncedName));
}

std::expected<discovery::ServiceRecord, std::string> service_info(const std::string& instance_name,
                                                                  std::string_view device_name,
                                                                  const std::string& endpoint_id,
                                                                  std::uint16_t port, bool pairing) {
  discovery::ServiceRecord r;
  r.service_type = kSyncServiceType;
  r.instance_name = instance_name;
  r.host_name = instance_name + ".local.";
  r.auto_addresses = true;
  r.port = port;
  r.properties = {{"v", "10"}, {"n", cut_announced_name(device_name)}, {"e", endpoint_id}};
  if (pairing) r.properties.emplace_back("p", "1");
  if (auto ok = discovery::check_service_record(r); !ok) return std::unexpected(ok.error());
  return r;
}

AnnouncementUpdate update_announcement(Announcement a, const std::string& endpoint_id, std::uint16_t port) {
  if (a.endpoint_id == endpoint_id && a.port == port) return {std::move(a), {}};
  auto reply = a.responder->unregister(a.full_name);
  if (!reply) {
    auto error = reply.error();
    return {std::move(a), std::unexpected(std::move(error))};
  }
  if (reply->wait_for(1s) != std::future_status::ready)
    log::get(kDiscoveryLogTarget).debug("mDNS: no reply to the unregister; announcing again anyway");
  std::this_thread::sleep_for(400ms);
  auto record = service_info(a.instance_name, a.device_name, endpoint_id, port, a.pairing);
  if (!record) {
    auto error = record.error();
    return {std::move(a), std::unexpected(std::move(error))};
  }
  if (auto ok = a.responder->register_service(*record); !ok) {
    auto error = ok.error();
    return {std::move(a), std::unexpected(std::move(error))};
  }
  a.endpoint_id = endpoint_id;
  a.port = port;
  return {std::move(a), {}};
}

void withdraw_announcement(Announcement a) {
  if (!a.responder) return;
  (void)a.responder->unregister(a.full_name);
  (void)a.responder->shutdown();
}

std::optional<std::string> sync_instance_name(std::string_view full) {
  const std::string_view type = kSyncServiceType;
  if (full.size() < type.size() + 2) return std::nullopt;
  const auto tail = full.substr(full.size() - type.size() - 1);
  if (tail[0] != '.' || !discovery::same_dns_name(tail.substr(1), type)) return std::nullopt;
  const auto label = full.substr(0, full.size() - type.size() - 1);
  // The text form escapes a dot or backslash inside the label; an unescaped dot means more labels.
  std::string instance;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '\\' && i + 1 < label.size()) {
      instance.push_back(label[++i]);
    } else if (label[i] == '.') {
      return std::nullopt;
    } else {
      instance.push_back(label[i]);
    }
  }
  if (instance.empty()) return std::nullopt;
  return instance;
}

namespace {

std::optional<BrowseEvent> to_browse_event(const discovery::MdnsEvent& e) {
  using Kind = discovery::MdnsEvent::Kind;
  if (e.kind != Kind::ServiceResolved && e.kind != Kind::ServiceRemoved) return std::nullopt;
  auto instance = sync_instance_name(e.full_name);
  if (!instance) return std::nullopt;
  BrowseEvent out;
  out.instance_name = std::move(*instance);
  if (e.kind == Kind::ServiceRemoved) {
    out.kind = BrowseEvent::Kind::Lost;
    return out;
  }
  out.kind = BrowseEvent::Kind::Found;
  for (const auto& [key, value] : e.service.properties) {
    if (key == "e") out.endpoint_id = value;
    if (key == "n") out.name = value;
    if (key == "p") out.pairing = value == "1";
  }
  for (const auto& ip : e.service.addresses) out.direct.push_back({ip, e.service.port});
  return out;
}

}  // namespace

runtime::Task<void> browse_sync_service(std::string own_device_id,
                                        std::unique_ptr<runtime::BoundedReceiver<discovery::MdnsEvent>> events,
                                        runtime::BoundedSender<BrowseEvent> out) {
  for (;;) {
    auto e = co_await events->receive();
    if (!e) co_return;
    auto event = to_browse_event(*e);
    if (!event || event->instance_name == own_device_id) continue;
    if (!co_await out.send(std::move(*event))) co_return;
  }
}

namespace {

runtime::Task<void> run_found_dial(DialRequest request, std::shared_ptr<runtime::BoundedSender<DialResult>> finished) {
  DialResult result = co_await dial_device(std::move(request));
  if (finished) co_await finished->send(std::move(result));
}

}  // namespace

void dial_found_device(DialingState& state, const std::shared_ptr<SyncNode>& node,
                       const std::string& device_id, std::vector<SocketAddress> direct) {
  auto live = connected_device_ids(*node);
  if (std::find(live.begin(), live.end(), device_id) != live.end()) return;
  if (!state.dialing.insert(device_id).second) return;
  DialRequest request{device_id, std::move(direct), node};
  state.tasks[device_id] = runtime::spawn_abortable(*node->runtime, run_found_dial(std::move(request), state.finished));
}

}  // namespace qm::sync_lan
