#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/id.h"
#include "core/assignments/assignment_target.h"
#include "core/assignments/focused_field.h"
#include "core/assignments/watched_field.h"

namespace qm {

// One field assignment that applies to the focused field, with its score.
struct FieldAssignmentMatch {
  Id clip_id;
  Id assignment_id;
  std::uint32_t matched = 0;   // weights of the facts that agree
  std::uint32_t possible = 0;  // weights of the facts the fingerprint holds
  std::uint32_t bonus = 0;     // title, ancestor and position points
  bool strong = false;
  bool page_name_matched = false;
  bool preview_now = false;    // previewImmediately, and the schedule allows now
  bool scheduled_now = false;  // a schedule that allows now
  bool operator==(const FieldAssignmentMatch&) const = default;
};

// Why a described field cannot become a stored field target.
enum class FingerprintRefusal : std::uint8_t { NoApplication, NoDomain, OtherSite, Unreadable };

// The assignments of `watched` that apply to `field`, best first, one per clip. `second_of_day`
// is the local time of `today`.
std::vector<FieldAssignmentMatch> match_field_assignments(const FocusedField& field,
                                                          std::span<const WatchedField> watched,
                                                          std::chrono::year_month_day today,
                                                          std::uint32_t second_of_day);

// Whether a watched field's program is the field's: any browser for a field of a site, else the
// same application key but for ASCII letter case.
bool app_matches(std::string_view app_key, bool has_site, std::string_view process_name);

// The stored form of a picked field (`alike`: other fields of its window look the same).
std::variant<AssignmentTarget, FingerprintRefusal> field_fingerprint_of(const FocusedField& field, bool alike);

// A page's facts, folded, without a generated form id; none when nothing is left.
std::optional<PageFingerprint> page_fingerprint_of(const PageFacts& facts);

// Ids a framework makes up per page load (":r5:", "«r1»", GUIDs, "name-12", hex runs with digits).
bool looks_generated_id(std::string_view text);
// The browser engines' own framework ids ("chrome", "gecko").
bool is_web_framework(std::string_view text);
// An address of the browser's own pages (about:, chrome:, edge: ...).
bool is_browser_internal_page(std::string_view address);

}  // namespace qm
