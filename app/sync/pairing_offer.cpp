#include "app/sync/pairing_offer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/sync/keep_paired_device.h"
#include "base/base64.h"
#include "core/pictures/qr/qr_encode_png.h"
#include "core/settings/app_settings.h"
#include "runtime/oneshot_channel.h"
#include "runtime/task.h"
#include "runtime/timeout.h"
#include "runtime/watch_channel.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_lan/node/node_reach.h"
#include "sync_lan/six_digit_code.h"

namespace qm::app {

namespace {

TimeMs now_ms(const SyncServiceParts& parts) { return parts.clock ? parts.clock->now_ms() : system_now_ms(); }

void emit_changed(const SyncServiceParts& parts, SyncLan& lan) {
  if (parts.shell && parts.settings && parts.policy) emit_sync_changed(*parts.shell, lan, parts.settings(), *parts.policy);
}

// The link of a link secret as the node is reachable now: its endpoint, its relay, and this
// computer's address on the local network with the node's port when it has one.
std::string offer_link(const SyncServiceParts& parts, const sync_lan::SyncNode& node, std::string_view device_id,
                       std::string_view link_code) {
  std::optional<std::string> relay;
  {
    std::lock_guard lock(node.relay_lock);
    relay = node.relay;
  }
  std::optional<std::string> route = parts.route_address ? parts.route_address() : local_route_address();
  std::optional<sync_lan::LinkAddress> address;
  if (route) address = sync_lan::LinkAddress{std::move(*route), sync_lan::node_local_port(node)};
  return sync_lan::pairing_link(device_id, sync_lan::node_endpoint_id(node), relay, node.default_relay_url, link_code,
                                address);
}

// Runs `change` on the standing offer when it is still the one begun at `started_at`; false
// when it is gone or replaced.
template <typename Change>
bool change_own_offer(SyncLan& lan, TimeMs started_at, Change change) {
  std::lock_guard lock(lan.pairing_offer_lock);
  if (!lan.pairing_offer || lan.pairing_offer->started_at != started_at) return false;
  change(lan.pairing_offer);
  return true;
}

}  // namespace

std::optional<std::string> local_route_address() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> found;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(9);
  // An address of the documentation range: connecting a UDP socket only chooses the route.
  ::inet_pton(AF_INET, "192.0.2.1", &target.sin_addr);
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof(any)) == 0 &&
      ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_family == AF_INET &&
      local.sin_addr.s_addr != htonl(INADDR_ANY)) {
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text))) found = text;
  }
  ::close(fd);
  return found;
}

std::string pairing_qr(std::string_view link) {
  const std::optional<Bytes> png = qr_encode_png(link);
  if (!png) return {};
  return "data:image/png;base64," + base64_encode(*png);
}

void set_pairing_announced(SyncLan& lan, bool on) {
  std::lock_guard lock(lan.running_lock);
  if (!lan.running || !lan.running->announce_pairing || lan.running->pairing_announced == on) return;
  if (auto announced = lan.running->announce_pairing(on); !announced) {
    sync_lan_log().warn("sync: the shown code could not be announced: {}", announced.error());
    return;
  }
  lan.running->pairing_announced = on;
}

void close_pairing_slot(sync_lan::SyncNode& node) {
  std::optional<sync_lan::PairingSlot::Open> taken;
  {
    std::lock_guard lock(node.pairing_lock);
    taken = std::move(node.pairing_slot.open);
    node.pairing_slot.open.reset();
  }
}

std::expected<SyncView, std::string> begin_pairing_offer(const std::shared_ptr<SyncServiceParts>& parts,
                                                         const std::shared_ptr<SyncLan>& lan) {
  std::shared_ptr<sync_lan::SyncNode> node;
  std::string device_id;
  {
    std::lock_guard lock(lan->running_lock);
    if (!lan->running) return std::unexpected(std::string("sync is not running"));
    node = lan->running->node.node();
    device_id = lan->running->device_id;
  }
  std::string code = sync_lan::new_six_digit_code();
  auto link_code = sync_protocol::new_pairing_code();
  if (!link_code) return std::unexpected(link_code.error().text());
  const std::string link = offer_link(*parts, *node, device_id, link_code->text);
  TimeMs started_at = now_ms(*parts);
  const std::string qr = pairing_qr(link);
  {
    std::lock_guard lock(lan->pairing_offer_lock);
    // The start names the offer to its tasks: a second begin within the same millisecond still
    // gets a start of its own.
    if (lan->pairing_offer && started_at <= lan->pairing_offer->started_at)
      started_at = lan->pairing_offer->started_at + 1;
    lan->pairing_offer = PairingOffer{code, link, qr, started_at, CodeState::Fresh};
  }

  auto outcome = runtime::make_oneshot_channel<sync_lan::PairingOutcome>();
  auto kept = runtime::make_oneshot_channel<bool>();
  auto shown = runtime::make_watch_channel<std::optional<std::string>>(code);
  auto links = runtime::make_watch_channel<std::optional<sync_protocol::PairingCode>>(*link_code);
  const std::uint64_t generation = node->offer_counter.fetch_add(1);
  sync_lan::PairingSlot::Open open;
  open.shown_code = std::move(code);
  open.link_code = std::move(*link_code);
  open.shown_code_channel = std::make_unique<decltype(shown.sender)>(std::move(shown.sender));
  open.link_code_channel = std::make_unique<decltype(links.sender)>(std::move(links.sender));
  open.generation = generation;
  open.outcome_sender = std::make_unique<decltype(outcome.sender)>(std::move(outcome.sender));
  open.kept_receiver = std::make_unique<decltype(kept.receiver)>(std::move(kept.receiver));
  std::optional<sync_lan::PairingSlot::Open> replaced;  // an earlier offer's, dropped after the lock
  {
    std::lock_guard lock(node->pairing_lock);
    replaced = std::move(node->pairing_slot.open);
    node->pairing_slot.open = std::move(open);
  }
  // Its senders gone, the earlier offer's tasks end without touching this offer.
  replaced.reset();

  set_pairing_announced(*lan, true);
  // A slot closed meanwhile (an attempt succeeded, sync stopped) has dropped the senders: the
  // tasks then end at their first wait.
  runtime::Runtime& runtime = *parts->runtime;
  runtime::spawn(runtime, follow_shown_code(parts, lan, started_at, std::move(shown.receiver)));
  runtime::spawn(runtime, follow_link_code(parts, lan, started_at, std::move(links.receiver), device_id, node));
  runtime::spawn(runtime, await_pairing_outcome(parts, lan, started_at, generation, node, std::move(outcome.receiver),
                                                std::move(kept.sender)));
  SyncView view = build_sync_view(*lan, parts->settings(), *parts->policy);
  emit_changed(*parts, *lan);
  return view;
}

