#include "core/field_matching/field_matching.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>

#include "base/ascii.h"
#include "base/utf8.h"
#include "core/assignments/field_hash.h"
#include "core/assignments/key_text.h"
#include "core/assignments/site_key.h"
#include "core/browsers/browser_names.h"

namespace qm {

namespace {

// The weights of the facts (matching and the identity test of a new fingerprint).
constexpr std::uint32_t kAutomationIdWeight = 30;
constexpr std::uint32_t kNameWeight = 30;
constexpr std::uint32_t kWindowClassWeight = 15;
constexpr std::uint32_t kClassNameWeight = 10;
constexpr std::uint32_t kFrameworkWeight = 5;
constexpr std::uint32_t kPageNameWeight = 20;
constexpr std::uint32_t kPageAutocompleteWeight = 10;
constexpr std::uint32_t kPageFormWeight = 5;
constexpr std::uint32_t kTitleBonus = 10;
constexpr std::uint32_t kAncestorBonus = 5;
constexpr std::uint32_t kMostAncestorBonus = 15;
constexpr std::uint32_t kPositionBonus = 5;
// How far a look-alike field may have moved, in thousandths of its window.
constexpr int kMostPositionShift = 60;
constexpr std::uint32_t kLeastIdentity = 20;
constexpr std::uint16_t kMostCentre = 1000;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool positions_close(const FieldPosition& a, const FieldPosition& b) {
  return std::abs(int{a.x} - int{b.x}) <= kMostPositionShift && std::abs(int{a.y} - int{b.y}) <= kMostPositionShift;
}

// One fact of the weight table: the fingerprint's value and the field's folded one.
struct Fact {
  const std::optional<std::string>& stored;
  std::optional<std::string> seen;
  std::uint32_t weight;
};

struct Score {
  std::uint32_t matched = 0, possible = 0;
  bool automation_id_agreed = false, name_agreed = false, page_name_agreed = false;
};

Score score_of(const FieldFingerprint& fingerprint, const FocusedField& field) {
  std::vector<Fact> facts;
  facts.push_back({fingerprint.automation_id, fold_key_text(field.automation_id), kAutomationIdWeight});
  facts.push_back({fingerprint.name, fold_key_text(field.name), kNameWeight});
  facts.push_back({fingerprint.window_class, fold_key_text(field.window_class), kWindowClassWeight});
  facts.push_back({fingerprint.class_name, fold_key_text(field.class_name), kClassNameWeight});
  facts.push_back({fingerprint.framework, fold_key_text(field.framework), kFrameworkWeight});
  const bool pages = fingerprint.page && field.page_facts;
  if (pages) {
    facts.push_back({fingerprint.page->name_attribute, fold_key_text(field.page_facts->name_attribute), kPageNameWeight});
    facts.push_back(
        {fingerprint.page->autocomplete, fold_key_text(field.page_facts->autocomplete), kPageAutocompleteWeight});
    facts.push_back({fingerprint.page->form, fold_key_text(field.page_facts->form), kPageFormWeight});
  }
  Score score;
  for (std::size_t i = 0; i < facts.size(); ++i) {
    const Fact& fact = facts[i];
    if (!fact.stored) continue;
    score.possible += fact.weight;
    if (!fact.seen || *fact.seen != *fact.stored) continue;
    score.matched += fact.weight;
    if (i == 0) score.automation_id_agreed = true;
    if (i == 1) score.name_agreed = true;
    if (i == 5) score.page_name_agreed = true;
  }
  return score;
}

// The field's title pieces; none for a browser, whose titles are never kept.
std::vector<std::string> segments_of(const FocusedField& field) {
  if (field.title_withheld) return {};
  return title_segments(field.window_title);
}

std::uint32_t bonus_of(const FieldFingerprint& fingerprint, const FocusedField& field) {
  std::uint32_t bonus = 0;
  const std::vector<std::string> segments = segments_of(field);
  if (!fingerprint.title_hashes.empty()) {
    for (const std::string& hash : title_hashes(segments)) {
      if (std::ranges::find(fingerprint.title_hashes, hash) != fingerprint.title_hashes.end()) {
        bonus += kTitleBonus;
        break;
      }
    }
  }
  const std::size_t limit = std::min(field.ancestors.size(), fingerprint.ancestors.size());
  const std::vector<AncestorFeatures> seen = ancestor_features(field.ancestors, limit, segments);
  std::uint32_t ancestors = 0;
  for (std::size_t i = 0; i < std::min(seen.size(), fingerprint.ancestors.size()); ++i) {
    const AncestorFeatures& stored = fingerprint.ancestors[i];
    if (stored.control_type == seen[i].control_type && (!stored.name_hash || stored.name_hash == seen[i].name_hash))
      ancestors += kAncestorBonus;
  }
  bonus += std::min(ancestors, kMostAncestorBonus);
  if (fingerprint.position && field.centre && positions_close(*fingerprint.position, *field.centre))
    bonus += kPositionBonus;
  return bonus;
}

// The entry is for this field's program, kind and site.
bool is_candidate(const WatchedField& entry, const FocusedField& field) {
  const AssignmentTarget::Field& target = entry.target;
  if (!app_matches(target.process, target.domain.has_value(), field.process_name)) return false;
  if (target.fingerprint.control != field.kind) return false;
  if (target.domain) {
    if (!field.page_key) return false;
    const std::optional<std::string> site = normalize_site_key(*field.page_key);
    return site && *site == *target.domain;
  }
  return !field.title_withheld || field.browser_ui;
}

bool passes_hard_conditions(const FieldFingerprint& fingerprint, const FocusedField& field) {
  if (fingerprint.automation_id) {
    const std::optional<std::string> id = fold_key_text(field.automation_id);
    if (id && *id != *fingerprint.automation_id) return false;
  }
  if (fingerprint.alike &&
      (!fingerprint.position || !field.centre || !positions_close(*fingerprint.position, *field.centre)))
    return false;
  if (fingerprint.page && field.page_facts) {
    const std::optional<std::string> frame =
        field.page_facts->frame ? fold_key_text(*field.page_facts->frame) : std::nullopt;
    if (fingerprint.page->frame != frame) return false;
  }
  return true;
}

bool accepted(const FieldFingerprint& fingerprint, const Score& score, std::uint32_t bonus, bool strong) {
  const bool enough = score.possible > 0 && std::uint64_t{score.matched} * 100 >= std::uint64_t{score.possible} * 60;
  if (!enough) return false;
  const bool unnamed = !fingerprint.automation_id && !fingerprint.name;
  if (fingerprint.control != ControlKind::Document && unnamed) return score.page_name_agreed || bonus >= kTitleBonus;
  return strong;
}

Weekday weekday_of(std::chrono::year_month_day date) {
  const std::chrono::weekday day{std::chrono::sys_days(date)};
  return static_cast<Weekday>(day.iso_encoding() - 1);
}

// Whether the schedule allows now, and whether that is a schedule's doing.
struct ScheduleFlags {
  bool allows = true;
  bool scheduled_now = false;
};

ScheduleFlags schedule_flags(const std::optional<Schedule>& schedule, Weekday today, std::uint32_t minute) {
  if (!schedule) return {};
  if (std::ranges::find(schedule->days, today) == schedule->days.end()) return {false, false};
  const bool now = schedule->applies(today, minute);
  return {now, now};
}

// Best first: the ratio (exactly), the bonus, a schedule in force, the newer clip.
bool better(const FieldAssignmentMatch& a, TimeMs a_created, const FieldAssignmentMatch& b, TimeMs b_created) {
  const std::uint64_t left = std::uint64_t{a.matched} * b.possible, right = std::uint64_t{b.matched} * a.possible;
  if (left != right) return left > right;
  if (a.bonus != b.bonus) return a.bonus > b.bonus;
  if (a.scheduled_now != b.scheduled_now) return a.scheduled_now;
  return a_created > b_created;
}

}  // namespace

bool app_matches(std::string_view app_key, bool has_site, std::string_view process_name) {
  if (has_site) return is_browser_process(process_name);
  const std::optional<std::string> key = app_name_key(process_name);
  return key && equals_ascii_ci(*key, app_key);
}

std::vector<FieldAssignmentMatch> match_field_assignments(const FocusedField& field,
                                                          std::span<const WatchedField> watched,
                                                          std::chrono::year_month_day today,
                                                          std::uint32_t second_of_day) {
  const Weekday day = weekday_of(today);
  const std::uint32_t minute = second_of_day / 60;
  struct Found {
    FieldAssignmentMatch match;
    TimeMs created;
  };
  std::vector<Found> found;
  for (const WatchedField& entry : watched) {
    if (!is_candidate(entry, field)) continue;
    const FieldFingerprint& fingerprint = entry.target.fingerprint;
    if (!passes_hard_conditions(fingerprint, field)) continue;
    const Score score = score_of(fingerprint, field);
    const std::uint32_t bonus = bonus_of(fingerprint, field);
    const bool strong = score.automation_id_agreed || score.name_agreed || score.page_name_agreed ||
                        (!fingerprint.automation_id && !fingerprint.name);
    if (!accepted(fingerprint, score, bonus, strong)) continue;
    const ScheduleFlags flags = schedule_flags(entry.schedule, day, minute);
    found.push_back({FieldAssignmentMatch{.clip_id = entry.clip_id,
                                          .assignment_id = entry.assignment_id,
                                          .matched = score.matched,
                                          .possible = score.possible,
                                          .bonus = bonus,
                                          .strong = strong,
                                          .page_name_matched = score.page_name_agreed,
                                          .preview_now = entry.target.preview_immediately && flags.allows,
                                          .scheduled_now = flags.scheduled_now},
                     entry.clip_created_at});
  }
  std::ranges::stable_sort(found, [](const Found& a, const Found& b) { return better(a.match, a.created, b.match, b.created); });
  std::vector<FieldAssignmentMatch> out;
  std::set<Id> clips;
  for (Found& f : found)
    if (clips.insert(f.match.clip_id).second) out.push_back(f.match);
  return out;
}

std::optional<PageFingerprint> page_fingerprint_of(const PageFacts& facts) {
  PageFingerprint page{fold_key_text(facts.name_attribute), fold_key_text(facts.autocomplete),
                       fold_key_text(facts.form), facts.frame ? fold_key_text(*facts.frame) : std::nullopt};
  if (page.form && looks_generated_id(*page.form)) page.form.reset();
  if (!page.name_attribute && !page.autocomplete && !page.form && !page.frame) return std::nullopt;
  return page;
}

std::variant<AssignmentTarget, FingerprintRefusal> field_fingerprint_of(const FocusedField& field, bool alike) {
  const std::optional<std::string> app_key = app_name_key(field.process_name);
  const std::optional<std::string> app_name = fold_key_text(field.app_name);
  if (!app_key || !app_name || app_name_is_opaque(*app_key)) return FingerprintRefusal::NoApplication;

  std::optional<std::string> site;
  std::vector<std::string> segments;
  if (field.title_withheld && !field.browser_ui) {
    site = field.page_key ? normalize_site_key(*field.page_key) : std::nullopt;
    if (!site) return field.page_key_refused ? FingerprintRefusal::OtherSite : FingerprintRefusal::NoDomain;
  } else if (!field.title_withheld) {
    segments = title_segments(field.window_title);
  }
  const bool web = is_web_framework(field.framework);

  FieldFingerprint fingerprint;
  fingerprint.title_hashes = title_hashes(segments);
  fingerprint.window_class = fold_key_text(field.window_class);
  fingerprint.automation_id = fold_key_text(field.automation_id);
  if (web && fingerprint.automation_id && looks_generated_id(*fingerprint.automation_id))
    fingerprint.automation_id.reset();
  const std::optional<std::string> label = fold_key_text(field.label);
  if (field.kind != ControlKind::Document && (field.empty == true || label)) fingerprint.name = fold_key_text(field.name);
  if (!web) fingerprint.class_name = fold_key_text(field.class_name);
  fingerprint.framework = fold_key_text(field.framework);
  fingerprint.ancestors = ancestor_features(field.ancestors, field.ancestors.size(), segments);
  if (field.centre)
    fingerprint.position = FieldPosition{std::min(field.centre->x, kMostCentre), std::min(field.centre->y, kMostCentre)};
  if (field.page_facts) fingerprint.page = page_fingerprint_of(*field.page_facts);
  fingerprint.alike = alike;
  fingerprint.control = field.kind;

  std::uint32_t identity = 0;
  const std::pair<bool, std::uint32_t> present[] = {
      {fingerprint.automation_id.has_value(), kAutomationIdWeight},
      {fingerprint.name.has_value(), kNameWeight},
      {fingerprint.window_class.has_value(), kWindowClassWeight},
      {fingerprint.class_name.has_value(), kClassNameWeight},
      {fingerprint.framework.has_value(), kFrameworkWeight},
      {fingerprint.page && fingerprint.page->name_attribute, kPageNameWeight},
      {fingerprint.page && fingerprint.page->autocomplete, kPageAutocompleteWeight},
      {fingerprint.page && fingerprint.page->form, kPageFormWeight},
  };
  for (const auto& [has, weight] : present)
    if (has) identity += weight;
  if (identity < kLeastIdentity) return FingerprintRefusal::Unreadable;

  AssignmentTarget::Field target;
  target.app = *app_name;
  target.process = *app_key;
  target.domain = site;
  if (field.kind != ControlKind::Document) target.label = label ? label : fingerprint.name;
  target.fingerprint = std::move(fingerprint);
  target.preview_immediately = true;
  return AssignmentTarget{std::move(target)};
}

bool looks_generated_id(std::string_view text) {
  const std::string_view id = trim_unicode(text);
  const std::size_t characters = code_point_count(id);
  if (characters > 2 && id.starts_with(':') && id.ends_with(':')) return true;
  if (characters > 2 && id.starts_with("\u00AB") && id.ends_with("\u00BB")) return true;
  std::string_view bare = id;
  while (bare.starts_with('{')) bare.remove_prefix(1);
  while (bare.ends_with('}')) bare.remove_suffix(1);
  if (bare.size() == 36) {
    bool guid = true;
    for (std::size_t i = 0; i < bare.size() && guid; ++i)
      guid = (i == 8 || i == 13 || i == 18 || i == 23) ? bare[i] == '-' : is_hex(bare[i]);
    if (guid) return true;
  }
  std::size_t run = 0;
  bool run_has_digit = false;
  for (char c : id) {
    if (!is_hex(c)) {
      run = 0;
      run_has_digit = false;
      continue;
    }
    ++run;
    run_has_digit = run_has_digit || is_digit(c);
    if (run >= 6 && run_has_digit) return true;
  }
  std::size_t digits = 0;
  while (digits < id.size() && is_digit(id[id.size() - 1 - digits])) ++digits;
  if (digits > 0 && digits < id.size()) {
    const char before = id[id.size() - 1 - digits];
    if (before == '_' || before == '-') return true;
  }
  return false;
}

bool is_web_framework(std::string_view text) {
  const std::string_view framework = trim_unicode(text);
  return equals_ascii_ci(framework, "chrome") || equals_ascii_ci(framework, "gecko");
}

bool is_browser_internal_page(std::string_view address) {
  static constexpr std::array<std::string_view, 10> kInternalSchemes = {
      "about", "arc", "brave", "chrome", "chrome-search", "chrome-untrusted", "edge", "opera", "thorium", "vivaldi"};
  const std::string_view trimmed = trim_unicode(address);
  const std::size_t colon = trimmed.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string scheme = ascii_lower(trimmed.substr(0, colon));
  return std::ranges::find(kInternalSchemes, scheme) != kInternalSchemes.end();
}

}  // namespace qm
