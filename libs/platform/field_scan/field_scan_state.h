#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace qm::platform {

class FieldScanChannel;

// A scan's published result, tagged with the scan it came from. The marked fields it carries
// arrive with the field scan itself.
struct FieldScanResult {
  std::uint64_t token = 0;
};

// The field scan's process-wide state that a cancel touches: the token of the scan that may go
// on (0: none), its results waiting for their one reader, and its deadline.
class FieldScanState {
 public:
  // The scan with this token may go on; the token of the one it replaces is stale from now on.
  void begin(std::uint64_t token, std::optional<std::chrono::steady_clock::time_point> deadline);
  std::uint64_t active_token() const { return active_.load(); }
  void publish(FieldScanResult result);
  std::optional<FieldScanResult> take_result();
  std::optional<std::chrono::steady_clock::time_point> deadline() const;

  // Ends the scan with `token` when it is still the active one, dropping its pending result and
  // its deadline. A stale token leaves a newer scan, its result and its deadline alone. Either
  // way the scan thread is sent a cancel for the token, so a job of it ends at once rather than
  // at its next pass, and the scan pause is lifted.
  void cancel_field_scan(std::uint64_t token);

  // The channel of the scan thread that runs, which cancels are sent to; the thread started last
  // replaces it, and once it has ended nothing is sent.
  void set_scan_sender(std::weak_ptr<FieldScanChannel> sender);

  // The scan thread's signs of life: busy while it works, and the last time (`scan_clock_ms`)
  // it showed it was not stuck inside another program.
  void set_scan_busy(bool busy) { scan_busy_.store(busy); }
  void write_scan_heartbeat(std::int64_t now_ms) { scan_heartbeat_.store(now_ms); }
  // Busy, and no heartbeat for 5001 ms or more.
  bool scan_stuck(std::int64_t now_ms) const;

  // While set and in the future the scan makes no automation call (the pick holds it off while
  // it reads the field under the pointer). A cancel lifts it.
  void set_scan_pause_until(std::optional<std::chrono::steady_clock::time_point> until);
  std::optional<std::chrono::steady_clock::time_point> scan_pause_until() const;
  // Waits at most `step` of the machine's time for the pause to be set or lifted. The scan waits
  // out a pause this way and never by sleeping on the desktop's clock: a test's manual clock
  // moves on with every sleep, so a scan sleeping out the pick's pause ran the pick's own
  // bounded wait for its reading out with it.
  void wait_for_pause_change(std::chrono::milliseconds step) const;

 private:
  std::atomic<std::uint64_t> active_{0};
  std::atomic<bool> scan_busy_{false};
  std::atomic<std::int64_t> scan_heartbeat_{0};
  mutable std::mutex results_mutex_;
  std::deque<FieldScanResult> results_;
  mutable std::mutex pause_mutex_;
  std::optional<std::chrono::steady_clock::time_point> pause_until_;
  std::uint64_t pause_changes_ = 0;
  mutable std::condition_variable pause_changed_;
  mutable std::mutex deadline_mutex_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  mutable std::mutex sender_mutex_;
  std::weak_ptr<FieldScanChannel> sender_;
};

// Milliseconds since a base instant the process takes on first use.
std::int64_t scan_clock_ms();

inline constexpr std::int64_t kScanStuckMs = 5001;

// The one state of the process.
FieldScanState& field_scan_state();

// Cancels through the process's state (a field pick that ends, the overlay that closes, exit).
void cancel_field_scan(std::uint64_t token);

}  // namespace qm::platform