SyncView cancel_pairing_offer(const SyncServiceParts& parts, SyncLan& lan) {
  {
    std::lock_guard lock(lan.running_lock);
    if (lan.running) close_pairing_slot(*lan.running->node.node());
  }
  {
    std::lock_guard lock(lan.pairing_offer_lock);
    lan.pairing_offer.reset();
  }
  set_pairing_announced(lan, false);
  SyncView view = build_sync_view(lan, parts.settings(), *parts.policy);
  emit_changed(parts, lan);
  return view;
}

runtime::Task<void> follow_shown_code(std::shared_ptr<SyncServiceParts> parts, std::shared_ptr<SyncLan> lan,
                                      TimeMs started_at, runtime::WatchReceiver<std::optional<std::string>> shown) {
  while (co_await shown.changed()) {
    const std::optional<std::string> code = shown.borrow_and_update();
    bool expired = false;
    const bool own = change_own_offer(*lan, started_at, [&](std::optional<PairingOffer>& offer) {
      expired = offer->code_state == CodeState::Expired;
      if (expired) return;
      offer->code = code.value_or("");
      offer->code_state = code ? CodeState::Replaced : CodeState::Finished;
    });
    if (!own) co_return;
    set_pairing_announced(*lan, code && !expired);
    emit_changed(*parts, *lan);
  }
}

runtime::Task<void> follow_link_code(std::shared_ptr<SyncServiceParts> parts, std::shared_ptr<SyncLan> lan,
                                     TimeMs started_at,
                                     runtime::WatchReceiver<std::optional<sync_protocol::PairingCode>> link,
                                     std::string device_id, std::weak_ptr<sync_lan::SyncNode> node) {
  while (co_await link.changed()) {
    const std::optional<sync_protocol::PairingCode> code = link.borrow_and_update();
    std::string url;
    std::string qr;
    if (code) {
      auto held = node.lock();
      if (!held) co_return;
      url = offer_link(*parts, *held, device_id, code->text);
      qr = pairing_qr(url);
    }
    const bool own = change_own_offer(*lan, started_at, [&](std::optional<PairingOffer>& offer) {
      offer->url = std::move(url);
      offer->qr = std::move(qr);
    });
    if (!own) co_return;
    emit_changed(*parts, *lan);
  }
}

runtime::Task<void> await_pairing_outcome(std::shared_ptr<SyncServiceParts> parts, std::shared_ptr<SyncLan> lan,
                                          TimeMs started_at, std::uint64_t generation,
                                          std::weak_ptr<sync_lan::SyncNode> node,
                                          runtime::OneshotReceiver<sync_lan::PairingOutcome> outcome,
                                          runtime::OneshotSender<bool> kept) {
  auto ended = co_await runtime::with_timeout(std::chrono::milliseconds(kPairingOfferLife), outcome.receive());
  if (!ended) {
    const bool expired = change_own_offer(*lan, started_at, [](std::optional<PairingOffer>& offer) {
      offer->code.clear();
      offer->qr.clear();
      offer->code_state = CodeState::Expired;
    });
    if (auto held = node.lock()) {
      std::optional<sync_lan::PairingSlot::Open> taken;
      {
        std::lock_guard lock(held->pairing_lock);
        if (held->pairing_slot.open && held->pairing_slot.open->generation == generation) {
          taken = std::move(held->pairing_slot.open);
          held->pairing_slot.open.reset();
        }
      }
    }
    if (expired) set_pairing_announced(*lan, false);
    emit_changed(*parts, *lan);
    co_return;
  }
  if (!*ended) co_return;  // the offer was cancelled or replaced
  const sync_lan::PairingOutcome& result = **ended;
  if (!result) {
    sync_lan_log().info("sync: pairing failed: {}", result.error().text());
    co_return;
  }
  auto stored = keep_paired_device(*parts, *lan, *result);
  if (!stored) {
    sync_lan_log().warn("sync: a paired device could not be kept: {}", stored.error());
    if (stored.error() == kAlreadyPaired && parts->show_toast)
      parts->show_toast("sync.alreadyPairedNamed", {{"name", result->info.name}});
  }
  // The responder closes the pairing with what this side did: 0 when kept, 5 "failed" when not.
  (void)std::move(kept).send(stored.has_value());
  const bool removed = change_own_offer(*lan, started_at, [](std::optional<PairingOffer>& offer) { offer.reset(); });
  if (removed) set_pairing_announced(*lan, false);
  emit_changed(*parts, *lan);
}

}  // namespace qm::app
