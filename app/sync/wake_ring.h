#pragma once

// Ringing the phones that sleep: one HTTPS request per kept wake handle to the wake service,
// which wakes the phone the handle names, at most one round a minute.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/https_client/https_client.h"
#include "runtime/task_fwd.h"

namespace qm {
struct AppSettings;
class ClipDatabase;
class PolicyReader;
}  // namespace qm
namespace qm::runtime {
class Runtime;
}  // namespace qm::runtime

namespace qm::app {

// The wake service this program rings.
inline constexpr std::string_view kDefaultWakeOrigin = "https://wake.quillmere.app";
// What of an answer is read at most: only that it came counts.
inline constexpr std::size_t kWakeAnswerCap = 4096;
inline constexpr std::chrono::seconds kWakeRequestLimit{10};
inline constexpr std::chrono::seconds kWakeRoundSpacing{60};

// The ring's record, registered for the whole run. The settings and the policy are read fresh at
// each round.
struct WakeRing {
  static constexpr std::string_view kStateName = "WakeRing";

  runtime::Runtime* runtime = nullptr;  // none: the program's shared runtime
  std::shared_ptr<ClipDatabase> store;  // none: no handle is kept
  std::function<AppSettings()> settings;
  std::shared_ptr<const PolicyReader> policy;  // none: no policy is set
  std::string origin = std::string(kDefaultWakeOrigin);  // "https://" and a bare host
  std::optional<platform::HttpsTestRoutes> test_routes;  // tests only

  // The runtime's time at which the last round let through began; none before the first and
  // after a round that reached nobody.
  std::mutex mark_lock;
  std::optional<std::chrono::milliseconds> mark;
};

enum class RingOutcome { Done, TryAgain };

// The host of an origin "https://host" (a trailing "/" allowed); none for any other form, so the
// ring secret goes to an https origin only.
std::optional<std::string> wake_origin_host(std::string_view origin);

// The ring request's body: {"wakeId":…,"ringSecret":…}, compact.
std::string wake_ring_body(std::string_view wake_id, std::string_view ring_secret);

// One round: nothing while outside-Wi-Fi sync is off or the policy disables the relay (done);
// none within a minute of the last round let through (try again); then every kept handle rung
// in the store's order, one after another, each answer of any status counting as delivered.
// Done when one was delivered or none is kept; else the mark is cleared and it is try again.
runtime::Task<RingOutcome> ring_devices(std::shared_ptr<WakeRing> ring);

// The rounds after a resume: after 5, 15 and 30 s of sleep in turn, a round, until one is done.
runtime::Task<void> ring_after_resume(std::function<runtime::Task<RingOutcome>()> round);

// One round, detached; its outcome is not used.
void spawn_wake_ring(std::shared_ptr<WakeRing> ring);
// The resume rounds, detached.
void spawn_wake_ring_after_resume(std::shared_ptr<WakeRing> ring);

}  // namespace qm::app
