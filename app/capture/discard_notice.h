#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/clock.h"
#include "core/capture/privacy_decision.h"

namespace qm {
struct AppSettings;
struct ClipboardSnapshot;
}  // namespace qm

namespace qm::app {

// Why a copy was refused, as the toast tells it: 0 marked private, 1 excluded program, 2 excluded
// site, 3 a privacy rule, 4 too large.
enum class RefusalKind : std::uint8_t { MarkedPrivate = 0, ExcludedApp = 1, ExcludedSite = 2, Rule = 3, TooLarge = 4 };

// A refused copy worth telling the user about.
struct DiscardNotice {
  std::string source;               // the copying program's name; may be empty
  std::optional<std::string> rule;  // the user's rule, by its note
  RefusalKind kind = RefusalKind::MarkedPrivate;
  bool operator==(const DiscardNotice&) const = default;
};

// The refusal kind of a skip reason; none for the reasons that are no refusal.
std::optional<RefusalKind> refusal_kind(std::optional<SkipReason> reason);

// The notice of a refused change that had content; none for other outcomes.
std::optional<DiscardNotice> discard_notice_for(const ClipboardSnapshot& snapshot, const PrivacyDecision& decision,
                                                const AppSettings& settings);

// The last refusal toasted and the time of its clipboard change: the same refusal within 120 s
// is a repeat and is not toasted again.
class RefusalMemory {
 public:
  static constexpr TimeMs kRepeatWindowMs = 120'000;
  // True when the notice is to be toasted (it is then remembered); a repeat only moves the time.
  bool note(const DiscardNotice& notice, TimeMs change_time);

 private:
  std::mutex mutex_;
  std::optional<DiscardNotice> last_;
  TimeMs last_time_ = 0;
};

}  // namespace qm::app
