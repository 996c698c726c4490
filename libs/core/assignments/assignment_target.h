#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json/error.h"
#include "base/json/json_fwd.h"
#include "base/json/node.h"
#include "core/assignments/field_fingerprint.h"

namespace qm {

// Where a clip is offered: a program, a web site, or one input field of another program.
struct AssignmentTarget {
  struct App {
    std::string name;                    // the program's name, as clips record their source
    std::optional<std::string> process;  // process name
    std::optional<std::string> exe;      // full path of the executable
    bool operator==(const App&) const = default;
  };
  struct Site {
    std::string domain;  // the site key
    bool operator==(const Site&) const = default;
  };
  struct Field {
    std::string app;      // name of the program that shows the field
    std::string process;  // its process name, without ".exe"
    std::optional<std::string> domain;  // site key of the page holding the field
    std::optional<std::string> label;   // the field's caption when it was picked
    std::optional<std::string> name;    // the name the user gave the field
    FieldFingerprint fingerprint;
    bool preview_immediately = true;
    bool operator==(const Field&) const = default;
  };

  std::variant<App, Site, Field> value;
  bool operator==(const AssignmentTarget&) const = default;

  const App* app() const { return std::get_if<App>(&value); }
  const Site* site() const { return std::get_if<Site>(&value); }
  const Field* field() const { return std::get_if<Field>(&value); }
};

// Reads one target tagged by "kind" from a parsed value (the array form, kind first, is read
// too). Members the variant does not have are skipped.
std::expected<AssignmentTarget, json::Error> read_assignment_target(const json::Node& node);
// The same from JSON text; errors carry " at line {} column {}".
std::expected<AssignmentTarget, json::Error> parse_stored_assignments(std::string_view text);

// The written form: App {"kind","name","process"|null,"exe"|null}; Site {"kind","domain"};
// Field {"kind","app","process","domain"|null,"label"|null,"name" when present,"fingerprint",
// "previewImmediately"}.
json::Json assignment_target_json(const AssignmentTarget& target);

}  // namespace qm
