#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/assignments/field_fingerprint.h"
#include "core/assignments/field_hash.h"

namespace qm {

// The kind of an accepted input field: an edit box, a document, or an editable combo box.
using ControlKind = FieldControl;

// A rectangle of the screen in pixels.
struct FieldRect {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  bool operator==(const FieldRect&) const = default;
};

// What a web page tells of one of its fields: its name attribute, autocomplete, form, and the
// frame it sits in (none: the top page).
struct PageFacts {
  std::string name_attribute;
  std::string autocomplete;
  std::string form;
  std::optional<std::string> frame;
  bool operator==(const PageFacts&) const = default;
};

// The input field of another program that has the keyboard focus, described once by field
// reading. It owns all it holds (no element, no window), so it may travel to any thread.
struct FocusedField {
  std::string process_name;
  std::string app_name;
  std::string window_class;
  std::string window_title;  // empty in a browser: its titles are never kept
  std::string automation_id;
  std::string name;
  std::string label;  // read only for a field pick
  std::string class_name;
  std::string framework;
  std::vector<FieldAncestor> ancestors;  // nearest first, at most three
  std::optional<std::string> page_key;
  std::optional<PageFacts> page_facts;
  std::optional<FieldPosition> centre;  // thousandths of the window's width and height
  bool title_withheld = false;          // the process is a browser
  bool page_key_refused = false;        // the frame check refused the address bar's site
  bool browser_ui = false;              // the browser's own interface or an internal page
  std::optional<bool> empty;            // only a field pick asks
  ControlKind kind = ControlKind::Edit;
  std::vector<std::int32_t> runtime_id;
  std::optional<FieldRect> visible_rect;
  std::optional<bool> has_text;
  bool operator==(const FocusedField&) const = default;
};

}  // namespace qm
