#include <deque>

#include <gtest/gtest.h>

#include "os/frozen_screens.h"
#include "os/virtual_keys.h"
#include "platform/screen_pick/screen_picker.h"

namespace qm::platform {
namespace {

// A real screen as the pick sees it, scripted: two monitors side by side (the right one taller),
// what the user does in order, and every box the pick had drawn.
class ScriptedScreen final : public os::FrozenScreen {
 public:
  ScriptedScreen(std::uint32_t dpi, std::deque<os::FrozenEvent> events, os::Point pointer)
      : dpi_(dpi), events_(std::move(events)), pointer_(pointer) {
    pixels_.assign(static_cast<std::size_t>(kWidth) * kHeight, 0x3366CC);
    for (std::int32_t y = 0; y < 100; ++y)
      for (std::int32_t x = 0; x < 100; ++x) pixels_[static_cast<std::size_t>(y) * kWidth + x] = 0xFF0000;
  }
  static constexpr std::int32_t kWidth = 1600, kHeight = 900;

  std::span<const std::uint32_t> pixels() const override { return pixels_; }
  std::int32_t width() const override { return kWidth; }
  std::int32_t height() const override { return kHeight; }
  std::uint32_t dpi() const override { return dpi_; }
  std::vector<os::Rect> monitors() const override { return {{0, 0, 800, 600}, {800, 0, 1600, 900}}; }
  std::optional<os::Point> pointer() override { return pointer_; }
  void move_pointer(os::Point to) override {
    pointer_ = to;
    os::FrozenEvent moved;
    moved.kind = os::FrozenEventKind::kPointerMoved;
    moved.at = to;
    events_.push_front(moved);
  }
  void set_time_limit(std::chrono::milliseconds limit) override { limit_ = limit; }
  os::FrozenEvent next_event() override {
    os::FrozenEvent next;  // a script that ran out: the display went
    if (!events_.empty()) {
      next = events_.front();
      events_.pop_front();
    }
    if (next.kind == os::FrozenEventKind::kPointerMoved) pointer_ = next.at;
    return next;
  }
  void draw_box(const os::FrozenBox& box) override {
    boxes.push_back({box.uncover, box.box, box.text, box.font_pixels});
    ASSERT_EQ(box.image.size(), static_cast<std::size_t>(box.box.width()) * box.box.height());
  }

  struct Drawn {
    std::optional<os::Rect> uncover;
    os::Rect box;
    std::string text;
    std::int32_t font = 0;
  };
  std::vector<Drawn> boxes;
  std::optional<std::chrono::milliseconds> limit_;

