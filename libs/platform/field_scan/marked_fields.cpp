#include "platform/field_scan/marked_fields.h"

#include <algorithm>

namespace qm::platform {
namespace {

core::ScreenRect rect_of(const FoundField& field) { return {field.x, field.y, field.width, field.height}; }

bool contains(const core::ScreenRect& r, std::int64_t x, std::int64_t y) {
  return x >= r.x && x < core::right_of(r) && y >= r.y && y < core::bottom_of(r);
}

void append_rects(std::vector<FoundField>& list, std::span<const core::ScreenRect> rects, bool password) {
  for (const core::ScreenRect& r : rects) {
    const FoundField field{r.x, r.y, r.width, r.height, password};
    append_new_fields(list, std::span(&field, 1));
  }
}

}  // namespace

void append_new_fields(std::vector<FoundField>& list, std::span<const FoundField> more) {
  for (const FoundField& field : more) {
    if (std::find(list.begin(), list.end(), field) == list.end()) list.push_back(field);
  }
}

std::vector<FoundField> merge_page_fields(const std::optional<std::vector<FoundField>>& automation,
                                          const PageFieldAnswer& page) {
  std::vector<FoundField> page_fields;
  append_rects(page_fields, page.fields, false);
  append_rects(page_fields, page.passwords, true);
  std::vector<FoundField> list;
  if (automation) {
    for (const FoundField& field : *automation) {
      const bool overlapped = std::ranges::any_of(page_fields, [&](const FoundField& page_field) {
        return core::intersect_rect(rect_of(field), rect_of(page_field)).has_value();
      });
      if (!overlapped) list.push_back(field);
    }
  }
  append_new_fields(list, page_fields);
  return list;
}

std::vector<FoundField> drop_outer_combo_boxes(std::span<const FoundElement> elements) {
  const auto lies_inside = [](const FoundField& inner, const FoundField& outer) {
    if (inner.x < outer.x || inner.y < outer.y) return false;
    const auto overlap = core::intersect_rect(rect_of(inner), rect_of(outer));
    return overlap && overlap->width == inner.width && overlap->height == inner.height;
  };
  std::vector<FoundField> kept;
  for (const FoundElement& element : elements) {
    const bool holds_another =
        element.combo_box && std::ranges::any_of(elements, [&](const FoundElement& other) {
          return other.field != element.field && lies_inside(other.field, element.field);
        });
    if (!holds_another) kept.push_back(element.field);
  }
  return kept;
}

std::vector<MarkedField> build_marked_fields(std::span<const VisibleWindow> visible, const FieldCache& cache,
                                             std::span<const MonitorArea> monitors) {
  std::vector<MarkedField> marked;
  if (visible.empty() || cache.empty()) return marked;
  for (std::size_t i = 0; i < visible.size(); ++i) {
    const VisibleWindow& window = visible[i];
    if (!window.searchable) continue;
    const auto kept = cache.find(window.handle);
    if (kept == cache.end()) continue;
    const auto above = visible.first(i);
    std::vector<FoundField> fields = kept->second;
    std::ranges::stable_sort(fields, [](const FoundField& a, const FoundField& b) { return a.password && !b.password; });
    for (const FoundField& field : fields) {
      const auto cut = core::intersect_rect(rect_of(field), window.bounds);
      if (!cut || cut->width < 4 || cut->height < 4) continue;
      const std::int64_t centre_x = cut->x + cut->width / 2;
      const std::int64_t centre_y = cut->y + cut->height / 2;
      const bool on_monitor = std::ranges::any_of(
          monitors, [&](const MonitorArea& monitor) { return contains(monitor.rect, centre_x, centre_y); });
      if (!on_monitor) continue;
      const bool covered = std::ranges::any_of(
          above, [&](const VisibleWindow& upper) { return contains(upper.bounds, centre_x, centre_y); });
      if (covered) continue;
      MarkedField mark{cut->x, cut->y, cut->width, cut->height, field.password, {}};
      const core::ScreenRect surroundings = core::saturated_rect(std::int64_t{cut->x} - 16, std::int64_t{cut->y} - 16,
                                                                 std::int64_t{cut->width} + 32,
                                                                 std::int64_t{cut->height} + 32);
      for (const VisibleWindow& upper : above) {
        if (const auto covered_part = core::intersect_rect(surroundings, upper.bounds)) mark.cuts.push_back(*covered_part);
      }
      marked.push_back(std::move(mark));
      if (marked.size() == kMaxMarkedFields) return marked;
    }
  }
  return marked;
}

bool MarkedFieldPublication::take(const std::vector<MarkedField>& list) {
  if (last_ && *last_ == list) return false;
  last_ = list;
  return true;
}

}  // namespace qm::platform
