#pragma once

// The records the browser extension describes pages, fields, tabs and its permissions with, as
// they ride inside its messages. Read leniently: an unknown key is skipped with its whole value;
// a listed key twice, a missing required key, a wrong type or an unlisted enumeration text makes
// the message invalid. Lengths are not judged here (messages.h checks them).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/json/error.h"
#include "base/json/node.h"

namespace qm::browser_protocol {

struct PageRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double scale = 0;  // the page's scale factor
  bool operator==(const PageRect&) const = default;
};

enum class PageControl { kEdit, kDocument, kComboBox };

struct PageField {
  std::uint32_t ref = 0;  // the extension's number for the field; requests name the field by it
  PageControl control = PageControl::kEdit;
  std::string id;
  std::string label;
  std::string name_attribute;
  std::string autocomplete;
  std::string form;
  std::optional<std::string> frame;  // origin of the frame that holds the field
  std::optional<bool> multiline;
  bool empty = false;
  PageRect rect;
  bool operator==(const PageField&) const = default;
};

// The extension's introduction.
struct Hello {
  std::uint32_t protocol = 0;
  std::uint32_t min_protocol = 0;
  std::string extension_version;
  std::vector<std::string> capabilities;
  bool operator==(const Hello&) const = default;
};

struct TabState {
  bool permitted = false;
  std::optional<std::string> domain;
  bool incognito = false;
  bool operator==(const TabState&) const = default;
};

// A right-click in a page.
struct ContextPick {
  std::string domain;
  std::optional<PageField> field;
  bool password = false;
  bool unreadable = false;  // the click fell into a frame the extension cannot read
  bool operator==(const ContextPick&) const = default;
};

// The websites the extension may read.
struct Sites {
  std::vector<std::string> domains;
  bool all_sites = false;
  bool incognito_allowed = false;
  bool operator==(const Sites&) const = default;
};

// The answer to a field pick.
struct PickFields {
  std::uint32_t pick = 0;
  std::vector<PageRect> fields;
  std::vector<PageRect> passwords;
  std::vector<PageRect> unseen;
  bool operator==(const PickFields&) const = default;
};

template <typename T>
using Decoded = std::expected<T, json::Error>;

// Each takes an object already read from a frame body; those with texts move them out of it, so
// the node is read once.
Decoded<PageRect> decode_page_rect(const json::Node& node);
Decoded<PageField> decode_page_field(json::Node& node);
// The same into a field already in place (a message's), so it is not moved again; on an error
// `out` holds what was read before it.
std::expected<void, json::Error> decode_page_field_into(json::Node& node, PageField& out);
Decoded<Hello> decode_hello(json::Node& node);
Decoded<TabState> decode_tab_state(json::Node& node);
Decoded<ContextPick> decode_context_pick(json::Node& node);
Decoded<Sites> decode_sites(json::Node& node);
Decoded<PickFields> decode_pick_fields(const json::Node& node);

}  // namespace qm::browser_protocol
