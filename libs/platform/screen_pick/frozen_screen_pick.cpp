// The pick over a real screen: the same layout, box image, colour text and outcome machine as
// the pick window's, driven by what the frozen screen reports.
#include <limits>

#include "core/screen_pick/screen_pick.h"
#include "os/frozen_screens.h"
#include "os/virtual_keys.h"
#include "platform/screen_pick/screen_picker.h"

namespace qm::platform {

namespace {

std::int64_t distance_to(const os::Rect& r, os::Point p) {
  const std::int64_t dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
  const std::int64_t dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

class FrozenPick {
 public:
  explicit FrozenPick(os::FrozenScreen& screen)
      : screen_(screen), copy_{screen.pixels(), screen.width(), screen.height()}, monitors_(screen.monitors()) {}

  PickAnswer run() {
    screen_.set_time_limit(std::chrono::milliseconds(kPickTimeoutMs));
    if (auto at = screen_.pointer()) draw(*at);
    // Until decided and every button let go, so a release never reaches the window beneath.
    while (machine_.running()) on(screen_.next_event());
    if (machine_.outcome().kind != core::PickOutcomeKind::kColour) return std::optional<std::uint32_t>();
    return std::optional<std::uint32_t>(machine_.outcome().colour);
  }

 private:
  // The monitor under the point, else the nearest; the whole copy when none is known.
  core::PickRect monitor_of(os::Point p) const {
    const os::Rect* best = nullptr;
    std::int64_t nearest = std::numeric_limits<std::int64_t>::max();
    for (const os::Rect& m : monitors_) {
      if (const std::int64_t d = distance_to(m, p); d < nearest) {
        nearest = d;
        best = &m;
      }
    }
    if (best == nullptr) return {0, 0, copy_.width, copy_.height};
    return {best->left, best->top, best->right, best->bottom};
  }

  std::optional<std::uint32_t> colour_at(std::optional<os::Point> at) const {
    if (!at) return std::nullopt;
    return core::pick_pixel(copy_, at->x, at->y);
  }

  void draw(os::Point at) {
    const core::MagnifierLayout layout = core::screen_pick_layout(at.x, at.y, screen_.dpi(), monitor_of(at));
    core::screen_pick_box_image(copy_, at.x, at.y, layout, image_);
    const core::PickRect text = core::pick_text_rect(layout);
    const os::Rect box{layout.box.left, layout.box.top, layout.box.right, layout.box.bottom};
    screen_.draw_box({.uncover = last_box_,
                      .box = box,
                      .image = image_,
                      .text = core::pick_colour_text(core::pick_pixel(copy_, at.x, at.y).value_or(core::kPickOutside)),
                      .text_rect = {text.left, text.top, text.right, text.bottom},
                      .text_colour = core::kPickText,
                      .font_pixels = layout.font});
    last_box_ = box;
  }

  void on_key(const os::FrozenEvent& event) {
    if (event.vk == os::kVkReturn || event.vk == os::kVkSpace) {
      machine_.take(colour_at(screen_.pointer()));
    } else if (event.vk == os::kVkEscape) {
      machine_.escape();
    } else if (auto step = core::pick_arrow_step(event.vk, event.shift)) {
      if (auto at = screen_.pointer()) screen_.move_pointer({at->x + step->dx, at->y + step->dy});
    }
  }

  void on(const os::FrozenEvent& event) {
    switch (event.kind) {
      case os::FrozenEventKind::kPointerMoved:
        draw(event.at);
        return;
      case os::FrozenEventKind::kButtonDown:
        if (event.button == os::FrozenButton::kLeft) machine_.left_down(colour_at(event.at));
        if (event.button == os::FrozenButton::kRight) machine_.right_down();
        return;
      case os::FrozenEventKind::kButtonUp:
        machine_.button_up();
        return;
      case os::FrozenEventKind::kKeyDown:
        on_key(event);
        return;
      case os::FrozenEventKind::kDeactivated:
      case os::FrozenEventKind::kTimeLimit:
        // A cancel also lets go of a held button: nothing more comes after a deactivation.
        machine_.cancel();
        return;
    }
  }

  os::FrozenScreen& screen_;
  const core::PickCopy copy_;
  const std::vector<os::Rect> monitors_;
  core::PickMachine machine_;
  std::optional<os::Rect> last_box_;
  std::vector<std::uint32_t> image_;
};

}  // namespace

PickAnswer frozen_screen_pick(os::FrozenScreens& screens) {
  auto frozen = screens.freeze();
  if (!frozen) return std::unexpected(PlatformError::other(frozen.error()));
  if ((*frozen)->width() < 1 || (*frozen)->height() < 1)
    return std::unexpected(PlatformError::other("no screen to pick from"));
  return FrozenPick(**frozen).run();
}

}  // namespace qm::platform
