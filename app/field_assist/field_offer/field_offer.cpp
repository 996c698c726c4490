#include "app/field_assist/field_offer/field_offer.h"

#include <algorithm>
#include <limits>
#include <variant>

#include "app/field_assist/announce.h"
#include "app/field_assist/field_assist_gates.h"
#include "app/field_assist/field_assist_log.h"
#include "app/field_assist/field_assist_loop.h"
#include "app/field_assist/field_paste/page_paste.h"
#include "app/paste/paste_record.h"
#include "app/state/app_state.h"
#include "app/windows/notice/field_preview.h"
#include "app/windows/notice/notice_window.h"
#include "core/capture/site_matching.h"
#include "core/field_matching/field_matching.h"
#include "core/settings/settings_store.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/sqlite_clip_store.h"
#include "platform/key_capture/key_capture.h"

namespace qm::app {

namespace {

namespace ev = platform::capture_event;
using News = platform::FieldWatchEvent;

constexpr std::chrono::seconds kUnreadLogEvery{600};
constexpr std::int32_t kPageFieldMark = std::numeric_limits<std::int32_t>::min();  // 0x80000000

AppSettings settings_of(const AppState& state) {
  return state.settings ? state.settings->current_settings() : AppSettings{};
}

std::uint32_t capped(std::size_t value) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

bool offer_open(const FieldOffer& offer) { return offer.state != FieldOfferState::None; }

void clear_offer_timers(FieldAssistRecord& record) {
  std::lock_guard lock(record.timers_mutex);
  record.timers.offer_expires_at.reset();
  record.timers.offer_poll_at.reset();
}

void clear_notice(const FieldOfferParts& parts, std::uint64_t number) {
  if (auto notice = parts.notice.lock()) post_notice_clear(notice, number);
}

bool screen_reader_on(const FieldOfferParts& parts) { return parts.keys && parts.keys->screen_reader_on(); }

void log_unread_emptiness(FieldAssistRecord& record) {
  {
    const Moment now = record.steady_now();
    std::lock_guard lock(record.unread_log_mutex);
    if (record.unread_logged && now - *record.unread_logged < kUnreadLogEvery) return;
    record.unread_logged = now;
  }
  field_assist_log().info("a watched field matched but its emptiness could not be read; preview on the toggle key only");
}

// Step 4: the page's facts stored into the targets that lack them; whether any was.
bool take_in_page_facts(FieldAssistRecord& record, const FieldOfferParts& parts, AppState& state,
                        const FocusedField& field, const std::vector<FieldAssignmentMatch>& matches) {
  if (!field.page_facts || !state.store) return false;
  const auto [today, second] = parts.local_now ? parts.local_now() : std::pair{std::chrono::year_month_day{}, 0u};
  bool updated = false;
  for (const FieldAssignmentMatch& match : matches) {
    const auto list = watched_fields(record);
    const std::pair key{match.clip_id, match.assignment_id};
    const auto changed = find_watched_field(*list, key, field);
    if (!changed) continue;
    const auto entry = std::ranges::find_if(*changed, [&](const WatchedField& w) {
      return w.clip_id == key.first && w.assignment_id == key.second;
    });
    if (entry == changed->end()) continue;
    auto stored = update_assignment_target(*state.store, key.first, key.second, entry->target, today, second);
    if (!stored) {
      field_assist_log().warn("a field could not take in what its page says: {}", stored.error().text());
      continue;
    }
    updated = updated || *stored;
  }
  return updated;
}

bool same_matches(const FieldOffer& offer, const std::vector<FieldAssignmentMatch>& matches) {
  if (offer.candidates.size() != matches.size() || offer.assignments.size() != matches.size()) return false;
  for (std::size_t i = 0; i < matches.size(); ++i)
    if (offer.candidates[i] != matches[i].clip_id || offer.assignments[i] != matches[i].assignment_id) return false;
  return true;
}

bool serial_current(const FieldOfferParts& parts, std::uint64_t serial) {
  return !parts.current_serial || parts.current_serial() == serial;
}

bool window_may_offer(FieldAssistRecord& record, const FieldOfferParts& parts, const AppState& state,
                      std::uint64_t window, std::uint64_t serial) {
  if (record.handlers.field_pick_pending && record.handlers.field_pick_pending()) return false;
  if (!assignments_allowed(state) || popup_visible(record)) return false;
  if (parts.keys && parts.keys->layout_uses_ime(window)) return false;
  const auto facts = record.parts.window_facts ? record.parts.window_facts(window) : std::nullopt;
  if (!facts || facts->elevated) return false;
  return serial_current(parts, serial);
}

void field_described(FieldAssistRecord& record, const FieldOfferParts& parts, AppState& state, const News::Found& found) {
  if (!found.field || !serial_current(parts, found.generation)) return;
  const FocusedField& field = *found.field;
  const std::uint64_t serial = found.generation;
  const std::uint64_t window = found.window;
  const AppSettings settings = settings_of(state);
  if (field.page_key && site_matches_any(settings.excluded_sites, *field.page_key)) return end_field_offer(record);

  const auto list = watched_fields(record);
  const auto [today, second] = parts.local_now ? parts.local_now() : std::pair{std::chrono::year_month_day{}, 0u};
  const std::vector<FieldAssignmentMatch> matches = match_field_assignments(field, *list, today, second);
  if (matches.empty()) return end_field_offer(record);

  if (take_in_page_facts(record, parts, state, field, matches))
    (void)post_field_assist(record, assist_event::ReloadAssignments{});
  if (!field.has_text) log_unread_emptiness(record);
  if (!window_may_offer(record, parts, state, window, serial)) return end_field_offer(record);

  const bool reader = screen_reader_on(parts);
  bool same = false;
  {
    std::lock_guard lock(record.offer.lock);
    const FieldOffer& offer = record.offer;
    same = offer_open(offer) && offer.field_window == window && offer.runtime_id == field.runtime_id &&
           same_matches(offer, matches);
  }
  if (same) return refresh_field_offer_owner(record, parts, serial, reader);
  end_field_offer(record);
  const std::uint32_t pid = parts.process_of_window ? parts.process_of_window(window).value_or(0) : 0;
  if (!parts.keys || !parts.keys->capture_keys_for_field(window, serial, reader ? 1 : 0)) return;
  parts.keys->set_field_capture_switch(serial, matches.size() > 1);
  const std::uint64_t generation = record.offer_generation.fetch_add(1) + 1;
  record.offer_capture_token.store(serial);

  const bool fixed = is_page_field_id(field.runtime_id);
  const std::optional<core::ScreenRect> caret = fixed || !parts.caret_rect ? std::nullopt : parts.caret_rect(window);
  if (parts.set_watch_target) parts.set_watch_target(pid, window, caret, serial, fixed);
  {
    std::lock_guard lock(record.offer.lock);
    FieldOffer& offer = record.offer;
    offer.state = FieldOfferState::Offered;
    offer.index = 0;
    offer.lead = false;
    offer.lead_text.reset();
    offer.candidates.clear();
    offer.assignments.clear();
    for (const FieldAssignmentMatch& match : matches) {
      offer.candidates.push_back(match.clip_id);
      offer.assignments.push_back(match.assignment_id);
    }
    offer.runtime_id = field.runtime_id;
    offer.page_key = field.page_key;
    offer.pick = 0;
    offer.pick_notice = 0;
    offer.preview_requested = false;
    offer.opened_by = offer.confirmed_by = serial;
    offer.generation = generation;
    offer.field_window = window;
    offer.field_key = std::to_string(serial);
    offer.anchor = caret;
    offer.fixed_caret = fixed;
    offer.control_kind = field.kind;
  }
  const std::optional<AnnouncePosition> position =
      matches.size() > 1 ? std::optional(AnnouncePosition{1, capped(matches.size())}) : std::nullopt;
  if (reader && parts.app) announce_in_notice(*parts.app, state, Announcement::Available, matches.front().clip_id, position);

  bool at_once = matches.front().preview_now && field.has_text == false && !reader &&
                 !(parts.notice_busy && parts.notice_busy());
  if (at_once && parts.covered && parts.covered(window, caret)) at_once = false;
  const std::optional<bool> serves = pid != 0 && parts.extension_serves ? parts.extension_serves(pid) : std::nullopt;
  log_watched_field_armed(record, fixed, serves, at_once);
  if (at_once && parts.app) notice_field_offer(record, *parts.app, false);
}

void no_field(FieldAssistRecord& record, std::uint64_t serial) {
  bool end = false;
  {
    std::lock_guard lock(record.offer.lock);
    end = offer_open(record.offer) && serial >= record.offer.confirmed_by;
  }
  if (end) end_field_offer(record);
}

void target_moved(FieldAssistRecord& record, const FieldOfferParts& parts, const AppState& state, std::uint64_t owner,
                  bool caret_only) {
  if (!assignments_allowed(state)) return end_field_offer(record);
  if (caret_only) {
    std::lock_guard lock(record.offer.lock);
    if (!offer_open(record.offer) || record.offer.opened_by != owner || record.offer.pick != 2) return;
  }
  release_field_offer_pick(record, parts, state, owner, false);
}

void foreground_changed(FieldAssistRecord& record, std::uint64_t window) {
  bool end = false;
  {
    std::lock_guard lock(record.offer.lock);
    end = offer_open(record.offer) && record.offer.field_window != window;
  }
  if (end) end_field_offer(record);
}

void preview_shown(FieldAssistRecord& record, const FieldOfferParts& parts, const assist_event::OfferPreviewShown& shown) {
  bool ours = false;
  bool same_generation = false;
  {
    std::lock_guard lock(record.offer.lock);
    FieldOffer& offer = record.offer;
    same_generation = offer_open(offer) && offer.generation == shown.generation;
    ours = same_generation && (offer.preview_requested || offer.pick != 0);
    if (ours && shown.shown) {
      offer.pick = 1;
      offer.pick_notice = shown.notice;
      offer.preview_requested = false;
    }
  }
  if (shown.shown && !ours) return clear_notice(parts, shown.notice);
  if (!shown.shown && same_generation) end_field_offer(record);
}

void preview_drawn(FieldAssistRecord& record, const FieldOfferParts& parts, const AppState& state,
                   const assist_event::PreviewDrawn& drawn) {
  if (!assignments_allowed(state)) return end_field_offer(record);
  std::uint64_t owner = 0;
  {
    std::lock_guard lock(record.offer.lock);
    FieldOffer& offer = record.offer;
    if (!offer_open(offer) || offer.pick != 1 || offer.pick_notice != drawn.notice) return;
    offer.pick = 2;
    offer.pick_notice = drawn.notice;
    owner = offer.opened_by;
  }
  if (parts.keys) parts.keys->arm_field_capture_accept(owner, drawn.answer);
  std::lock_guard lock(record.timers_mutex);
  record.timers.offer_expires_at.reset();
  record.timers.offer_poll_at = record.steady_now() + kOfferPollEvery;
}

void preview_gone(FieldAssistRecord& record, const assist_event::PreviewGone& gone) {
  bool end = false;
  {
    std::lock_guard lock(record.offer.lock);
    const FieldOffer& offer = record.offer;
    end = offer_open(offer) && offer.pick != 0 && offer.pick_notice == gone.notice;
  }
  if (end) end_field_offer(record);
}

void watch_list_ready(FieldAssistRecord& record) {
  const auto list = watched_fields(record);
  bool end = false;
  {
    std::lock_guard lock(record.offer.lock);
    const FieldOffer& offer = record.offer;
    if (!offer_open(offer)) return;
    for (std::size_t i = 0; i < offer.candidates.size() && i < offer.assignments.size() && !end; ++i)
      end = std::ranges::none_of(*list, [&](const WatchedField& w) {
        return w.clip_id == offer.candidates[i] && w.assignment_id == offer.assignments[i];
      });
  }
  if (end) end_field_offer(record);
}

// What accept took from the offer.
struct Chosen {
  Id clip;
  std::vector<std::int32_t> runtime_id;
  std::optional<std::string> page_key;
  std::uint64_t window = 0;
  ControlKind control = ControlKind::Edit;
};

bool field_still_the_offers(FieldAssistRecord& record, const FieldOfferParts& parts, const Chosen& chosen) {
  if (is_page_field_id(chosen.runtime_id)) {
    const auto front = record.parts.foreground_window ? record.parts.foreground_window() : std::nullopt;
    if (front != chosen.window) return false;
    const auto reported = parts.page_field_of_process ? parts.page_field_of_process(chosen.window) : std::nullopt;
    return reported && static_cast<std::int32_t>(reported->field) == chosen.runtime_id[2] &&
           reported->page_key == chosen.page_key;
  }
  return parts.still_focused && parts.still_focused(chosen.window, chosen.runtime_id, chosen.page_key);
}

// Step 7: the offer ends and the key goes on, but only into the offer's own window while it is
// in front; a replayed Tab must never land in another program.
void cannot_accept(FieldAssistRecord& record, const FieldOfferParts& parts, const AppState& state,
                   std::optional<std::uint64_t> window) {
  end_field_offer(record);
  if (!window) {
    field_assist_log().info("the accept key is not sent on: no offer holds its window");
    return;
  }
  if (parts.paste) send_accept_key_on(*parts.paste, state, window);
}

void accept_offer(FieldAssistRecord& record, const FieldOfferParts& parts, AppState& state, std::uint64_t owner) {
  std::optional<Chosen> chosen;
  std::optional<std::uint64_t> window;
  {
    std::lock_guard lock(record.offer.lock);
    const FieldOffer& offer = record.offer;
    if (offer_open(offer) && offer.opened_by == owner) {
      window = offer.field_window;
      const bool lead_chosen = offer.lead && offer.index == 0;
      const std::uint32_t at = offer.index - (offer.lead && offer.index > 0 ? 1 : 0);
      if (offer.pick == 2 && offer.state == FieldOfferState::Showing && !lead_chosen && at < offer.candidates.size())
        chosen = Chosen{offer.candidates[at], offer.runtime_id, offer.page_key, offer.field_window, offer.control_kind};
    }
  }
  if (!chosen || !assignments_allowed(state) || popup_visible(record) || !field_still_the_offers(record, parts, *chosen))
    return cannot_accept(record, parts, state, window);
  const auto paste_record = parts.paste && parts.paste->paste_record ? parts.paste->paste_record() : nullptr;
  if (!paste_record) return cannot_accept(record, parts, state, window);
  auto resolved = resolve_clip_text(*paste_record, chosen->clip, true);
  if (!resolved || !*resolved) return cannot_accept(record, parts, state, window);

  release_field_offer_pick(record, parts, state, owner, false);
  {
    std::lock_guard lock(record.offer.lock);
    drop_offer_lead(record.offer);
    record.offer.state = FieldOfferState::Offered;
  }
  ResolvedClip clip = std::move(**resolved);
  DesktopPasteJob desktop{std::move(clip.content), clip.source, chosen->window, 0, std::nullopt, owner};
  if (is_page_field_id(chosen->runtime_id)) {
    const std::optional<std::uint32_t> pid = parts.process_of_window ? parts.process_of_window(chosen->window) : std::nullopt;
    const bool bridge = parts.paste->bridge_state && parts.paste->bridge_state();
    if (pid && bridge)
      if (auto text = page_paste_text(desktop.content, chosen->control)) {
        start_page_paste(parts.paste, PagePasteJob{*pid, static_cast<std::uint32_t>(chosen->runtime_id[2]),
                                                   std::move(*text), std::nullopt, std::move(desktop)});
        return;
      }
  }
  start_desktop_paste(parts.paste, std::move(desktop));
}

}  // namespace

bool is_page_field_id(const std::vector<std::int32_t>& runtime_id) {
  return runtime_id.size() == 3 && runtime_id[0] == kPageFieldMark;
}

std::optional<std::vector<WatchedField>> find_watched_field(const std::vector<WatchedField>& watched,
                                                            const std::pair<Id, Id>& key, const FocusedField& field) {
  std::vector<WatchedField> copy = watched;
  const auto entry = std::ranges::find_if(copy, [&](const WatchedField& w) {
    return w.clip_id == key.first && w.assignment_id == key.second;
  });
  if (entry == copy.end() || entry->target.fingerprint.page || !field.page_facts) return std::nullopt;
  std::optional<PageFingerprint> page = page_fingerprint_of(*field.page_facts);
  if (!page) return std::nullopt;
  entry->target.fingerprint.page = std::move(page);
  return copy;
}

void release_field_offer_pick(FieldAssistRecord& record, const FieldOfferParts& parts, const AppState& state,
                              std::uint64_t owner, bool announce) {
  std::uint8_t pick = 0;
  std::uint64_t notice = 0;
  {
    std::lock_guard lock(record.offer.lock);
    FieldOffer& offer = record.offer;
    if (!offer_open(offer) || offer.opened_by != owner) return;
    pick = offer.pick;
    notice = offer.pick_notice;
    offer.state = FieldOfferState::Offered;
    offer.pick = 0;
    offer.pick_notice = 0;
    offer.preview_requested = false;
    // A preview still on its way belongs to the old generation: its answer clears it again.
    if (pick == 1) offer.generation = record.offer_generation.fetch_add(1) + 1;
  }
  if (parts.keys) parts.keys->hand_back_field_capture(owner);
  if (pick != 0) clear_notice(parts, notice);
  clear_offer_timers(record);
  if (announce && parts.app) announce_in_notice(*parts.app, state, Announcement::Hidden, std::nullopt, std::nullopt);
}

void refresh_field_offer_owner(FieldAssistRecord& record, const FieldOfferParts& parts, std::uint64_t serial,
                               bool screen_reader) {
  std::uint64_t opened_by = 0;
  {
    std::lock_guard lock(record.offer.lock);
    if (!offer_open(record.offer)) return;
    record.offer.confirmed_by = serial;
    opened_by = record.offer.opened_by;
  }
  // The capture token stays the opening serial: the paste hands the keys back under it.
  if (!parts.keys || !parts.keys->refresh_field_capture(opened_by, screen_reader ? 1 : 0)) end_field_offer(record);
}

void handle_offer_key(FieldAssistRecord& record, const FieldOfferParts& parts, AppState& state,
                      const assist_event::OfferKey& key) {
  const std::uint64_t owner = key.value;
  if (key.reason == platform::kSignalAccepted) return accept_offer(record, parts, state, owner);
  {
    std::lock_guard lock(record.offer.lock);
    if (!offer_open(record.offer) || record.offer.opened_by != owner) return;
  }
  switch (key.reason) {
    case platform::kSignalToggled:
      if (parts.app) notice_field_offer(record, *parts.app, false);
      return;
    case platform::kSignalToggledAgain:
      if (parts.app) notice_field_offer(record, *parts.app, true);
      return;
    case platform::kSignalDismissed: return release_field_offer_pick(record, parts, state, owner, true);
    case platform::kSignalFieldEnded: {
      release_field_offer_pick(record, parts, state, owner, false);
      std::lock_guard lock(record.offer.lock);
      if (offer_open(record.offer) && record.offer.lead) drop_offer_lead(record.offer);
      return;
    }
    case platform::kSignalFieldLeft: return end_field_offer(record);
    default: return;
  }
}

void handle_field_offer_news(FieldAssistRecord& record, const FieldOfferParts& parts, AppState& state,
                             FieldAssistEvent& event) {
  if (auto* news = std::get_if<assist_event::FieldNews>(&event)) {
    std::visit([&](auto& what) {
      using W = std::decay_t<decltype(what)>;
      if constexpr (std::is_same_v<W, News::Found>) field_described(record, parts, state, what);
      else if constexpr (std::is_same_v<W, News::NoField>) no_field(record, what.generation);
      else if constexpr (std::is_same_v<W, News::TargetMoved>) target_moved(record, parts, state, what.token, false);
      else if constexpr (std::is_same_v<W, News::CaretMoved>) target_moved(record, parts, state, what.token, true);
      else foreground_changed(record, what.window);
    }, news->news.what);
  } else if (auto* key = std::get_if<assist_event::OfferKey>(&event)) {
    handle_offer_key(record, parts, state, *key);
  } else if (auto* shown = std::get_if<assist_event::OfferPreviewShown>(&event)) {
    preview_shown(record, parts, *shown);
  } else if (auto* drawn = std::get_if<assist_event::PreviewDrawn>(&event)) {
    preview_drawn(record, parts, state, *drawn);
  } else if (auto* gone = std::get_if<assist_event::PreviewGone>(&event)) {
    preview_gone(record, *gone);
  } else if (std::holds_alternative<assist_event::WatchListReady>(event)) {
    watch_list_ready(record);
  }
}

void install_field_offer(const std::shared_ptr<FieldAssistRecord>& shared, std::shared_ptr<FieldOfferParts> parts,
                         std::function<std::shared_ptr<AppState>()> state) {
  FieldAssistRecord& record = *shared;
  FieldAssistRecord* self = shared.get();  // the record owns these handlers and outlives them
  record.handlers.field_offer = [parts, state, self](FieldAssistEvent& event) {
    if (auto held = state ? state() : nullptr) handle_field_offer_news(*self, *parts, *held, event);
  };
  record.handlers.end_offer_capture = [parts](std::uint64_t owner, std::uint64_t preview) {
    if (parts->keys) parts->keys->end_field_capture(owner);
    if (preview != 0) clear_notice(*parts, preview);
  };
  record.seams.end_field_offer = [self] { end_field_offer(*self); };
  record.seams.reset_field_search_pick = [parts, state, self] {
    std::uint64_t owner = 0;
    {
      std::lock_guard lock(self->offer.lock);
      owner = self->offer.opened_by;
    }
    if (auto held = state ? state() : nullptr) release_field_offer_pick(*self, *parts, *held, owner, true);
  };
  record.seams.watched_field_key = [self]() -> std::optional<std::string> {
    std::lock_guard lock(self->offer.lock);
    if (!offer_open(self->offer)) return std::nullopt;
    return self->offer.field_key;
  };
}

}  // namespace qm::app
