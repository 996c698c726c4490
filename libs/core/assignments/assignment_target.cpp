#include "core/assignments/assignment_target.h"

#include <nlohmann/json.hpp>

#include "base/expected_macros.h"
#include "base/json/parse.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "core/assignments/assignment_read_helpers.h"

namespace qm {
namespace {

using json::Error;
using json::Kind;
using json::Node;
using assignment_reading::read_into;
using assignment_reading::read_optional_text;
using Target = AssignmentTarget;

// The tag: the one "kind" member of an object, or the first item of the array form.
std::expected<const Node*, Error> find_kind(const Node& node) {
  if (node.kind == Kind::Array) {
    if (node.items.empty()) return std::unexpected(json::missing_field("kind", node.end));
    return &node.items.front();
  }
  const Node* kind = nullptr;
  for (const json::Member& m : node.members) {
    if (m.name != "kind") continue;
    if (kind) return std::unexpected(json::duplicate_field(m));
    kind = &m.value;
  }
  if (!kind) return std::unexpected(json::missing_field("kind", node.end));
  return kind;
}

std::expected<Target, Error> read_app(const Node& node) {
  json::RecordReader r(node, "struct variant AssignmentTarget::App",
                       {"kind", "name", "process", "exe"});
  QM_TRY(r);
  Target::App app;
  for (const auto& f : r.fields()) {
    std::optional<Error> e;
    if (f.index == 1) e = read_into(app.name, *f.value, json::read_string);
    if (f.index == 2) e = read_into(app.process, *f.value, read_optional_text);
    if (f.index == 3) e = read_into(app.exe, *f.value, read_optional_text);
    if (e) return std::unexpected(*e);
  }
  if (auto e = r.require({1})) return std::unexpected(*e);
  return Target{app};
}

std::expected<Target, Error> read_site(const Node& node) {
  json::RecordReader r(node, "struct variant AssignmentTarget::Site", {"kind", "domain"});
  QM_TRY(r);
  Target::Site site;
  for (const auto& f : r.fields()) {
    if (f.index != 1) continue;
    if (auto e = read_into(site.domain, *f.value, json::read_string)) return std::unexpected(*e);
  }
  if (auto e = r.require({1})) return std::unexpected(*e);
  return Target{site};
}

std::expected<Target, Error> read_field(const Node& node) {
  json::RecordReader r(node, "struct variant AssignmentTarget::Field",
                       {"kind", "app", "process", "domain", "label", "name", "fingerprint",
                        "previewImmediately"});
  QM_TRY(r);
  Target::Field field;
  for (const auto& f : r.fields()) {
    const Node& v = *f.value;
    std::optional<Error> e;
    switch (f.index) {
      case 1: e = read_into(field.app, v, json::read_string); break;
      case 2: e = read_into(field.process, v, json::read_string); break;
      case 3: e = read_into(field.domain, v, read_optional_text); break;
      case 4: e = read_into(field.label, v, read_optional_text); break;
      case 5: e = read_into(field.name, v, read_optional_text); break;
      case 6: e = read_into(field.fingerprint, v, read_field_fingerprint); break;
      case 7: e = read_into(field.preview_immediately, v, json::read_bool); break;
      default: break;
    }
    if (e) return std::unexpected(*e);
  }
  if (auto e = r.require({1, 2, 6})) return std::unexpected(*e);
  return Target{std::move(field)};
}

}  // namespace

std::expected<Target, Error> read_assignment_target(const Node& node) {
  if (node.kind != Kind::Object && node.kind != Kind::Array) {
    return std::unexpected(json::invalid_type(node, "internally tagged enum AssignmentTarget"));
  }
  QM_ASSIGN_OR_RETURN(auto kind, find_kind(node));
  const Node& tag = *kind;
  if (tag.kind != Kind::String) return std::unexpected(json::invalid_type(tag, "variant identifier"));
  if (tag.text == "app") return read_app(node);
  if (tag.text == "site") return read_site(node);
  if (tag.text == "field") return read_field(node);
  return std::unexpected(json::unknown_variant(tag, {"app", "site", "field"}));
}

std::expected<Target, Error> parse_stored_assignments(std::string_view text) {
  QM_ASSIGN_OR_RETURN(auto node, json::parse(text));
  return read_assignment_target(node);
}

nlohmann::ordered_json assignment_target_json(const Target& target) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  if (const auto* app = target.app()) {
    out["kind"] = "app";
    out["name"] = app->name;
    out["process"] = json::text_or_null(app->process);
    out["exe"] = json::text_or_null(app->exe);
  } else if (const auto* site = target.site()) {
    out["kind"] = "site";
    out["domain"] = site->domain;
  } else if (const auto* field = target.field()) {
    out["kind"] = "field";
    out["app"] = field->app;
    out["process"] = field->process;
    out["domain"] = json::text_or_null(field->domain);
    out["label"] = json::text_or_null(field->label);
    if (field->name) out["name"] = *field->name;
    out["fingerprint"] = field_fingerprint_json(field->fingerprint);
    out["previewImmediately"] = field->preview_immediately;
  }
  return out;
}

}  // namespace qm
