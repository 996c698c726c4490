#include "app/commands/popup/clipboard_quick_transform.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "app/capture/capture_record.h"
#include "app/commands/popup/made_picture.h"
#include "app/commands/popup/transform_reading.h"
#include "app/paste/clip_resolution.h"
#include "app/paste/paste_record.h"
#include "app/paste/paste_road.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/windows/notice/show_toast.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/prepare_popup_target.h"
#include "core/capture/capture_host.h"
#include "core/capture/target_matching.h"
#include "core/placeholders/local_moment.h"
#include "core/settings/settings_store.h"
#include "core/store/sqlite_clip_store.h"
#include "core/transforms/transform_catalogue.h"
#include "core/transforms/transform_error.h"
#include "core/view/transform_takes_kind.h"

namespace qm::app {

namespace {

// The quick transform of the clip's assignment that applies to the remembered target now; none
// while assignments are off by policy, for a clip without assignments or without a target.
std::optional<TransformId> assigned_quick_transform(const QuickTransformParts& parts, const Clip& clip) {
  if (clip.assignments.empty() || !policy_allows_assignments(parts.state)) return std::nullopt;
  std::vector<AssignmentTarget> targets;
  targets.reserve(clip.assignments.size());
  for (const StoredAssignment& entry : clip.assignments) targets.push_back(entry.target);
  const std::optional<PopupTargetInfo> target = describe_popup_target(parts.popup, parts.state, targets);
  if (!target) return std::nullopt;
  const TargetContext context{.site = target->site,
                              .app_name = target->app.display_name.value_or(target->app.name),
                              .process_name = target->app.name,
                              .site_applies = true,
                              .fields_apply = assignments_allowed(parts.state)};
  const LocalMoment now = local_moment(parts.state.clock->now_ms());
  const std::chrono::year_month_day date{std::chrono::year(now.date.year), std::chrono::month(now.date.month),
                                         std::chrono::day(now.date.day)};
  return quick_transform_for_context(clip.assignments, context, date, now.seconds_of_day);
}

// A made text goes in as a pasted text does: the earlier clipboard comes back, then the clip
// itself when the setting keeps pasted clips there.
void paste_text_of(PasteRecord& paste, const Id& clip, std::string text) {
  std::optional<ResolvedClip> after = resolve_clip_after_paste(paste, clip);
  (void)paste_clip_into_target(paste, paste_content::Text{std::move(text)}, PasteSource{.clip = clip},
                               RestoreMode::Always, std::move(after), false);
}

}  // namespace

TransformId choose_quick_transform(const Clip& clip, std::optional<TransformId> assigned, const QuickTransforms& quick) {
  if (assigned && transform_takes_kind(*assigned, clip.kind)) return *assigned;
  if (clip.quick_transform && transform_takes_kind(*clip.quick_transform, clip.kind)) return *clip.quick_transform;
  switch (clip.kind) {
    case ClipKind::Text: return quick.text;
    case ClipKind::Image: return quick.image;
    case ClipKind::Files: break;
  }
  return quick.files;
}

void clipboard_quick_transform(const QuickTransformParts& parts) {
  AppState& state = parts.state;
  remember_foreground_target(parts.popup);
  const std::optional<Id> on_clipboard = parts.capture.host ? parts.capture.host->capture_status() : std::nullopt;
  if (!on_clipboard || !state.store) return parts.show_toast("toast.clipboardQuickNothing");
  auto read = state.store->get_clip(*on_clipboard);
  if (!read || !*read) return parts.show_toast("toast.clipboardQuickNothing");
  const Clip& clip = **read;
  if (clip.masked) return parts.show_toast("toast.clipboardQuickMasked");

  const AppSettings settings = state.settings ? state.settings->current_settings() : AppSettings{};
  const TransformId transform = choose_quick_transform(clip, assigned_quick_transform(parts, clip), settings.quick_transforms);
  const std::string_view name = transform_name(transform);
  if (std::ranges::find(settings.hidden_transforms, name) != settings.hidden_transforms.end())
    return parts.show_toast("toast.quickTransformOff");

  if (transform == TransformId::PlainText) {
    auto resolved = resolve_clip_text(parts.paste, clip.id, false);
    if (!resolved || !*resolved) return parts.show_toast("transform.errRequest");
    std::optional<ResolvedClip> after = resolve_clip_after_paste(parts.paste, clip.id);
    (void)paste_clip_into_target(parts.paste, (*resolved)->content, (*resolved)->source, RestoreMode::Always,
                                 std::move(after), false);
    return;
  }
  auto output = preview_transform(state, parts.popup, transform, clip.id);
  if (!output) return parts.show_toast("transform.errRequest");
  if (!output->ok) return parts.show_toast(transform_error_key(output->error.value_or(TransformError::NotText)));
  if (!output->png) return paste_text_of(parts.paste, clip.id, std::move(output->text));
  auto made = keep_made_picture(parts.paste, parts.capture, *output);
  if (!made || !*made) return parts.show_toast("transform.errRequest");
  (void)paste_made_picture(parts.paste, **made, clip.id);
}

std::function<void()> clipboard_quick_transform_action(Shell& app) {
  return [&app] {
    auto state = app.state().find<AppState>();
    auto paste = app.state().find<PasteRecord>();
    auto popup = app.state().find<PopupRecord>();
    auto capture = app.state().find<CaptureRecord>();
    if (!state || !paste || !popup || !capture) return;
    clipboard_quick_transform({*state, *paste, *popup, *capture, [&app](std::string_view key) {
                                 show_toast(app, Toast{std::string(key)});
                               }});
  };
}

}  // namespace qm::app
