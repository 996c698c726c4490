// A mouse move in a screen colour pick over a real X server: Xvfb at 3840 x 2160 with Xft.dpi
// 144, the X11 driver's frozen screen and the pick itself (`frozen_screen_pick`), each move
// from the pick taking it to the box drawn (the layout, the box image, its text, what the old box
// uncovers) and done by the server (a round trip). Beside it the floor: a window whose
// background is a copy of the same screen, each move copying the old and the new rectangle of
// the box's size from the copy, then the same round trip. Goal: at most 3x the floor.
//   cmake --build build/release --target x11_screen_pick_bench && build/release/bench/x11_screen_pick_bench

#include <stdlib.h>

#include <filesystem>

#include <benchmark/benchmark.h>

#include "bench/x11_server.h"
#include "os/frozen_screens.h"
#include "os/simulated/desktop.h"
#include "os/virtual_keys.h"
#include "os/x11/x11_driver.h"
#include "platform/screen_pick/screen_picker.h"

// Last: Xlib's macros would rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace qm;

constexpr int kWidth = 3840, kHeight = 2160;
constexpr int kBoxWidth = 15 * 14 + 2 * 2, kBoxHeight = kBoxWidth + 42;
constexpr os::Point kMoves[] = {{1900, 1000}, {1903, 1002}};

// The server and a desktop fed from it, shared by both benchmarks.
struct XScreen {
  bench::Server server;
  std::optional<std::string> name;
  std::filesystem::path root;
  std::unique_ptr<os::Desktop> desktop;
  std::unique_ptr<os::X11Driver> driver;

  XScreen() {
    name = bench::start_server(server, fmt::format("{}x{}x24", kWidth, kHeight), 300);
    if (!name) return;
    char folder[] = "/tmp/quillmere-x11-pick-bench-XXXXXX";
    root = ::mkdtemp(folder);
    desktop = std::make_unique<os::Desktop>(root, os::ClockMode::kRealTime);
    Display* display = XOpenDisplay(name->c_str());
    if (display == nullptr) return;
    // A screen of many colours, and the scale a desktop sets for 150 %.
    const Window root_window = DefaultRootWindow(display);
    GC gc = XCreateGC(display, root_window, 0, nullptr);
    for (int y = 0; y < kHeight; y += 16)
      for (int x = 0; x < kWidth; x += 16) {
        XSetForeground(display, gc, static_cast<unsigned long>((x * 7) ^ (y * 13)) & 0xFFFFFF);
        XFillRectangle(display, root_window, gc, x, y, 16, 16);
      }
    XFreeGC(display, gc);
    const std::string resources = "Xft.dpi:\t144\n";
    XChangeProperty(display, root_window, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XWarpPointer(display, None, root_window, 0, 0, 0, 0, kMoves[1].x, kMoves[1].y);
    XSync(display, False);
    XCloseDisplay(display);
    auto started = os::X11Driver::start(*desktop, {.display_name = *name,
                                                   .request_timeout = std::chrono::milliseconds(1000),
                                                   .on_owner_notice = {}});
    if (started) driver = std::move(*started);
  }
  ~XScreen() {
    driver.reset();
    desktop.reset();
    std::error_code ignored;
    if (!root.empty()) std::filesystem::remove_all(root, ignored);
  }
  bool ready() const { return driver != nullptr; }
};

XScreen& x_screen() {
  static XScreen screen;
  return screen;
}

// The frozen screen the pick gets, its events the benchmark's moves: before each move the
// server has done everything the last one asked (a round trip), and each move is one iteration.
class TimedScreen final : public os::FrozenScreen {
 public:
  TimedScreen(std::unique_ptr<os::FrozenScreen> inner, benchmark::State& state)
      : inner_(std::move(inner)), state_(state) {}
  std::span<const std::uint32_t> pixels() const override { return inner_->pixels(); }
  std::int32_t width() const override { return inner_->width(); }
  std::int32_t height() const override { return inner_->height(); }
  std::uint32_t dpi() const override { return inner_->dpi(); }
  std::vector<os::Rect> monitors() const override { return inner_->monitors(); }
  std::optional<os::Point> pointer() override { return inner_->pointer(); }
  void move_pointer(os::Point to) override { inner_->move_pointer(to); }
  void set_time_limit(std::chrono::milliseconds limit) override { inner_->set_time_limit(limit); }
  void draw_box(const os::FrozenBox& box) override { inner_->draw_box(box); }
  os::FrozenEvent next_event() override {
    (void)inner_->pointer();
    os::FrozenEvent next;
    if (state_.KeepRunning()) {
      next.kind = os::FrozenEventKind::kPointerMoved;
      next.at = kMoves[moves_++ % 2];
    } else {
      next.kind = os::FrozenEventKind::kKeyDown;
      next.vk = os::kVkEscape;
    }
    return next;
  }

