#include "app/sync/wake_ring.h"

#include <algorithm>
#include <array>

#include "base/json/write.h"
#include "base/log.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "core/store/sync/sync_rows.h"
#include "runtime/runtime.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

log::Logger& wake_ring_log() { return log::get("quillmere_lib::wake_ring"); }

runtime::Runtime& runtime_of(const WakeRing& ring) { return ring.runtime ? *ring.runtime : runtime::Runtime::shared(); }

bool ringing_allowed(const WakeRing& ring) {
  if (!ring.settings || !ring.settings().sync_outside_wifi) return false;
  return !ring.policy || ring.policy->policy_flag(PolicyValueName::kDisableRelay) != true;
}

// Lets the round through and sets the mark, unless one went through within the spacing.
bool take_round(WakeRing& ring) {
  const std::chrono::milliseconds now = runtime_of(ring).now();
  std::lock_guard lock(ring.mark_lock);
  if (ring.mark && now - *ring.mark < kWakeRoundSpacing) return false;
  ring.mark = now;
  return true;
}

void clear_mark(WakeRing& ring) {
  std::lock_guard lock(ring.mark_lock);
  ring.mark.reset();
}

bool host_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

std::optional<std::string> wake_origin_host(std::string_view origin) {
  constexpr std::string_view kScheme = "https://";
  if (!origin.starts_with(kScheme)) return std::nullopt;
  std::string_view host = origin.substr(kScheme.size());
  if (host.ends_with('/')) host.remove_suffix(1);
  if (host.empty() || !std::ranges::all_of(host, host_character)) return std::nullopt;
  return std::string(host);
}

std::string wake_ring_body(std::string_view wake_id, std::string_view ring_secret) {
  json::Json body = json::Json::object();
  body["wakeId"] = std::string(wake_id);
  body["ringSecret"] = std::string(ring_secret);
  return json::write_compact(body);
}

runtime::Task<RingOutcome> ring_devices(std::shared_ptr<WakeRing> ring) {
  if (!ringing_allowed(*ring)) co_return RingOutcome::Done;
  if (!take_round(*ring)) co_return RingOutcome::TryAgain;
  if (!ring->store) co_return RingOutcome::Done;
  auto read = co_await runtime::blocking(runtime_of(*ring), [&] { return wake_credentials(*ring->store); });
  if (!read || !*read || (*read)->empty()) co_return RingOutcome::Done;
  const std::optional<std::string> host = wake_origin_host(ring->origin);
  if (!host) {
    wake_ring_log().debug("sync: the wake origin is not an https origin");
    clear_mark(*ring);
    co_return RingOutcome::TryAgain;
  }
  platform::HttpsClientOptions options;
  options.user_agent = "Quillmere";
  options.connect_timeout = kWakeRequestLimit;
  options.stall_timeout = kWakeRequestLimit;
  options.total_timeout = kWakeRequestLimit;
  options.test_routes = ring->test_routes;
  const platform::HttpsClient client(std::move(options));
  bool delivered = false;
  for (const WakeCredential& handle : **read) {
    const platform::HttpsBody body{"application/json", wake_ring_body(handle.wake_id, handle.wake_secret)};
    auto send = [&] {
      std::size_t seen = 0;
      // Nothing of the answer is used: reading stops at the cap, which is no failure.
      return client.post(*host, "/v1/wake/ring", body, [&](const platform::HttpsHead&, ByteView chunk) {
        seen += chunk.size();
        return seen < kWakeAnswerCap;
      });
    };
    auto answered = co_await runtime::blocking(runtime_of(*ring), send);
    if (answered && *answered) {
      delivered = true;
    } else {
      wake_ring_log().debug("sync: the wake relay could not be reached: {}",
                            answered ? (*answered).error().text : answered.error());
    }
  }
  if (delivered) co_return RingOutcome::Done;
  clear_mark(*ring);
  co_return RingOutcome::TryAgain;
}

runtime::Task<void> ring_after_resume(std::function<runtime::Task<RingOutcome>()> round) {
  constexpr std::array<std::chrono::milliseconds, 3> kWaits{std::chrono::seconds(5), std::chrono::seconds(15),
                                                            std::chrono::seconds(30)};
  for (const std::chrono::milliseconds wait : kWaits) {
    co_await runtime::sleep_for(wait);
    if (co_await round() == RingOutcome::Done) co_return;
  }
}

namespace {

runtime::Task<void> one_round(std::shared_ptr<WakeRing> ring) { (void)co_await ring_devices(std::move(ring)); }

}  // namespace

void spawn_wake_ring(std::shared_ptr<WakeRing> ring) {
  runtime::Runtime& runtime = runtime_of(*ring);
  (void)runtime::spawn(runtime, one_round(std::move(ring)));
}

void spawn_wake_ring_after_resume(std::shared_ptr<WakeRing> ring) {
  runtime::Runtime& runtime = runtime_of(*ring);
  // The round holds the record weakly: a resume task outliving the run rings nobody.
  std::weak_ptr<WakeRing> held = ring;
  auto round = [held]() -> runtime::Task<RingOutcome> {
    auto ring = held.lock();
    if (!ring) co_return RingOutcome::Done;
    co_return co_await ring_devices(std::move(ring));
  };
  (void)runtime::spawn(runtime, ring_after_resume(std::move(round)));
}

}  // namespace qm::app
