#include "core/capture/privacy_filter.h"

#include <variant>

#include <fmt/format.h>

#include "core/assignments/site_key.h"
#include "core/browsers/browser_names.h"
#include "core/capture/app_names.h"
#include "core/capture/marker_decision.h"
#include "core/capture/rule_templates.h"
#include "core/capture/site_matching.h"
#include "core/clipboard/clipboard_snapshot.h"
#include "core/settings/app_settings.h"
#include "core/store/clips/clip.h"

namespace qm {
namespace {

struct PendingMask {
  MaskedBy mask;
  std::string reason_text;
  SkipReason reason;
};

bool has_content(const ClipboardSnapshot& snapshot) {
  return (snapshot.text && !snapshot.text->empty()) || (snapshot.files && !snapshot.files->empty()) ||
         snapshot.picture.has_value();
}

std::optional<PrivacyDecision> excluded_app(const ClipboardSnapshot& snapshot, const AppSettings& settings,
                                            std::span<const std::string> blocked) {
  if (!snapshot.source_app) return std::nullopt;
  const AppFacts& app = *snapshot.source_app;
  for (const ExcludedApp& entry : settings.excluded_apps) {
    if (app_name_matches(entry.name, app.process_name, app.display_name))
      return skip_decision(SkipReason::ExcludedApp, entry.name);
  }
  for (const std::string& name : blocked) {
    if (app_name_matches(name, app.process_name, app.display_name)) return skip_decision(SkipReason::ExcludedApp, name);
  }
  return std::nullopt;
}

std::optional<PrivacyDecision> excluded_header_site(const ClipboardSnapshot& snapshot, const AppSettings& settings) {
  if (!snapshot.source_app || !is_browser_process(snapshot.source_app->process_name)) return std::nullopt;
  if (!snapshot.rich || !snapshot.rich->html) return std::nullopt;
  const Bytes& html = *snapshot.rich->html;
  auto address = html_source_url(std::string_view(reinterpret_cast<const char*>(html.data()), html.size()));
  if (!address) return std::nullopt;
  auto host = host_of_url(*address);
  if (!host) return std::nullopt;
  for (const std::string& entry : settings.excluded_sites) {
    if (site_matches_entry(entry, *host)) return skip_decision(SkipReason::ExcludedSite, entry);
  }
  return std::nullopt;
}

std::string bytes_text(std::size_t size) { return fmt::format("{} bytes", size); }

}  // namespace

PrivacyDecision PrivacyFilter::classify_clipboard_privacy(const ClipboardSnapshot& snapshot, const AppSettings& settings,
                                                          std::span<const std::string> blocked) {
  if (snapshot.own_write) return skip_decision(SkipReason::OwnWrite);
  if (!has_content(snapshot)) return skip_decision(SkipReason::Empty);
  std::optional<PendingMask> pending;
  const auto marker = marker_decision(snapshot);
  if (marker) {
    if (settings.marked_private_clips == PrivacyAction::Discard) return skip_decision(marker->reason, marker->format);
    pending = PendingMask{MaskedBy{MaskedBy::MarkedPrivate{}}, marker->format, marker->reason};
  }
  if (auto skip = excluded_app(snapshot, settings, blocked)) return *skip;
  if (auto skip = excluded_header_site(snapshot, settings)) return *skip;
  const bool has_text = snapshot.text && !snapshot.text->empty();
  if (has_text) {
    if (const PrivacyRule* rule = find_rule_match(cache_, *snapshot.text, settings.rules, PrivacyAction::Discard))
      return skip_decision(SkipReason::RuleMatch, rule_reason_text(*rule));
    if (snapshot.text->size() > kMaxTextBytes)
      return skip_decision(SkipReason::TooLarge, bytes_text(snapshot.text->size()));
    if (!marker) {
      if (const PrivacyRule* rule = find_rule_match(cache_, *snapshot.text, settings.rules, PrivacyAction::Mask))
        pending = PendingMask{builtin_pattern_label(*rule), rule_reason_text(*rule), SkipReason::RuleMatch};
    }
  }
  if (snapshot.picture && snapshot.picture->png.size() > kMaxPictureBytes)
    return skip_decision(SkipReason::TooLarge, bytes_text(snapshot.picture->png.size()));
  if (!pending) return keep_decision();
  return PrivacyDecision{std::move(pending->mask), std::move(pending->reason_text), true, true, pending->reason};
}

std::string masked_reason_text(const PrivacyDecision& decision, const std::optional<MaskedBy>& stored) {
  const bool own = decision.masked && decision.mask;
  const std::optional<MaskedBy>& mask = own ? decision.mask : stored;
  if (!mask) return "unknown";
  std::string text = std::visit(
      [&](const auto& by) -> std::string {
        using By = std::decay_t<decltype(by)>;
        if constexpr (std::is_same_v<By, MaskedBy::MarkedPrivate>) {
          const std::string* reason = own && decision.reason_text ? &*decision.reason_text : nullptr;
          return fmt::format("marked private by {}", reason ? *reason : std::string("an opt-out mark"));
        } else if constexpr (std::is_same_v<By, MaskedBy::Template>) {
          return fmt::format("rule template {}", by.id);
        } else if constexpr (std::is_same_v<By, MaskedBy::Rule>) {
          return "an own rule";
        } else {
          return "the user";
        }
      },
      mask->value);
  return own ? text : "kept from before, " + text;
}

std::optional<std::string> clip_for_placeholder_text(const Clip& clip, bool allowed, const ClipboardSnapshot& snapshot) {
  if (clip.kind != ClipKind::Text || !allowed || clip.masked) return std::nullopt;
  if (!snapshot.text || *snapshot.text != clip.content) return std::nullopt;
  if (!snapshot.own_write && marker_decision(snapshot)) return std::nullopt;
  return clip.content;
}

}  // namespace qm
