#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "core/placement/screen_geometry.h"

namespace qm::platform {

// One field found in a window: its bounding rectangle in screen pixels and whether it takes a
// password.
struct FoundField {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  bool password = false;
  friend bool operator==(const FoundField&, const FoundField&) = default;
};

// At most this many fields are kept for one window.
inline constexpr std::size_t kMaxWindowFields = 64;
// At most this many fields are marked on the screen at once.
inline constexpr std::size_t kMaxMarkedFields = 256;

// What the page of a browser window tells of its fields. `frames` is only tested for emptiness:
// a page that has some also has its content windows searched.
struct PageFieldAnswer {
  std::vector<core::ScreenRect> fields;
  std::vector<core::ScreenRect> passwords;
  std::vector<core::ScreenRect> frames;
};

// A field as the overlay shows it: its rectangle cut to its window, and the parts of its
// surroundings that windows above its own cover (the overlay keeps those dimmed).
struct MarkedField {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  bool password = false;
  std::vector<core::ScreenRect> cuts;
  friend bool operator==(const MarkedField&, const MarkedField&) = default;
};

// A monitor's rectangle and its effective DPI (96 when it cannot be read or reads 0).
struct MonitorArea {
  core::ScreenRect rect;
  std::uint32_t dpi = 96;
  friend bool operator==(const MonitorArea&, const MonitorArea&) = default;
};

// A top-level window of a pass that is visible on some monitor, topmost first.
struct VisibleWindow {
  std::uint64_t handle = 0;
  core::ScreenRect bounds;
  bool searchable = false;
};

// The fields kept per window between searches.
using FieldCache = std::map<std::uint64_t, std::vector<FoundField>>;

// Appends each entry of `more` that `list` does not hold yet.
void append_new_fields(std::vector<FoundField>& list, std::span<const FoundField> more);

// A browser window's list once its page has answered: the automation's fields that overlap none
// of the page's, then the page's own (ordinary ones first), each once. With no automation list
// the page's fields alone.
std::vector<FoundField> merge_page_fields(const std::optional<std::vector<FoundField>>& automation,
                                          const PageFieldAnswer& page);

// An element the window search accepted, before combo boxes that hold another are dropped.
struct FoundElement {
  FoundField field;
  bool combo_box = false;
};

// Drops every combo box that wholly contains another accepted element (its inner edit box is the
// field), keeping the rest in the order found.
std::vector<FoundField> drop_outer_combo_boxes(std::span<const FoundElement> elements);

// The marked-field list of the visible windows and their kept fields: z-order, password fields
// first within a window, at most 256. A field is marked when its part inside its window is at
// least 4 x 4 and its centre lies on a monitor and under no window above.
std::vector<MarkedField> build_marked_fields(std::span<const VisibleWindow> visible, const FieldCache& cache,
                                             std::span<const MonitorArea> monitors);

// The last list a scan job published: a list is passed on only when it differs from it (the
// first always is, even when empty).
class MarkedFieldPublication {
 public:
  // True when `list` is to be handed to the sink; it is then the last one published.
  bool take(const std::vector<MarkedField>& list);

 private:
  std::optional<std::vector<MarkedField>> last_;
};

}  // namespace qm::platform
