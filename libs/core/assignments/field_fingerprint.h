#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/error.h"
#include "base/json/json_fwd.h"
#include "base/json/node.h"

namespace qm {

// The kind of an input field's control; written "edit", "document", "comboBox".
enum class FieldControl : std::uint8_t { Edit, Document, ComboBox };

std::string_view field_control_text(FieldControl control);
// The control whose text equals `text` exactly, or "unknown variant `{}`, expected one of ...".
std::expected<FieldControl, json::Error> parse_control_kind(std::string_view text);

// One ancestor element of a field: its UI Automation control type and, for some, a name hash.
struct AncestorFeatures {
  std::int32_t control_type = 0;
  std::optional<std::string> name_hash;
  bool operator==(const AncestorFeatures&) const = default;
};

// Centre of the field in thousandths of its window's width and height.
struct FieldPosition {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  bool operator==(const FieldPosition&) const = default;
};

// The web-page part of a fingerprint, as the browser extension reports the field.
struct PageFingerprint {
  std::optional<std::string> name_attribute;
  std::optional<std::string> autocomplete;
  std::optional<std::string> form;
  std::optional<std::string> frame;
  bool operator==(const PageFingerprint&) const = default;
};

// The stable description of one input field of another program, by which a stored field target
// recognises the field again. Names of the field's surroundings are kept only as hashes.
struct FieldFingerprint {
  std::optional<std::string> window_class;
  std::vector<std::string> title_hashes;
  FieldControl control = FieldControl::Edit;
  std::optional<std::string> automation_id;
  std::optional<std::string> name;
  std::optional<std::string> class_name;
  std::optional<std::string> framework;
  std::vector<AncestorFeatures> ancestors;
  std::optional<FieldPosition> position;
  bool alike = false;
  std::optional<PageFingerprint> page;
  bool operator==(const FieldFingerprint&) const = default;
};

// Readers of parsed values (text parsed first, or a command's value through json::from_value).
// Objects are read by name; the array form of each record (fields in declaration order) is
// accepted too.
std::expected<FieldFingerprint, json::Error> read_field_fingerprint(const json::Node& node);
std::expected<PageFingerprint, json::Error> read_page_fingerprint(const json::Node& node);

// The written forms: keys in declaration order, absent texts, empty lists, a false `alike` and
// an absent page left out.
json::Json field_fingerprint_json(const FieldFingerprint& fingerprint);
json::Json page_fingerprint_json(const PageFingerprint& page);

}  // namespace qm
