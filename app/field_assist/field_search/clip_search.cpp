#include <algorithm>
#include <array>
#include <limits>

#include "app/field_assist/field_search/field_search.h"
#include "app/state/app_state.h"
#include "base/utf8.h"
#include "core/placeholders/local_moment.h"
#include "core/settings/settings_store.h"
#include "core/store/db/search_table.h"
#include "core/store/search/clip_query.h"
#include "core/store/sqlite_clip_store.h"
#include "core/transforms/text/letter_case.h"

namespace qm::app {

namespace {

constexpr std::uint64_t kPageRows = 200;
// A text whose match differs in case is compared over its first 16 KiB: a keystroke must not
// lower-case whole documents.
constexpr std::size_t kComparedBytes = 16 * 1024;
// A label is one line of at most 80 characters: 4 KiB of the text is plenty to find it in.
constexpr std::size_t kLabelBytes = 4 * 1024;
constexpr std::uint16_t kMostBackspaces = std::numeric_limits<std::uint16_t>::max();

std::string_view capped(std::string_view text) { return utf8_prefix(text, kComparedBytes); }

// Length of the UTF-8 sequence led by `lead` (the text is valid UTF-8).
std::size_t sequence_length(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

char32_t decode_at(std::string_view text, std::size_t at) {
  const std::u32string one = code_points(text.substr(at, sequence_length(text[at])));
  return one.empty() ? U'\uFFFD' : one.front();
}

bool all_word_characters(std::string_view text) {
  for (char32_t c : code_points(text))
    if (!is_word_character(c)) return false;
  return true;
}

// A word of the title (a run of letters and digits) starts with the query.
bool word_starts_with(std::string_view title, std::string_view query) {
  if (!all_word_characters(query)) return false;
  bool after_other = true;
  for (std::size_t at = 0; at < title.size(); at += sequence_length(title[at])) {
    const bool word = is_word_character(decode_at(title, at));
    if (word && after_other && title.substr(at).starts_with(query)) return true;
    after_other = !word;
  }
  return false;
}

bool non_text(const Clip& clip) { return clip.kind != ClipKind::Text; }

SearchHit hit_of(const Clip& clip, const LocalMoment& now, std::string_view language) {
  return {clip.id, clip_search_label(clip, now.date, now.seconds_of_day, language)};
}

// The labels show date placeholders as of now, in the settings' language.
struct LabelMoment {
  LocalMoment now;
  std::string_view language;
};
LabelMoment label_moment(const AppState& state) {
  const AppSettings settings = state.settings ? state.settings->current_settings() : AppSettings{};
  return {local_moment(state.clock ? state.clock->now_ms() : system_now_ms()),
          settings.language == UiLanguage::De ? "de" : "en"};
}

void search_failed(const StoreError& error) { field_search_log().warn("the clips could not be searched: {}", error.text()); }

std::optional<std::vector<Clip>> query_rows(const AppState& state, const ClipQuery& query) {
  if (!state.store) return std::nullopt;
  auto rows = state.store->query_clips(query);
  if (!rows) {
    search_failed(rows.error());
    return std::nullopt;
  }
  return std::move(*rows);
}

// Pictures and files only, newest first: one query for each kind.
std::optional<std::vector<Clip>> query_pictures_and_files(const AppState& state, ClipQuery query) {
  std::vector<Clip> rows;
  query.order = ClipOrder::Newest;
  for (ClipKind kind : {ClipKind::Files, ClipKind::Image}) {
    query.kind = kind;
    auto page = query_rows(state, query);
    if (!page) return std::nullopt;
    std::ranges::move(*page, std::back_inserter(rows));
  }
  std::erase_if(rows, [](const Clip& clip) { return !non_text(clip); });
  std::ranges::stable_sort(rows, std::greater<>{}, &Clip::created_at);
  return rows;
}

// A text clip is graded on its head first: the store found the typed text in it as typed, so a
// text that holds it as typed but does not start with it gets grade 4 without its whole length
// being lower-cased. Only the other texts (the query's case differs, or its words stand apart)
// are compared in full.
std::optional<std::uint8_t> grade_row(const Clip& clip, std::string_view typed, std::string_view form) {
  if (clip.title && !clip.title->empty()) {
    const SearchEntry titled{clip.title, {}, non_text(clip), true};
    if (const auto grade = match_search_entry(titled, form)) return grade;
  }
  if (clip.masked) return std::nullopt;
  if (clip.kind == ClipKind::Text && clip.content.find(typed) != std::string::npos) {
    // Lower-casing never shortens a character below a quarter of its bytes.
    const std::string head = search_form(utf8_prefix(clip.content, form.size() * 4 + 4));
    return head.starts_with(form) ? 3 : 4;
  }
  const SearchEntry entry{std::nullopt, clip_text_for_search(clip.kind, capped(clip.content)), non_text(clip), false};
  return match_search_entry(entry, form);
}

}  // namespace

std::string search_form(std::string_view text) { return nfc(lower_text(utf8_lossy(text))); }

std::optional<std::uint8_t> match_search_entry(const SearchEntry& entry, std::string_view query_form) {
  if (entry.title && !entry.title->empty()) {
    const std::string title = search_form(capped(*entry.title));
    if (title.starts_with(query_form)) return 0;
    if (word_starts_with(title, query_form)) return 1;
    if (title.find(query_form) != std::string::npos) return 2;
  }
  if (entry.masked) return std::nullopt;
  const std::string text = search_form(capped(entry.text));
  if (text.starts_with(query_form)) return 3;
  if (text.find(query_form) != std::string::npos) return 4;
  return std::nullopt;
}

SearchResult search_clips_for_field(const AppState& state, std::string_view query, bool files_only, bool text_first) {
  const std::string_view trimmed = trim_unicode(query);
  if (trimmed.empty()) {
    SearchResult recent;
    recent.more_to_load = true;  // the recent clips are paged in
    return recent;
  }
  ClipQuery store_query;
  store_query.search = std::string(trimmed);
  store_query.limit = kPageRows;
  store_query.order = ClipOrder::PinnedFirst;
  std::optional<std::vector<Clip>> rows =
      files_only ? query_pictures_and_files(state, store_query) : query_rows(state, store_query);
  if (!rows) return {};

  const std::string form = search_form(trimmed);
  std::vector<SearchGrade> grades;
  grades.reserve(rows->size());
  for (std::size_t i = 0; i < rows->size(); ++i) {
    Clip& clip = (*rows)[i];
    if (const auto grade = grade_row(clip, trimmed, form)) grades.push_back({non_text(clip) && text_first, *grade, i});
    // The label shows the first line only: the rest of a long text need not be expanded.
    if (!non_text(clip)) clip.content.resize(utf8_prefix(clip.content, kLabelBytes).size());
  }
  std::ranges::stable_sort(grades, [](const SearchGrade& a, const SearchGrade& b) {
    return std::pair(a.demoted, a.grade) < std::pair(b.demoted, b.grade);
  });
  const LabelMoment moment = label_moment(state);
  SearchResult result;
  result.hits.reserve(grades.size());
  for (const SearchGrade& grade : grades) result.hits.push_back(hit_of((*rows)[grade.index], moment.now, moment.language));
  return result;
}

void load_more_recent_clips(const AppState& state, FieldSearchSession& session) {
  const LabelMoment moment = label_moment(state);
  const auto last_page_in = [&] {
    session.more_to_load = false;
    std::ranges::move(session.held_back, std::back_inserter(session.hits));
    session.held_back.clear();
  };
  while (session.more_to_load && session.selected + kBoxRows >= session.hits.size()) {
    ClipQuery query;
    query.limit = kPageRows;
    query.offset = session.loaded;
    query.order = session.files_only ? ClipOrder::Newest : ClipOrder::PinnedFirst;
    if (session.files_only) query.not_kind = ClipKind::Text;
    const std::optional<std::vector<Clip>> rows = query_rows(state, query);
    if (!rows) return last_page_in();
    session.loaded += rows->size();
    for (const Clip& clip : *rows) {
      if (session.files_only && !non_text(clip)) continue;
      auto& list = session.text_first && non_text(clip) ? session.held_back : session.hits;
      list.push_back(hit_of(clip, moment.now, moment.language));
    }
    if (rows->size() != kPageRows) last_page_in();
  }
}

void move_search_selection(FieldSearchSession& session, bool down) {
  const std::size_t n = session.hits.size();
  const std::size_t i = session.selected;
  if (i >= n) return;
  // A typed query's list wraps while it fits the box at once; the recent list never wraps.
  const bool wraps = !session.more_to_load && !trim_unicode(session.query).empty() && n <= kBoxRows;
  if (down) session.selected = i + 1 < n ? i + 1 : wraps ? 0 : i;
  else session.selected = i > 0 ? i - 1 : wraps ? n - 1 : 0;
  if (session.selected < session.first_row) session.first_row = session.selected;
  else if (session.selected >= session.first_row + kBoxRows) session.first_row = session.selected - (kBoxRows - 1);
}

std::uint16_t count_erase(const FieldSearchParts& parts, std::size_t typed, std::uint64_t window) {
  if (typed == 0) return 0;
  const auto count = static_cast<std::uint16_t>(std::min<std::size_t>(typed, kMostBackspaces));
  const bool one_more = count < kMostBackspaces && parts.field_text && parts.field_text(window);
  return static_cast<std::uint16_t>(count + (one_more ? 1 : 0));
}

bool erase_typed_characters(const FieldSearches& searches, std::uint64_t window, std::uint16_t count) {
  if (count == 0) return true;
  const bool in_front = searches.paste && searches.paste->root_in_front && searches.paste->root_in_front(window);
  if (!in_front || !searches.parts.send_backspaces || !searches.parts.send_backspaces(count)) {
    field_search_log().warn("what was typed for a search could not be erased");
    return false;
  }
  return true;
}

void put_search_choice_in(const FieldSearches& searches, ResolvedClip clip, std::uint64_t window, std::uint16_t erase) {
  DesktopPasteJob job{std::move(clip.content), std::move(clip.source), window, erase, std::nullopt, std::nullopt};
  job.picture_as_file = true;
  job.send_key_on_failure = false;  // the key chose the clip: it was never the field's
  start_desktop_paste(searches.paste, std::move(job));
}

}  // namespace qm::app
