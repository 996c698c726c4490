#include "browser_protocol/records.h"

#include <initializer_list>
#include <string_view>

#include "base/expected_macros.h"
#include "base/json/read.h"

namespace qm::browser_protocol {

namespace {

using json::Node;

// Objects only: the extension sends every record as an object.
json::RecordReader object_reader(const Node& node, std::string_view what,
                                 std::initializer_list<std::string_view> names) {
  return json::RecordReader(node, what, names, /*allow_array=*/false);
}

Decoded<std::optional<std::string>> optional_text(Node& node) { return json::read_optional(node, json::take_string); }

Decoded<std::optional<bool>> optional_flag(const Node& node) { return json::read_optional(node, json::read_bool); }

Decoded<PageControl> decode_page_control(const Node& node) {
  QM_ASSIGN_OR_RETURN(const std::string text, json::read_string(node));
  if (text == "edit") return PageControl::kEdit;
  if (text == "document") return PageControl::kDocument;
  if (text == "comboBox") return PageControl::kComboBox;
  return std::unexpected(json::unknown_variant(node, {"edit", "document", "comboBox"}));
}

Decoded<std::vector<PageRect>> rect_list(const Node& node) { return json::read_list(node, decode_page_rect); }

}  // namespace

Decoded<PageRect> decode_page_rect(const Node& node) {
  auto r = object_reader(node, "struct PageRect", {"x", "y", "width", "height", "scale"});
  if (!r) return std::unexpected(r.error());
  PageRect out;
  double* slots[] = {&out.x, &out.y, &out.width, &out.height, &out.scale};
  for (const auto& field : r.fields()) {
    QM_ASSIGN_OR_RETURN(*slots[field.index], json::read_f64(*field.value));
  }
  if (auto missing = r.require({0, 1, 2, 3, 4})) return std::unexpected(*missing);
  return out;
}

Decoded<PageField> decode_page_field(Node& node) {
  PageField out;
  QM_TRY(decode_page_field_into(node, out));
  return out;
}

std::expected<void, json::Error> decode_page_field_into(Node& node, PageField& out) {
  auto r = object_reader(node, "struct PageField",
                         {"ref", "control", "id", "label", "nameAttribute", "autocomplete", "form", "frame",
                          "multiline", "empty", "rect"});
  if (!r) return std::unexpected(r.error());
  std::string* texts[] = {&out.id, &out.label, &out.name_attribute, &out.autocomplete, &out.form};
  for (const auto& field : r.fields()) {
    Node& value = r.value_in(node, field);
    switch (field.index) {
      case 0: {
        QM_ASSIGN_OR_RETURN(out.ref, json::read_u32(value));
        break;
      }
      case 1: {
        QM_ASSIGN_OR_RETURN(out.control, decode_page_control(value));
        break;
      }
      case 2: case 3: case 4: case 5: case 6: {
        QM_ASSIGN_OR_RETURN(*texts[field.index - 2], json::take_string(value));
        break;
      }
      case 7: {
        QM_ASSIGN_OR_RETURN(out.frame, optional_text(value));
        break;
      }
      case 8: {
        QM_ASSIGN_OR_RETURN(out.multiline, optional_flag(value));
        break;
      }
      case 9: {
        QM_ASSIGN_OR_RETURN(out.empty, json::read_bool(value));
        break;
      }
      case 10: {
        QM_ASSIGN_OR_RETURN(out.rect, decode_page_rect(value));
        break;
      }
    }
  }
  if (auto missing = r.require({0, 1, 9, 10})) return std::unexpected(*missing);
  return {};
}

Decoded<Hello> decode_hello(Node& node) {
  auto r = object_reader(node, "struct Hello", {"protocol", "minProtocol", "extensionVersion", "capabilities"});
  if (!r) return std::unexpected(r.error());
  Hello out;
  for (const auto& field : r.fields()) {
    Node& value = r.value_in(node, field);
    switch (field.index) {
      case 0: {
        QM_ASSIGN_OR_RETURN(out.protocol, json::read_u32(value));
        break;
      }
      case 1: {
        QM_ASSIGN_OR_RETURN(out.min_protocol, json::read_u32(value));
        break;
      }
      case 2: {
        QM_ASSIGN_OR_RETURN(out.extension_version, json::take_string(value));
        break;
      }
      case 3: {
        QM_ASSIGN_OR_RETURN(out.capabilities, json::read_list(value, json::take_string));
        break;
      }
    }
  }
  if (auto missing = r.require({0, 1, 2})) return std::unexpected(*missing);
  return out;
}

Decoded<TabState> decode_tab_state(Node& node) {
  auto r = object_reader(node, "struct TabState", {"permitted", "domain", "incognito"});
  if (!r) return std::unexpected(r.error());
  TabState out;
  for (const auto& field : r.fields()) {
    Node& value = r.value_in(node, field);
    switch (field.index) {
      case 0: {
        QM_ASSIGN_OR_RETURN(out.permitted, json::read_bool(value));
        break;
      }
      case 1: {
        QM_ASSIGN_OR_RETURN(out.domain, optional_text(value));
        break;
      }
      case 2: {
        QM_ASSIGN_OR_RETURN(out.incognito, json::read_bool(value));
        break;
      }
    }
  }
  if (auto missing = r.require({0})) return std::unexpected(*missing);
  return out;
}

Decoded<ContextPick> decode_context_pick(Node& node) {
  auto r = object_reader(node, "struct ContextPick", {"domain", "field", "password", "unreadable"});
  if (!r) return std::unexpected(r.error());
  ContextPick out;
  for (const auto& field : r.fields()) {
    Node& value = r.value_in(node, field);
    switch (field.index) {
      case 0: {
        QM_ASSIGN_OR_RETURN(out.domain, json::take_string(value));
        break;
      }
      case 1: {
        QM_ASSIGN_OR_RETURN(out.field, json::read_optional(value, decode_page_field));
        break;
      }
      case 2: {
        QM_ASSIGN_OR_RETURN(out.password, json::read_bool(value));
        break;
      }
      case 3: {
        QM_ASSIGN_OR_RETURN(out.unreadable, json::read_bool(value));
        break;
      }
    }
  }
  if (auto missing = r.require({0})) return std::unexpected(*missing);
  return out;
}

Decoded<Sites> decode_sites(Node& node) {
  auto r = object_reader(node, "struct Sites", {"domains", "allSites", "incognitoAllowed"});
  if (!r) return std::unexpected(r.error());
  Sites out;
  for (const auto& field : r.fields()) {
    Node& value = r.value_in(node, field);
    switch (field.index) {
      case 0: {
        QM_ASSIGN_OR_RETURN(out.domains, json::read_list(value, json::take_string));
        break;
      }
      case 1: {
        QM_ASSIGN_OR_RETURN(out.all_sites, json::read_bool(value));
        break;
      }
      case 2: {
        QM_ASSIGN_OR_RETURN(out.incognito_allowed, json::read_bool(value));
        break;
      }
    }
  }
  if (auto missing = r.require({0})) return std::unexpected(*missing);
  return out;
}

Decoded<PickFields> decode_pick_fields(const Node& node) {
  auto r = object_reader(node, "struct PickFields", {"pick", "fields", "passwords", "unseen"});
  if (!r) return std::unexpected(r.error());
  PickFields out;
  for (const auto& field : r.fields()) {
    const Node& value = *field.value;
    switch (field.index) {
      case 0: {
        QM_ASSIGN_OR_RETURN(out.pick, json::read_u32(value));
        break;
      }
      case 1: {
        QM_ASSIGN_OR_RETURN(out.fields, rect_list(value));
        break;
      }
      case 2: {
        QM_ASSIGN_OR_RETURN(out.passwords, rect_list(value));
        break;
      }
      case 3: {
        QM_ASSIGN_OR_RETURN(out.unseen, rect_list(value));
        break;
      }
    }
  }
  if (auto missing = r.require({0, 1})) return std::unexpected(*missing);
  return out;
}

}  // namespace qm::browser_protocol