 private:
  std::uint32_t dpi_;
  std::vector<std::uint32_t> pixels_;
  std::deque<os::FrozenEvent> events_;
  os::Point pointer_;
};

// Another program holds the pointer.
class RefusingScreens final : public os::FrozenScreens {
 public:
  std::expected<std::unique_ptr<os::FrozenScreen>, std::string> freeze() override {
    return std::unexpected(std::string("the pointer is held by another program"));
  }
};

os::FrozenEvent event(os::FrozenEventKind kind, os::Point at = {}) {
  os::FrozenEvent e;
  e.kind = kind;
  e.at = at;
  return e;
}
os::FrozenEvent button(os::FrozenEventKind kind, os::FrozenButton which, os::Point at) {
  os::FrozenEvent e = event(kind, at);
  e.button = which;
  return e;
}
os::FrozenEvent key(std::uint32_t vk, bool shift = false) {
  os::FrozenEvent e = event(os::FrozenEventKind::kKeyDown);
  e.vk = vk;
  e.shift = shift;
  return e;
}

struct Picked {
  PickAnswer answer;
  std::vector<ScriptedScreen::Drawn> boxes;
  std::optional<std::chrono::milliseconds> limit;
};

Picked pick(std::deque<os::FrozenEvent> events, os::Point pointer = {50, 50}, std::uint32_t dpi = 96) {
  // The screen lives as long as the pick: its record is taken from it just before it goes.
  struct Keeping final : os::FrozenScreens {
    std::uint32_t dpi;
    std::deque<os::FrozenEvent> events;
    os::Point pointer;
    Picked* out;
    std::expected<std::unique_ptr<os::FrozenScreen>, std::string> freeze() override {
      struct Recorded final : os::FrozenScreen {
        ScriptedScreen inner;
        Picked* out;
        Recorded(ScriptedScreen s, Picked* o) : inner(std::move(s)), out(o) {}
        ~Recorded() override {
          out->boxes = inner.boxes;
          out->limit = inner.limit_;
        }
        std::span<const std::uint32_t> pixels() const override { return inner.pixels(); }
        std::int32_t width() const override { return inner.width(); }
        std::int32_t height() const override { return inner.height(); }
        std::uint32_t dpi() const override { return inner.dpi(); }
        std::vector<os::Rect> monitors() const override { return inner.monitors(); }
        std::optional<os::Point> pointer() override { return inner.pointer(); }
        void move_pointer(os::Point to) override { inner.move_pointer(to); }
        void set_time_limit(std::chrono::milliseconds l) override { inner.set_time_limit(l); }
        os::FrozenEvent next_event() override { return inner.next_event(); }
        void draw_box(const os::FrozenBox& b) override { inner.draw_box(b); }
      };
      return std::make_unique<Recorded>(ScriptedScreen(dpi, events, pointer), out);
    }
  };
  Picked out;
  Keeping screens;
  screens.dpi = dpi;
  screens.events = std::move(events);
  screens.pointer = pointer;
  screens.out = &out;
  out.answer = frozen_screen_pick(screens);
  return out;
}

using K = os::FrozenEventKind;
using B = os::FrozenButton;
constexpr std::optional<std::uint32_t> kNone = std::nullopt;

TEST(FrozenScreenPickTest, TheInputDecidesAsOnThePickWindow) {
  struct Case {
    const char* name;
    std::deque<os::FrozenEvent> events;
    std::optional<std::uint32_t> colour;
  };
  const Case cases[] = {
      {"click", {button(K::kButtonDown, B::kLeft, {50, 50}), button(K::kButtonUp, B::kLeft, {50, 50})}, 0xFF0000},
      {"click off the red", {button(K::kButtonDown, B::kLeft, {150, 50}), button(K::kButtonUp, B::kLeft, {150, 50})},
       0x3366CC},
      {"enter at the pointer", {key(os::kVkReturn)}, 0xFF0000},
      {"space", {key(os::kVkSpace)}, 0xFF0000},
      {"escape", {key(os::kVkEscape)}, kNone},
      {"other keys are ignored", {key('A'), key(os::kVkReturn)}, 0xFF0000},
      {"right click", {button(K::kButtonDown, B::kRight, {50, 50}), button(K::kButtonUp, B::kRight, {50, 50})}, kNone},
      {"press, escape, release",
       {button(K::kButtonDown, B::kLeft, {50, 50}), key(os::kVkEscape), button(K::kButtonUp, B::kLeft, {50, 50})},
       0xFF0000},
      {"a right click with the left held keeps the colour",
       {button(K::kButtonDown, B::kLeft, {50, 50}), button(K::kButtonDown, B::kRight, {50, 50}),
        button(K::kButtonUp, B::kRight, {50, 50})},
       0xFF0000},
      {"deactivation", {event(K::kDeactivated)}, kNone},
      // Nothing more comes after a deactivation: a held button no longer keeps the pick open.
      {"deactivation with the button held after a pick", {button(K::kButtonDown, B::kLeft, {50, 50}), event(K::kDeactivated)},
       0xFF0000},
      {"the time limit", {event(K::kTimeLimit)}, kNone},
      // Shift+Right five times: 50 pixels, off the red square that ends at 99.
      {"shift+right five times", {key(0x27, true), key(0x27, true), key(0x27, true), key(0x27, true), key(0x27, true),
                                  key(os::kVkReturn)}, 0x3366CC},
      {"right five times", {key(0x27), key(0x27), key(0x27), key(0x27), key(0x27), key(os::kVkReturn)}, 0xFF0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picked picked = pick(c.events);
    ASSERT_TRUE(picked.answer) << platform_error_text(picked.answer.error());
    EXPECT_EQ(*picked.answer, c.colour);
    EXPECT_EQ(picked.limit, std::chrono::milliseconds(120'000));
  }
}

TEST(FrozenScreenPickTest, TheBoxFollowsThePointerAndEachDrawUncoversTheLastBox) {
  const Picked picked = pick({event(K::kPointerMoved, {300, 200}), key(os::kVkEscape)}, {50, 50});
  ASSERT_EQ(picked.boxes.size(), 2u);
  EXPECT_EQ(picked.boxes[0].uncover, std::nullopt);
  EXPECT_EQ(picked.boxes[0].box, (os::Rect{70, 70, 207, 235}));
  EXPECT_EQ(picked.boxes[0].text, "#FF0000");
  EXPECT_EQ(picked.boxes[0].font, 13);
  EXPECT_EQ(picked.boxes[1].uncover, (os::Rect{70, 70, 207, 235}));
  EXPECT_EQ(picked.boxes[1].box, (os::Rect{320, 220, 457, 385}));
  EXPECT_EQ(picked.boxes[1].text, "#3366CC");
}

TEST(FrozenScreenPickTest, TheBoxKeepsToTheMonitorUnderThePointerAtTheScreensDpi) {
  // Near the right edge of the left monitor: flipped there, though the screen goes on.
  // Below the left monitor (no monitor there): the nearest, so flipped above its bottom.
  // On the taller right monitor at y 600: room below, not flipped.
  const Picked picked =
      pick({event(K::kPointerMoved, {780, 100}), event(K::kPointerMoved, {100, 700}), event(K::kPointerMoved, {1000, 600}),
            key(os::kVkEscape)},
           {50, 50}, 144);
  ASSERT_EQ(picked.boxes.size(), 4u);
  const std::int32_t side = 15 * 14 + 2 * 2, high = side + 42;
  EXPECT_EQ(picked.boxes[0].box, (os::Rect{80, 80, 80 + side, 80 + high}));
  EXPECT_EQ(picked.boxes[0].font, 20);
  EXPECT_EQ(picked.boxes[1].box, (os::Rect{780 - 30 - side, 130, 780 - 30, 130 + high}));
  EXPECT_EQ(picked.boxes[2].box, (os::Rect{130, 700 - 30 - high, 130 + side, 700 - 30}));
  EXPECT_EQ(picked.boxes[3].box, (os::Rect{1030, 630, 1030 + side, 630 + high}));
}

TEST(FrozenScreenPickTest, AScreenThatCannotBeFrozenIsThePicksError) {
  RefusingScreens refused;
  const PickAnswer answer = frozen_screen_pick(refused);
  ASSERT_FALSE(answer);
  EXPECT_EQ(platform_error_text(answer.error()), "the pointer is held by another program");
}

}  // namespace
}  // namespace qm::platform
