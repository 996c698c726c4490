#include "core/capture/capture_host.h"

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "base/log.h"
#include "core/assignments/site_key.h"
#include "core/browsers/browser_names.h"
#include "core/capture/privacy_filter.h"
#include "core/capture/site_matching.h"
#include "core/crypto/blob_files.h"
#include "core/policy/policy_reader.h"
#include "core/settings/settings_store.h"
#include "core/store/clip_store.h"
#include "core/store/db/clip_content_text.h"

namespace qm {
namespace {

constexpr const char* kCaptureLogTarget = "quillmere_core::capture";
constexpr std::size_t kMaxRichPartBytes = 1'048'576;
constexpr std::size_t kMaxSiteAddressBytes = 2048;

std::string_view bytes_view(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::optional<Bytes> rich_part(const std::optional<Bytes>& part) {
  if (!part || part->empty() || part->size() > kMaxRichPartBytes) return std::nullopt;
  return part;
}

std::optional<RichParts> qualifying_rich(const std::optional<RichParts>& rich) {
  if (!rich) return std::nullopt;
  RichParts kept{rich_part(rich->rtf), rich_part(rich->html)};
  if (kept.empty()) return std::nullopt;
  return kept;
}

// The page address of a browser's HTML part.
std::optional<std::string> header_address(const ClipboardSnapshot& snapshot) {
  if (!snapshot.rich || !snapshot.rich->html) return std::nullopt;
  return html_source_url(bytes_view(*snapshot.rich->html));
}

std::string_view clip_kind_label(ClipKind kind) {
  switch (kind) {
    case ClipKind::Text: return "Text";
    case ClipKind::Image: return "Image";
    case ClipKind::Files: return "Files";
  }
  return "Text";
}

TimeMs time_ms(UtcTime at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

UtcTime utc_time(TimeMs at) { return UtcTime(std::chrono::milliseconds(at)); }

}  // namespace

// The clip being made of a kept change, with what the later steps need to know of it.
struct CaptureHost::Prepared {
  CapturedClip captured;
  std::optional<std::string> blob;  // the payload file written for a picture
  std::optional<std::string> site;
  std::optional<std::string> site_url;
};

// What the rules decided of a change, and the browser tab it came from.
struct CaptureHost::Verdict {
  PrivacyDecision decision;
  std::optional<TabSite> tab;
};

CaptureHost::CaptureHost(Parts parts) : parts_(std::move(parts)) {}

std::vector<std::string> CaptureHost::blocked_processes() const {
  if (!parts_.policy) return {};
  return parts_.policy->policy_list(PolicyValueName::kAdditionalBlockedProcesses);
}

std::optional<TabSite> CaptureHost::tab_site_of(const ClipboardSnapshot& snapshot) {
  if (!snapshot.source_app || !is_browser_process(snapshot.source_app->process_name)) return std::nullopt;
  std::shared_ptr<const BrowserSiteSource> source;
  {
    std::lock_guard lock(site_source_mutex_);
    source = site_source_;
  }
  if (!source || !*source) return std::nullopt;
  return (*source)(snapshot.source_app->process_id);
}

void CaptureHost::set_browser_site_source(BrowserSiteSource source) {
  auto shared = std::make_shared<const BrowserSiteSource>(std::move(source));
  std::lock_guard lock(site_source_mutex_);
  site_source_ = std::move(shared);
}

void CaptureHost::run_capture_pipeline(ClipboardSnapshot snapshot) {
  const AppSettings settings = parts_.settings->current_settings();
  const Verdict verdict = decide_capture(snapshot, settings);
  if (!verdict.decision.keep) {
    log::get(kCaptureLogTarget)
        .info("clipboard sequence {} discarded: {}", snapshot.sequence, skip_reason_debug(verdict.decision.reason));
    notify_capture_listeners(snapshot, verdict.decision);
    return;
  }
  Prepared prepared;
  find_source(snapshot, verdict.tab, prepared);
  auto content = take_content(snapshot, prepared);
  if (!content) return fail_capture(snapshot.sequence, content.error());
  if (!*content) return notify_capture_listeners(snapshot, skip_decision(SkipReason::Unsupported));
  store_captured(snapshot, verdict.decision, settings.max_clips, prepared);
}

// The privacy rules first, then the excluded sites for the site of the browser tab the change
// came from.
CaptureHost::Verdict CaptureHost::decide_capture(const ClipboardSnapshot& snapshot, const AppSettings& settings) {
  Verdict verdict;
  verdict.decision = parts_.privacy->classify_clipboard_privacy(snapshot, settings, blocked_processes());
  verdict.tab = tab_site_of(snapshot);
  if (!verdict.decision.keep || !verdict.tab) return verdict;
  for (const std::string& entry : settings.excluded_sites) {
    if (!site_matches_entry(entry, verdict.tab->host)) continue;
    verdict.decision = skip_decision(SkipReason::ExcludedSite, entry);
    break;
  }
  return verdict;
}

// The program the change came from and, for a browser, the site: the page header's host when it
// lies below the tab's, else the tab's.
void CaptureHost::find_source(const ClipboardSnapshot& snapshot, const std::optional<TabSite>& tab,
                              Prepared& prepared) {
  CapturedClip& clip = prepared.captured;
  // An incognito tab's site serves the exclusion only; the clip does not record it.
  const std::optional<std::string> tab_host = tab && !tab->incognito ? std::optional(tab->host) : std::nullopt;
  bool site_from_tab = false;
  if (snapshot.source_app) {
    const AppFacts& app = *snapshot.source_app;
    clip.source_app = app.display_name;
    clip.source_process = app.process_name;
    clip.source_exe = app.image_path;
    std::optional<std::string> header_host;
    if (is_browser_process(app.process_name)) {
      if (auto address = header_address(snapshot)) header_host = host_of_url(*address);
    }
    if (header_host && tab_host) {
      const bool below_tab = site_matches_entry(*tab_host, *header_host);
      prepared.site = below_tab ? header_host : tab_host;
      site_from_tab = !below_tab;
    } else if (tab_host) {
      prepared.site = tab_host;
      site_from_tab = true;
    } else {
      prepared.site = header_host;
    }
  }
  if (!prepared.site) return;
  if (site_from_tab) {
    prepared.site_url = fmt::format("https://{}/", *prepared.site);
  } else if (auto address = header_address(snapshot);
             address && address->size() <= kMaxSiteAddressBytes && host_of_url(*address)) {
    prepared.site_url = std::move(address);
  }
}

// Text (with its qualifying rich parts), a file list, or a picture, which is written to its
// payload file here. False when the change holds none of them.
std::expected<bool, StoreError> CaptureHost::take_content(const ClipboardSnapshot& snapshot, Prepared& prepared) {
  CapturedClip& clip = prepared.captured;
  if (snapshot.text && !snapshot.text->empty()) {
    clip.kind = ClipKind::Text;
    clip.content = to_bytes(*snapshot.text);
    clip.size_bytes = snapshot.text->size();
    clip.source_site = prepared.site;
    clip.rich = qualifying_rich(snapshot.rich);
  } else if (snapshot.files && !snapshot.files->empty()) {
    clip.kind = ClipKind::Files;
    const std::string list = file_list_json(*snapshot.files);
    clip.content = to_bytes(list);
    clip.size_bytes = list.size();
  } else if (snapshot.picture) {
    const ClipboardPicture& picture = *snapshot.picture;
    clip.kind = ClipKind::Image;
    clip.content = to_bytes(hash_clip_content(picture.format, picture.png, picture.width, picture.height));
    clip.size_bytes = picture.png.size();
    QM_ASSIGN_OR_RETURN(auto written, parts_.blobs->write_blob(Id::random_v4(), picture.png));
    prepared.blob = written;
    clip.blob_path = std::move(written);
  } else {
    return false;
  }
  return true;
}

// The masking, the row, retention and the announcement. A payload file written for a row that
// was not stored is removed again.
void CaptureHost::store_captured(const ClipboardSnapshot& snapshot, const PrivacyDecision& decision,
                                 std::uint32_t max_clips, Prepared& prepared) {
  CapturedClip& clip = prepared.captured;
  clip.masked = decision.masked;
  clip.masked_by = decision.mask;
  if (clip.kind == ClipKind::Image && decision.masked && decision.reason == SkipReason::HistoryOptOut) {
    if (auto unmasked = unmask_known_picture(prepared); !unmasked) {
      if (prepared.blob) remove_blob_logged(*prepared.blob);
      return fail_capture(snapshot.sequence, unmasked.error());
    }
  }
  clip.cloud_opt_out = !snapshot.cloud_allowed;
  clip.without_own_rules = false;

  auto inserted = parts_.store->insert_captured(clip);
  if (!inserted) {
    if (prepared.blob) remove_blob_logged(*prepared.blob);
    return fail_capture(snapshot.sequence, inserted.error());
  }
  tidy_duplicate_blob(prepared.blob, inserted->clip, inserted->existed);
  // The row is stored whatever retention does next, so it is announced in any case.
  std::uint64_t pruned = 0;
  if (auto removed = apply_retention(max_clips)) {
    pruned = *removed;
  } else {
    log::get(kCaptureLogTarget)
        .error("capture pipeline failed for clipboard sequence {}: {}", snapshot.sequence, removed.error().text());
  }
  announce_stored(snapshot, decision, prepared, inserted->clip, inserted->existed, pruned);
}

// A picture masked only because it asked to stay out of history is stored unmasked when the same
// picture is already stored unmasked.
std::expected<void, StoreError> CaptureHost::unmask_known_picture(Prepared& prepared) {
  QM_ASSIGN_OR_RETURN(auto existing, parts_.store->find_by_hash(ClipKind::Image, prepared.captured.content));
  if (!existing) return {};
  QM_ASSIGN_OR_RETURN(auto stored, parts_.store->get_clip(*existing));
  if (!stored || stored->masked) return {};
  prepared.captured.masked = false;
  prepared.captured.masked_by.reset();
  return {};
}

void CaptureHost::announce_stored(const ClipboardSnapshot& snapshot, const PrivacyDecision& decision,
                                  const Prepared& prepared, const Clip& stored, bool duplicate, std::uint64_t pruned) {
  const TimeMs elapsed = std::max<TimeMs>(0, parts_.clock->now_ms() - time_ms(snapshot.captured_at));
  auto& logger = log::get(kCaptureLogTarget);
  logger.info("captured {} clip {} ({} bytes, duplicate {}, pruned {}, {} ms)", clip_kind_label(stored.kind),
              id_text(stored.id), stored.size_bytes, duplicate, pruned, elapsed);
  if (stored.masked) {
    logger.info("clip {} masked: {} (source {})", id_text(stored.id), masked_reason_text(decision, stored.masked_by),
                snapshot.source_app ? "known" : "unknown");
  }
  const bool offered = stored.kind == ClipKind::Text && !decision.masked && !stored.masked;
  set_current_clip(offered ? std::optional(stored.id) : std::nullopt);
  publish_capture_status(stored.id, false);
  notify_clip_listeners(stored);
  if (!prepared.site) return;
  SourceSiteSeen seen{*prepared.site, prepared.site_url, snapshot.source_app->process_name,
                      snapshot.source_app->process_id};
  website_symbol_askers_.notify(seen);
}

void CaptureHost::fail_capture(std::uint32_t sequence, const StoreError& error) {
  set_current_clip(std::nullopt);
  publish_capture_status(std::nullopt, false);
  log::get(kCaptureLogTarget).error("capture pipeline failed for clipboard sequence {}: {}", sequence, error.text());
}

void CaptureHost::tidy_duplicate_blob(const std::optional<std::string>& written, const Clip& stored, bool duplicate) {
  if (!written || !duplicate) return;
  if (stored.blob_path && *stored.blob_path == *written) return;
  remove_blob_logged(*written);
}

void CaptureHost::notify_capture_listeners(const ClipboardSnapshot& snapshot, const PrivacyDecision& decision) {
  if (decision.reason != SkipReason::OwnWrite) {
    set_current_clip(std::nullopt);
    publish_capture_status(std::nullopt, false);
  }
  capture_listeners_.notify(snapshot, decision);
}

void CaptureHost::publish_capture_status(std::optional<Id> clip, bool clipboard_empty) {
  {
    std::lock_guard lock(status_mutex_);
    status_clip_ = clip;
  }
  clipboard_empty_ = clipboard_empty;
  status_listeners_.notify();
}

std::optional<Id> CaptureHost::capture_status() const {
  std::lock_guard lock(status_mutex_);
  return status_clip_;
}

CaptureStatus CaptureHost::published_status() const { return {capture_status(), clipboard_empty_.load()}; }

std::optional<Id> CaptureHost::current_clip() const {
  std::lock_guard lock(current_clip_mutex_);
  return current_clip_;
}

void CaptureHost::set_current_clip(std::optional<Id> clip) {
  std::lock_guard lock(current_clip_mutex_);
  current_clip_ = clip;
}

void CaptureHost::remove_blob_logged(std::string_view path) {
  auto removed = parts_.blobs->remove_blob(path);
  if (!removed) log::get(kCaptureLogTarget).warn("could not delete blob {}: {}", path, removed.error().text());
}

PrivacyDecision CaptureHost::capture_text_decision(std::string_view text) {
  ClipboardSnapshot snapshot;
  if (!text.empty()) snapshot.text = std::string(text);
  snapshot.captured_at = utc_time(parts_.clock->now_ms());
  return parts_.privacy->classify_clipboard_privacy(snapshot, parts_.settings->current_settings(), {});
}

PrivacyDecision CaptureHost::classify_snapshot(const ClipboardSnapshot& snapshot, const AppSettings& settings) {
  return parts_.privacy->classify_clipboard_privacy(snapshot, settings, blocked_processes());
}

std::uint8_t CaptureHost::would_capture_text(std::string_view text) {
  const PrivacyDecision decision = capture_text_decision(text);
  if (decision.keep && !decision.masked) return 4;
  return decision.reason == SkipReason::TooLarge ? 0 : 1;
}

bool CaptureHost::capture_decision_for_clipboard(const Clip& clip) {
  if (clip.kind != ClipKind::Text) return false;
  ClipboardSnapshot snapshot;
  if (!clip.content.empty()) snapshot.text = clip.content;
  if (clip.source_process) {
    AppFacts app;
    app.display_name = clip.source_app.value_or(*clip.source_process);
    app.process_name = *clip.source_process;
    app.image_path = clip.source_exe;
    snapshot.source_app = std::move(app);
  }
  snapshot.captured_at = utc_time(parts_.clock->now_ms());
  const AppSettings settings = parts_.settings->current_settings();
  const PrivacyDecision decision = parts_.privacy->classify_clipboard_privacy(snapshot, settings, blocked_processes());
  if (!decision.keep || decision.masked || clip.without_own_rules) return false;
  return !clip.source_site || !site_matches_any(settings.excluded_sites, *clip.source_site);
}

}  // namespace qm
