#include <limits>
#include <variant>

#include "app/field_assist/field_assist_gates.h"
#include "app/field_assist/field_search/field_search.h"
#include "app/paste/clip_resolution.h"
#include "app/state/app_state.h"
#include "app/windows/notice/field_preview.h"
#include "app/windows/notice/notice_window.h"
#include "base/utf8.h"
#include "core/keys/field_key.h"
#include "core/placement/window_placement.h"
#include "core/settings/settings_store.h"
#include "platform/key_capture/key_capture.h"

namespace qm::app {

namespace {

namespace ev = platform::capture_event;

constexpr std::string_view kSearchTitle = "QuillmereSearch";

AppSettings settings_of(const AppState& state) {
  return state.settings ? state.settings->current_settings() : AppSettings{};
}

std::size_t characters(std::string_view text) { return code_points(text).size(); }

// The session, taken out when it is the one of `token`.
std::optional<FieldSearchSession> take_session(FieldSearches& searches, std::uint64_t token) {
  std::lock_guard lock(searches.lock);
  if (!searches.session || searches.session->token != token) return std::nullopt;
  return std::exchange(searches.session, std::nullopt);
}
void store_session(FieldSearches& searches, FieldSearchSession session) {
  std::lock_guard lock(searches.lock);
  searches.session = std::move(session);
}

bool desktop_or_taskbar(const FieldAssistRecord& record, std::uint64_t window) {
  const auto facts = record.parts.window_facts ? record.parts.window_facts(window) : std::nullopt;
  return facts && facts->desktop_or_taskbar;
}

std::optional<core::ScreenRect> pointer_rect(const FieldSearchParts& parts) {
  const auto at = parts.cursor_position ? parts.cursor_position() : std::nullopt;
  if (!at) return std::nullopt;
  return core::ScreenRect{at->first, at->second, 0, 0};
}

void place_box(const FieldSearchParts& parts, const std::optional<core::ScreenRect>& anchor, FieldSearchSession& session) {
  const auto monitor = anchor && parts.monitor_of_rect ? parts.monitor_of_rect(*anchor) : std::nullopt;
  if (!monitor) {
    session.box_placement = kNoBox;
    return;
  }
  const core::FieldSearchBox box = core::place_field_search_box(*monitor, *anchor);
  session.box = box.rect;
  session.box_placement = box.above ? kBoxAbove : kBoxBelow;
}

void began(FieldSearches& searches, FieldAssistRecord& record, AppState& state, const ev::QueryBegun& news,
           bool by_trigger) {
  const FieldSearchParts& parts = searches.parts;
  const std::uint64_t token = news.id;
  const std::uint64_t window = news.window;
  if (!parts.keys || !parts.keys->field_query_open(token)) {
    field_search_log().info("a search in a field was over before it began");
    return;
  }
  end_field_search(searches, record);
  if (!triggers_allowed(state) || popup_visible(record)) {
    parts.keys->end_field_query(token);
    return;
  }
  field_search_log().info("a search in a field began");
  const std::optional<core::ScreenRect> caret = parts.caret_rect ? parts.caret_rect(window) : std::nullopt;
  FieldSearchSession session;
  session.token = token;
  session.window = window;
  std::optional<core::ScreenRect> anchor = caret;
  if (!by_trigger && desktop_or_taskbar(record, window)) {
    session.files_only = true;
    session.erase_typed = caret.has_value();
    if (!caret) {
      // Nothing on the desktop takes the typed query: the key capture keeps it.
      parts.keys->keep_field_query_keys(token);
      anchor = pointer_rect(parts);
    }
  } else {
    session.erase_typed = true;
    session.text_first = parts.line_mode && parts.line_mode(window) == platform::FieldLineMode::SingleLine;
    if (!anchor) anchor = pointer_rect(parts);
  }
  place_box(parts, anchor, session);
  if (by_trigger) {
    const std::size_t typed = characters(trim_unicode(settings_of(state).field_search_trigger));
    (void)erase_typed_characters(searches, window, count_erase(parts, typed, window));
  }
  SearchResult first = search_clips_for_field(state, "", session.files_only, session.text_first);
  session.hits = std::move(first.hits);
  session.held_back = std::move(first.held_back);
  session.more_to_load = first.more_to_load;
  load_more_recent_clips(state, session);
  record.current_search_token.store(token);
  show_field_search_box(searches, state, session);
  // A browser's extension quiets its own suggestions for the page field while the box is over it.
  if (parts.note_search_in_browser && parts.process_of_window)
    if (const auto pid = parts.process_of_window(window); pid && parts.note_search_in_browser(pid))
      searches.browser_told.store(true);
  store_session(searches, std::move(session));
}

void query_changed(FieldSearches& searches, AppState& state, const ev::QueryText& news) {
  std::optional<FieldSearchSession> session = take_session(searches, news.id);
  if (!session) return;
  SearchResult result = search_clips_for_field(state, news.text, session->files_only, session->text_first);
  session->hits = std::move(result.hits);
  session->held_back = std::move(result.held_back);
  session->more_to_load = result.more_to_load;
  session->selected = 0;
  session->first_row = 0;
  session->loaded = 0;
  session->query = news.text;
  load_more_recent_clips(state, *session);
  show_field_search_box(searches, state, *session);
  store_session(searches, std::move(*session));
}

void moved(FieldSearches& searches, AppState& state, const ev::QueryMove& news) {
  std::optional<FieldSearchSession> session = take_session(searches, news.id);
  if (!session) return;
  if (session->selected < session->hits.size()) {
    move_search_selection(*session, news.down);
    load_more_recent_clips(state, *session);
    show_field_search_box(searches, state, *session);
  }
  store_session(searches, std::move(*session));
}

void chosen(FieldSearches& searches, FieldAssistRecord& record, const ev::QueryAccept& news) {
  std::optional<FieldSearchSession> session = take_session(searches, news.id);
  if (!session) return;
  hide_field_search_box(searches, record);
  const std::uint16_t erase = session->erase_typed ? count_erase(searches.parts, characters(session->query), session->window) : 0;
  if (session->selected < session->hits.size()) {
    const auto paste = searches.paste && searches.paste->paste_record ? searches.paste->paste_record() : nullptr;
    auto resolved = paste ? resolve_clip_text(*paste, session->hits[session->selected].clip, true)
                          : std::expected<std::optional<ResolvedClip>, std::string>(std::nullopt);
    if (resolved && *resolved) {
      field_search_log().info("a search in a field put a clip in");
      put_search_choice_in(searches, std::move(**resolved), session->window, erase);
      return;
    }
  }
  (void)erase_typed_characters(searches, session->window, erase);
  field_search_log().info("a search in a field ended with nothing to put in");
}

void taken_back(FieldSearches& searches, FieldAssistRecord& record, const ev::QueryCancel& news) {
  std::optional<FieldSearchSession> session = take_session(searches, news.id);
  if (!session) return;
  hide_field_search_box(searches, record);
  if (session->erase_typed)
    (void)erase_typed_characters(searches, session->window,
                                 count_erase(searches.parts, characters(session->query), session->window));
  field_search_log().info("a search in a field was taken back");
}

void ended(FieldSearches& searches, FieldAssistRecord& record, const ev::QueryEnded& news) {
  if (!take_session(searches, news.id)) return;
  hide_field_search_box(searches, record);
  field_search_log().info("a search in a field ended without a choice");
}

std::uint32_t row_in_box(const FieldSearchSession& session) {
  if (session.selected < session.first_row) return 0;
  const std::size_t row = session.selected - session.first_row;
  return row > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(row);
}

}  // namespace

void handle_field_search_event(FieldSearches& searches, FieldAssistRecord& record, AppState& state,
                               const FieldSearchEvent& event) {
  std::visit(
      [&](const auto& news) {
        using News = std::decay_t<decltype(news)>;
        if constexpr (std::is_same_v<News, ev::QueryBegun>) began(searches, record, state, news, event.from_hook == 1);
        else if constexpr (std::is_same_v<News, ev::QueryText>) query_changed(searches, state, news);
        else if constexpr (std::is_same_v<News, ev::QueryMove>) moved(searches, state, news);
        else if constexpr (std::is_same_v<News, ev::QueryAccept>) chosen(searches, record, news);
        else if constexpr (std::is_same_v<News, ev::QueryCancel>) taken_back(searches, record, news);
        else ended(searches, record, news);
      },
      event.kind);
}

void end_field_search(FieldSearches& searches, FieldAssistRecord& record) {
  std::optional<FieldSearchSession> session;
  {
    std::lock_guard lock(searches.lock);
    session = std::exchange(searches.session, std::nullopt);
  }
  if (!session) return;
  if (searches.parts.keys && searches.parts.keys->field_query_open(session->token))
    searches.parts.keys->end_field_query(session->token);
  hide_field_search_box(searches, record);
}

void hide_field_search_box(FieldSearches& searches, FieldAssistRecord& record) {
  record.current_search_token.store(0);
  if (searches.browser_told.exchange(false) && searches.parts.note_search_in_browser)
    (void)searches.parts.note_search_in_browser(std::nullopt);
  // A box still on its way to the screen is taken down as soon as it shows.
  record.search.generation.fetch_add(1);
  std::optional<std::uint64_t> number;
  {
    std::lock_guard lock(record.search.preview_lock);
    number = std::exchange(record.search.preview_number, std::nullopt);
  }
  if (!number) return;
  if (auto notice = searches.parts.notice.lock()) post_notice_clear(notice, *number);
}

void show_field_search_box(FieldSearches& searches, const AppState& state, const FieldSearchSession& session) {
  if (session.box_placement == kNoBox) return;
  auto notice = searches.parts.notice.lock();
  auto record = searches.record.lock();
  if (!notice || !record) return;
  const AppSettings settings = settings_of(state);
  FieldPreview preview;
  preview.accept_key = field_key_names(accept_key_in_force(settings.field_accept_key));
  preview.toggle_key = field_key_names(toggle_key_in_force(settings.field_toggle_key));
  preview.text = ClipLabel{ClipLabel::Kind::Text, std::string(kSearchTitle), {}};
  FieldSearchList list;
  const std::size_t end = std::min(session.hits.size(), session.first_row + kBoxRows);
  for (std::size_t row = session.first_row; row < end; ++row) list.hits.push_back(session.hits[row].label);
  list.selected = row_in_box(session);
  list.empty_query = session.query.empty();
  list.above = session.box_placement == kBoxAbove;
  preview.search = std::move(list);
  const std::uint64_t generation = record->search.generation.fetch_add(1) + 1;
  SearchPreviewRequest request{{std::move(preview), session.box, notice, std::move(record)}, generation};
  (void)post_notice_job(notice, [request = std::move(request)](NoticeRecord&) mutable {
    show_notice_preview_task(std::move(request));
  });
}

}  // namespace qm::app
