#include "app/field_assist/announce.h"

#include <array>

#include <nlohmann/json.hpp>

#include "app/field_assist/field_assist_log.h"
#include "app/field_assist/field_assist_record.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "core/keys/field_key.h"
#include "core/placeholders/local_moment.h"
#include "core/settings/settings_store.h"
#include "core/store/clips/clip.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

namespace {

constexpr std::array<std::string_view, 4> kAnnouncements = {"shown", "available", "inserted", "hidden"};
constexpr auto kArmedLogEvery = std::chrono::seconds(600);

}  // namespace

std::optional<ClipLabel> label_now(const AppState& state, const AppSettings& settings, const Id& clip_id) {
  if (!state.store) return std::nullopt;
  auto clip = state.store->get_clip(clip_id);
  if (!clip || !*clip) return std::nullopt;
  const LocalMoment now = local_moment(state.clock ? state.clock->now_ms() : system_now_ms());
  return clip_search_label(**clip, now.date, now.seconds_of_day, settings.language == UiLanguage::De ? "de" : "en");
}

std::string_view announcement_text(Announcement announcement) {
  return kAnnouncements[static_cast<std::size_t>(announcement)];
}

json::Json clip_label_json(const ClipLabel& label) {
  json::Json out = json::Json::object();
  switch (label.kind) {
    case ClipLabel::Kind::Title: out["kind"] = "title"; out["text"] = label.text; break;
    case ClipLabel::Kind::Text: out["kind"] = "text"; out["text"] = label.text; break;
    case ClipLabel::Kind::Masked: out["kind"] = "masked"; masked_by_json(out, label.masked_by); break;
  }
  return out;
}

json::Json announce_payload(Announcement announcement, const std::optional<ClipLabel>& label,
                            const AppSettings& settings, std::optional<AnnouncePosition> position) {
  json::Json out = json::Json::object();
  out["announce"] = announcement_text(announcement);
  out["text"] = label ? clip_label_json(*label) : json::Json(nullptr);
  out["acceptKey"] = field_key_names(accept_key_in_force(settings.field_accept_key));
  out["toggleKey"] = field_key_names(toggle_key_in_force(settings.field_toggle_key));
  if (position) out["position"] = {{"index", position->index}, {"count", position->count}};
  return out;
}

void announce_in_notice(Shell& app, const AppState& state, Announcement announcement, std::optional<Id> clip,
                        std::optional<AnnouncePosition> position) {
  const AppSettings settings = state.settings ? state.settings->current_settings() : AppSettings{};
  const std::optional<ClipLabel> label = clip ? label_now(state, settings, *clip) : std::nullopt;
  (void)app.emit(EventTarget::to("notice"), "notice:announce", announce_payload(announcement, label, settings, position));
}

void log_watched_field_armed(FieldAssistRecord& record, bool reported_by_extension,
                             std::optional<bool> extension_serves, bool preview_at_once) {
  std::size_t route = 2;
  if (reported_by_extension) route = 0;
  else if (extension_serves == true) return;  // the extension reports this field itself
  else if (extension_serves) route = 1;
  {
    const Moment now = record.steady_now();
    std::lock_guard lock(record.armed_log_mutex);
    std::optional<Moment>& last = record.armed_logged[route];
    if (last && now - *last < kArmedLogEvery) return;
    last = now;
  }
  constexpr std::array<std::string_view, 3> kRoutes = {"reported by the browser extension",
                                                       "read through Windows in a browser with the extension",
                                                       "read through Windows"};
  field_assist_log().info("a watched field was armed, {}; {}", kRoutes[route],
                          preview_at_once ? "its preview is asked for at once" : "its preview waits for the toggle key");
}

}  // namespace qm::app