 private:
  std::unique_ptr<os::FrozenScreen> inner_;
  benchmark::State& state_;
  std::size_t moves_ = 0;
};

class TimedScreens final : public os::FrozenScreens {
 public:
  TimedScreens(os::FrozenScreens& inner, benchmark::State& state) : inner_(inner), state_(state) {}
  std::expected<std::unique_ptr<os::FrozenScreen>, std::string> freeze() override {
    auto frozen = inner_.freeze();
    if (!frozen) return std::unexpected(frozen.error());
    return std::make_unique<TimedScreen>(std::move(*frozen), state_);
  }

 private:
  os::FrozenScreens& inner_;
  benchmark::State& state_;
};

void x11_mouse_move_in_a_pick(benchmark::State& state) {
  XScreen& screen = x_screen();
  if (!screen.ready()) {
    state.SkipWithError("no X server with the driver");
    return;
  }
  TimedScreens timed(*screen.desktop->frozen_screens(), state);
  const platform::PickAnswer answer = platform::frozen_screen_pick(timed);
  if (!answer) state.SkipWithError(platform_error_text(answer.error()).c_str());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(x11_mouse_move_in_a_pick)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: a window over the screen with a copy of it as its background; each move copies the
// old and the new box's rectangle from the copy, then one round trip.
void x11_copying_two_boxes_from_the_copy(benchmark::State& state) {
  XScreen& screen = x_screen();
  Display* display = screen.ready() ? XOpenDisplay(screen.name->c_str()) : nullptr;
  if (display == nullptr) {
    state.SkipWithError("no X server");
    return;
  }
  const Window root = DefaultRootWindow(display);
  const int depth = DefaultDepth(display, DefaultScreen(display));
  const Pixmap copy = XCreatePixmap(display, root, kWidth, kHeight, static_cast<unsigned>(depth));
  XGCValues values{};
  values.subwindow_mode = IncludeInferiors;
  GC gc = XCreateGC(display, copy, GCSubwindowMode, &values);
  XCopyArea(display, root, copy, gc, 0, 0, kWidth, kHeight, 0, 0);
  XSetSubwindowMode(display, gc, ClipByChildren);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixmap = copy;
  const Window window = XCreateWindow(display, root, 0, 0, kWidth, kHeight, 0, depth, InputOutput, CopyFromParent,
                                      CWOverrideRedirect | CWBackPixmap, &attributes);
  XMapRaised(display, window);
  XSync(display, False);
  os::Point last = kMoves[1];
  std::size_t i = 0;
  for (auto _ : state) {
    const os::Point at = kMoves[i++ % 2];
    for (const os::Point p : {last, at})
      XCopyArea(display, copy, window, gc, p.x + 30, p.y + 30, kBoxWidth, kBoxHeight, p.x + 30, p.y + 30);
    last = at;
    XSync(display, False);
  }
  XDestroyWindow(display, window);
  XFreeGC(display, gc);
  XFreePixmap(display, copy);
  XCloseDisplay(display);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(x11_copying_two_boxes_from_the_copy)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
