#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/id.h"
#include "base/store_error.h"
#include "core/capture/capture_status.h"
#include "core/capture/listener_list.h"
#include "core/capture/privacy_decision.h"
#include "core/clipboard/clipboard_snapshot.h"
#include "core/store/clips/clip.h"
#include "core/store/clips/prune_rule.h"
#include "core/transforms/transform_names.h"
#include "core/transforms/transform_output.h"

namespace qm {

struct AppSettings;
class BlobFiles;
class ClipStore;
class PolicyReader;
class PrivacyFilter;
class SettingsStore;

// The source program of clips the program makes itself.
inline constexpr std::string_view kOwnAppName = "Quillmere";
inline constexpr std::string_view kOwnProcessName = "quillmere";

// A transform to run for a new clip: its id, its text input when it takes text, and the call.
struct TransformCall {
  TransformId id = TransformId::PlainText;
  std::optional<std::string> text_input;
  std::function<TransformOutput()> run;
};

// What became of a transform's result: 0 stored (detail 1 when masked), 1 nothing to store
// (detail: the failure code, 12 for a picture that does not decode), 2 refused by the privacy
// rules, 3 too large.
struct TransformedClipOutcome {
  std::uint8_t outcome = 0;
  std::uint8_t detail = 0;
  std::optional<Clip> clip;
};

// Every clip that enters the history passes here, so that the privacy rules, retention, the
// listeners and the capture status stay consistent. Built once at start-up; any thread may call
// it. Each list and each of the site source, the current clip and the status has its own short
// lock; none is held while a listener, the store, the settings or the site source is called.
class CaptureHost {
 public:
  struct Parts {
    std::shared_ptr<PrivacyFilter> privacy;
    std::shared_ptr<ClipStore> store;
    std::shared_ptr<const BlobFiles> blobs;
    std::shared_ptr<const SettingsStore> settings;
    std::shared_ptr<const PolicyReader> policy;  // none: no policy is set
    std::shared_ptr<const Clock> clock;
  };
  explicit CaptureHost(Parts parts);

  // One settled clipboard change, on the message thread; failures are logged.
  void run_capture_pipeline(ClipboardSnapshot snapshot);

  // Texts that did not come from the clipboard: only emptiness, the own rules and the size apply.
  PrivacyDecision capture_text_decision(std::string_view text);
  // 4 allowed, 1 private (would be discarded or masked), 0 too large.
  std::uint8_t would_capture_text(std::string_view text);
  // The privacy rules' decision on content that came from elsewhere than a live copy (the
  // system's clipboard history), under these settings.
  PrivacyDecision classify_snapshot(const ClipboardSnapshot& snapshot, const AppSettings& settings);
  // Whether a stored clip may be handed out as the clipboard's content.
  bool capture_decision_for_clipboard(const Clip& clip);

  // A picture the program made itself; publishes no status.
  std::expected<Clip, StoreError> store_generated_clip(const ClipboardPicture& picture);
  std::expected<TransformedClipOutcome, StoreError> store_transformed_clip(const TransformCall& call);

  std::expected<std::uint64_t, StoreError> apply_retention(std::uint32_t max_clips);
  std::expected<std::uint64_t, StoreError> apply_retention_from_settings();
  PruneRule retention_cutoff(std::uint32_t max_clips, std::optional<std::uint32_t> delete_after_minutes) const;

  void add_clip_listener(std::function<void(const Clip&)> listener) { clip_listeners_.add(std::move(listener)); }
  void add_status_listener(std::function<void()> listener) { status_listeners_.add(std::move(listener)); }
  void add_website_symbol_asker(std::function<void(const SourceSiteSeen&)> asker) { website_symbol_askers_.add(std::move(asker)); }
  void add_capture_listener(std::function<void(const ClipboardSnapshot&, const PrivacyDecision&)> listener) {
    capture_listeners_.add(std::move(listener));
  }
  void add_pruned_id_listener(std::function<void(const std::vector<Id>&)> listener) {
    pruned_id_listeners_.add(std::move(listener));
  }
  void add_pruned_clip_listener(std::function<void(const std::vector<Clip>&)> listener) {
    pruned_clip_listeners_.add(std::move(listener));
  }
  void set_browser_site_source(BrowserSiteSource source);

  void notify_clip_listeners(const Clip& clip) { clip_listeners_.notify(clip); }
  void notify_capture_listeners(const ClipboardSnapshot& snapshot, const PrivacyDecision& decision);
  void publish_capture_status(std::optional<Id> clip, bool clipboard_empty);
  // The published status's clip.
  std::optional<Id> capture_status() const;
  CaptureStatus published_status() const;
  // The stored text clip the clipboard holds now, as far as the program knows.
  std::optional<Id> current_clip() const;
  void set_current_clip(std::optional<Id> clip);

  // Never fails: an error is logged.
  void remove_blob_logged(std::string_view path);

 private:
  struct Prepared;
  struct Verdict;
  // The pipeline's stages, in order.
  Verdict decide_capture(const ClipboardSnapshot& snapshot, const AppSettings& settings);
  void find_source(const ClipboardSnapshot& snapshot, const std::optional<TabSite>& tab, Prepared& prepared);
  std::expected<bool, StoreError> take_content(const ClipboardSnapshot& snapshot, Prepared& prepared);
  void store_captured(const ClipboardSnapshot& snapshot, const PrivacyDecision& decision, std::uint32_t max_clips,
                      Prepared& prepared);
  std::vector<std::string> blocked_processes() const;
  std::optional<TabSite> tab_site_of(const ClipboardSnapshot& snapshot);
  std::expected<void, StoreError> unmask_known_picture(Prepared& prepared);
  std::expected<Clip, StoreError> insert_own_clip(struct CapturedClip captured, const std::optional<std::string>& blob);
  void announce_stored(const ClipboardSnapshot& snapshot, const PrivacyDecision& decision, const Prepared& prepared,
                       const Clip& stored, bool duplicate, std::uint64_t pruned);
  void fail_capture(std::uint32_t sequence, const StoreError& error);
  void tidy_duplicate_blob(const std::optional<std::string>& written, const Clip& stored, bool duplicate);

  const Parts parts_;
  ListenerList<> status_listeners_;
  ListenerList<const Clip&> clip_listeners_;
  ListenerList<const SourceSiteSeen&> website_symbol_askers_;  // after a clip from a website is stored
  ListenerList<const ClipboardSnapshot&, const PrivacyDecision&> capture_listeners_;
  ListenerList<const std::vector<Id>&> pruned_id_listeners_;
  ListenerList<const std::vector<Clip>&> pruned_clip_listeners_;
  mutable std::mutex site_source_mutex_;
  std::shared_ptr<const BrowserSiteSource> site_source_;
  mutable std::mutex current_clip_mutex_;
  std::optional<Id> current_clip_;
  mutable std::mutex status_mutex_;
  std::optional<Id> status_clip_;
  std::atomic<bool> clipboard_empty_{false};
};

}  // namespace qm
