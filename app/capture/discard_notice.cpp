#include "app/capture/discard_notice.h"

#include "base/ascii.h"
#include "base/utf8.h"
#include "core/clipboard/clipboard_snapshot.h"
#include "core/settings/app_settings.h"

namespace qm::app {
namespace {

bool had_content(const ClipboardSnapshot& snapshot) {
  if (snapshot.text && !snapshot.text->empty()) return true;
  if (snapshot.rich && snapshot.rich->html && !snapshot.rich->html->empty()) return true;
  return snapshot.picture.has_value() || (snapshot.files && !snapshot.files->empty());
}

std::optional<std::string> rule_named(const AppSettings& settings, const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  for (const PrivacyRule& rule : settings.rules) {
    const std::string_view note = trim_unicode(rule.note);
    if (!note.empty() && note == *name) return *name;
  }
  return std::nullopt;
}

}  // namespace

std::optional<RefusalKind> refusal_kind(std::optional<SkipReason> reason) {
  if (!reason) return std::nullopt;
  switch (*reason) {
    case SkipReason::ViewerIgnore:
    case SkipReason::ExcludeFromMonitor:
    case SkipReason::Concealed:
    case SkipReason::HistoryOptOut:
    case SkipReason::CloudOptOut: return RefusalKind::MarkedPrivate;
    case SkipReason::ExcludedApp: return RefusalKind::ExcludedApp;
    case SkipReason::ExcludedSite: return RefusalKind::ExcludedSite;
    case SkipReason::RuleMatch: return RefusalKind::Rule;
    case SkipReason::TooLarge: return RefusalKind::TooLarge;
    default: return std::nullopt;
  }
}

std::optional<DiscardNotice> discard_notice_for(const ClipboardSnapshot& snapshot, const PrivacyDecision& decision,
                                                const AppSettings& settings) {
  if (decision.keep) return std::nullopt;
  const auto kind = refusal_kind(decision.reason);
  if (!kind || !had_content(snapshot)) return std::nullopt;
  DiscardNotice notice;
  notice.kind = *kind;
  if (*kind == RefusalKind::Rule) notice.rule = rule_named(settings, decision.reason_text);
  std::string_view source = snapshot.source_app ? trim_unicode(snapshot.source_app->display_name) : "";
  if (!source.empty() && !equals_ascii_ci(source, "unknown")) {
    notice.source = std::string(source);
  } else if (*kind == RefusalKind::ExcludedApp) {
    notice.source = decision.reason_text.value_or("");
  }
  return notice;
}

bool RefusalMemory::note(const DiscardNotice& notice, TimeMs change_time) {
  std::lock_guard lock(mutex_);
  if (last_ && *last_ == notice && change_time - last_time_ <= kRepeatWindowMs) {
    last_time_ = std::max(last_time_, change_time);
    return false;
  }
  last_ = notice;
  last_time_ = change_time;
  return true;
}

}  // namespace qm::app
