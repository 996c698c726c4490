#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json/json_fwd.h"
#include "core/assignments/assignment_target.h"

namespace qm {

// A target as the page is shown it.
struct TargetView {
  struct App {
    std::string name;
    std::optional<std::string> process;
    std::optional<std::string> icon_id;  // the name trimmed and lower-cased; none when blank
    bool operator==(const App&) const = default;
  };
  struct Site {
    std::string domain;
    bool operator==(const Site&) const = default;
  };
  struct Field {
    std::string key;
    FieldControl control = FieldControl::Edit;
    std::optional<std::string> label;
    std::optional<std::string> name;
    std::string app;
    std::optional<std::string> domain;
    std::optional<std::string_view> area;  // one of the nine area names; none without position
    bool preview_immediately = true;
    bool operator==(const Field&) const = default;
  };

  std::variant<App, Site, Field> value;
  bool operator==(const TargetView&) const = default;
};

TargetView target_view(const AssignmentTarget& target);

// Where a position lies among the window's thirds: "topLeft", "top", ... "bottomRight".
std::string_view position_area(const FieldPosition& position);

// The object the page receives under "target": "kind" first, then the members in order, optional
// members as null.
json::Json target_view_json(const TargetView& view);

}  // namespace qm
