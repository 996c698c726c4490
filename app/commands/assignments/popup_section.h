#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/id.h"
#include "base/json/json_fwd.h"
#include "core/capture/target_matching.h"
#include "core/transforms/transform_names.h"
#include "core/view/clip_list_item.h"

namespace qm::app {

struct AppState;
struct PopupRecord;
struct PopupTargetInfo;

struct SectionClip {
  ClipListItem clip;
  bool due = false;
  std::vector<std::string> names;
  bool reminded = false;
  std::optional<TransformId> quick_transform;
};

struct SectionForm {
  Id id;
  std::string name;
  std::size_t fields = 0;
  std::optional<std::size_t> missing;
};

struct SectionFolder {
  Id id;
  std::string name;
  std::uint64_t count = 0;
  bool everywhere = false;
  std::optional<ClipListItem> only;
};

// What the popup shows first for the place it was opened over.
struct PopupSection {
  std::uint64_t opening = 0;
  std::optional<AssignmentTarget> place;  // a Site or App target; an App's process travels along
  std::vector<std::string> names;
  std::vector<SectionClip> clips;
  std::vector<SectionForm> forms;
  std::vector<SectionFolder> folders;
};

// The local date and second of the day on the application clock.
struct LocalNow {
  std::chrono::year_month_day date;
  std::uint32_t seconds = 0;
};
LocalNow popup_local_now(const AppState& state);

// The match context of an opening's target, fields counting as `fields_apply` says.
TargetContext popup_match_context(const PopupTargetInfo& info, bool fields_apply);
// The target's facts unless its site is one the user excluded.
std::optional<PopupTargetInfo> unless_excluded(const AppState& state, std::optional<PopupTargetInfo> info);
// The place an assignment made over this target would use; none over the desktop, the taskbar, a
// program above this one, or a site without a dot.
std::optional<AssignmentTarget> popup_place(const PopupTargetInfo& info, const TargetContext& context);

// The section for the open opening; none when the popup is not open, reopened meanwhile, or
// there is nothing to show. Errors: the store's text.
std::expected<std::optional<PopupSection>, std::string> build_popup_section(PopupRecord& popup);

// {"opening", "place", "names", "clips", "forms", "folders"}.
json::Json serialize_popup_section(const PopupSection& section);

}  // namespace qm::app
