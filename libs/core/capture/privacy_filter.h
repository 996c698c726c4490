#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/capture/privacy_decision.h"
#include "core/capture/rule_cache.h"

namespace qm {

struct AppSettings;
struct Clip;
struct ClipboardSnapshot;

// The longest text and picture the history takes.
inline constexpr std::size_t kMaxTextBytes = 1'048'576;
inline constexpr std::size_t kMaxPictureBytes = 20'971'520;

// The privacy classification: one shared object, whose only state is the cache of compiled rule
// patterns. It never fails: every snapshot gets a decision.
class PrivacyFilter {
 public:
  // `blocked`: the administrator's additional blocked process names.
  PrivacyDecision classify_clipboard_privacy(const ClipboardSnapshot& snapshot, const AppSettings& settings,
                                             std::span<const std::string> blocked);
  RuleCache& rule_cache() { return cache_; }

 private:
  RuleCache cache_;
};

// The mask reason for logs: the decision's mask when it masked, else the stored one (then
// "kept from before, …"); "unknown" when there is none.
std::string masked_reason_text(const PrivacyDecision& decision, const std::optional<MaskedBy>& stored);

// The stored clip's text for a placeholder that asks for the clipboard: only an unmasked text
// clip whose text the clipboard holds now, unmarked (or written by the program itself).
std::optional<std::string> clip_for_placeholder_text(const Clip& clip, bool allowed, const ClipboardSnapshot& snapshot);

}  // namespace qm
