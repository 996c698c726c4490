#include "core/assignments/field_fingerprint.h"

#include <array>

#include <nlohmann/json.hpp>

#include "base/expected_macros.h"
#include "base/json/read.h"
#include "core/assignments/assignment_read_helpers.h"

namespace qm {
namespace {

using json::Error;
using json::Kind;
using json::Node;
using assignment_reading::read_into;
using assignment_reading::read_optional_text;

constexpr std::array<std::string_view, 3> kControlTexts{"edit", "document", "comboBox"};

std::vector<std::string_view> control_variants() {
  return {kControlTexts.begin(), kControlTexts.end()};
}

std::optional<FieldControl> control_named(std::string_view text) {
  for (std::size_t i = 0; i < kControlTexts.size(); ++i) {
    if (kControlTexts[i] == text) return static_cast<FieldControl>(i);
  }
  return std::nullopt;
}

// A control is a string; a one-member map naming it (with null or {} as its value) is read too.
std::expected<FieldControl, Error> read_control(const Node& node) {
  if (node.kind == Kind::String) {
    if (auto control = control_named(node.text)) return *control;
    return std::unexpected(json::unknown_variant(node, control_variants()));
  }
  if (node.kind != Kind::Object) return std::unexpected(json::invalid_type(node, "string or map"));
  if (node.members.size() != 1) {
    return std::unexpected(json::invalid_value(node, "map with a single key"));
  }
  const json::Member& only = node.members.front();
  auto control = control_named(only.name);
  if (!control) {
    Node name;
    name.kind = Kind::String;
    name.text = only.name;
    name.end = only.name_end;
    return std::unexpected(json::unknown_variant(name, control_variants()));
  }
  bool unit = only.value.is_null() || (only.value.kind == Kind::Object && only.value.members.empty());
  if (!unit) return std::unexpected(json::invalid_type(only.value, "unit variant"));
  return *control;
}

std::expected<FieldPosition, Error> read_position(const Node& node) {
  QM_ASSIGN_OR_RETURN(auto pair, assignment_reading::read_u16_pair(node, "struct FieldPosition", "x", "y"));
  return FieldPosition{pair.first, pair.second};
}

std::expected<std::optional<FieldPosition>, Error> read_optional_position(const Node& node) {
  return json::read_optional(node, read_position);
}

std::expected<AncestorFeatures, Error> read_ancestor(const Node& node) {
  json::RecordReader r(node, "struct AncestorFeatures", {"controlType", "nameHash"});
  QM_TRY(r);
  AncestorFeatures ancestor;
  for (const auto& f : r.fields()) {
    auto e = f.index == 0 ? read_into(ancestor.control_type, *f.value, json::read_i32)
                          : read_into(ancestor.name_hash, *f.value, read_optional_text);
    if (e) return std::unexpected(*e);
  }
  if (auto e = r.require({0})) return std::unexpected(*e);
  return ancestor;
}

std::expected<std::vector<AncestorFeatures>, Error> read_ancestors(const Node& node) {
  if (node.kind != Kind::Array) return std::unexpected(json::invalid_type(node, "a sequence"));
  std::vector<AncestorFeatures> ancestors;
  ancestors.reserve(node.items.size());
  for (const Node& item : node.items) {
    QM_ASSIGN_OR_RETURN(auto ancestor, read_ancestor(item));
    ancestors.push_back(std::move(ancestor));
  }
  return ancestors;
}

std::expected<std::optional<PageFingerprint>, Error> read_optional_page(const Node& node) {
  return json::read_optional(node, read_page_fingerprint);
}

}  // namespace

std::string_view field_control_text(FieldControl control) {
  return kControlTexts[static_cast<std::size_t>(control)];
}

std::expected<FieldControl, Error> parse_control_kind(std::string_view text) {
  Node node;
  node.kind = Kind::String;
  node.text = std::string(text);
  return read_control(node);
}

std::expected<PageFingerprint, Error> read_page_fingerprint(const Node& node) {
  json::RecordReader r(node, "struct PageFingerprint",
                       {"nameAttribute", "autocomplete", "form", "frame"});
  QM_TRY(r);
  PageFingerprint page;
  std::optional<std::string>* slots[] = {&page.name_attribute, &page.autocomplete, &page.form,
                                         &page.frame};
  for (const auto& f : r.fields()) {
    if (auto e = read_into(*slots[f.index], *f.value, read_optional_text)) {
      return std::unexpected(*e);
    }
  }
  return page;
}

std::expected<FieldFingerprint, Error> read_field_fingerprint(const Node& node) {
  json::RecordReader r(node, "struct FieldFingerprint",
                       {"windowClass", "titleHashes", "control", "automationId", "name",
                        "className", "framework", "ancestors", "position", "alike", "page"});
  QM_TRY(r);
  FieldFingerprint fp;
  for (const auto& f : r.fields()) {
    const Node& v = *f.value;
    std::optional<Error> e;
    switch (f.index) {
      case 0: e = read_into(fp.window_class, v, read_optional_text); break;
      case 1: e = read_into(fp.title_hashes, v, json::read_string_list); break;
      case 2: e = read_into(fp.control, v, read_control); break;
      case 3: e = read_into(fp.automation_id, v, read_optional_text); break;
      case 4: e = read_into(fp.name, v, read_optional_text); break;
      case 5: e = read_into(fp.class_name, v, read_optional_text); break;
      case 6: e = read_into(fp.framework, v, read_optional_text); break;
      case 7: e = read_into(fp.ancestors, v, read_ancestors); break;
      case 8: e = read_into(fp.position, v, read_optional_position); break;
      case 9: e = read_into(fp.alike, v, json::read_bool); break;
      case 10: e = read_into(fp.page, v, read_optional_page); break;
    }
    if (e) return std::unexpected(*e);
  }
  if (auto e = r.require({2})) return std::unexpected(*e);
  return fp;
}

nlohmann::ordered_json page_fingerprint_json(const PageFingerprint& page) {
  auto out = nlohmann::ordered_json::object();
  if (page.name_attribute) out["nameAttribute"] = *page.name_attribute;
  if (page.autocomplete) out["autocomplete"] = *page.autocomplete;
  if (page.form) out["form"] = *page.form;
  if (page.frame) out["frame"] = *page.frame;
  return out;
}

nlohmann::ordered_json field_fingerprint_json(const FieldFingerprint& fp) {
  auto out = nlohmann::ordered_json::object();
  if (fp.window_class) out["windowClass"] = *fp.window_class;
  if (!fp.title_hashes.empty()) out["titleHashes"] = fp.title_hashes;
  out["control"] = std::string(field_control_text(fp.control));
  if (fp.automation_id) out["automationId"] = *fp.automation_id;
  if (fp.name) out["name"] = *fp.name;
  if (fp.class_name) out["className"] = *fp.class_name;
  if (fp.framework) out["framework"] = *fp.framework;
  if (!fp.ancestors.empty()) {
    auto list = nlohmann::ordered_json::array();
    for (const AncestorFeatures& a : fp.ancestors) {
      nlohmann::ordered_json item = {{"controlType", a.control_type}};
      if (a.name_hash) item["nameHash"] = *a.name_hash;
      list.push_back(std::move(item));
    }
    out["ancestors"] = std::move(list);
  }
  if (fp.position) out["position"] = {{"x", fp.position->x}, {"y", fp.position->y}};
  if (fp.alike) out["alike"] = true;
  if (fp.page) out["page"] = page_fingerprint_json(*fp.page);
  return out;
}

}  // namespace qm
