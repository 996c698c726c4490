// The colour pick's frozen screen on X: the root window's image copied once into a pixmap that
// is the background of an override-redirect window covering the screen, so the server itself
// paints every exposure from the copy; the box is composed off screen (image, then Xft text) and
// copied to the window in one go. The pick's connection is its own, opened and closed on the
// pick's thread.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xft/Xft.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <thread>

#include "os/desktop_clock.h"
#include "os/frozen_screens.h"
#include "os/virtual_keys.h"
#include "os/x11/x11_state.h"
#include "base/expected_macros.h"

namespace qm::os {

namespace {

constexpr std::uint32_t kUnscaledDpi = 96;
// A grab another client holds (an open menu closing) is waited out this long, trying this often.
constexpr auto kGrabFor = std::chrono::seconds(1);
constexpr auto kGrabEvery = std::chrono::milliseconds(20);
// How long the server may take to show the window.
constexpr auto kMapFor = std::chrono::seconds(5);
constexpr long kWindowEvents = ExposureMask | StructureNotifyMask | FocusChangeMask | KeyPressMask;
constexpr unsigned int kPointerEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

// Wakes a frozen screen that waits for the user when a manual desktop clock moves on.
struct ClockWake {
  ClockWake() : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~ClockWake() {
    if (fd >= 0) close(fd);
  }
  ClockWake(const ClockWake&) = delete;
  ClockWake& operator=(const ClockWake&) = delete;
  void wake() const {
    const std::uint64_t one = 1;
    if (fd >= 0) (void)!write(fd, &one, sizeof one);
  }
  void drain() const {
    std::uint64_t count = 0;
    if (fd >= 0) (void)!read(fd, &count, sizeof count);
  }
  const int fd;
};

// "Xft.dpi" of the resource database the display was opened with, else 96.
std::uint32_t resource_dpi(Display* display) {
  const char* resources = XResourceManagerString(display);
  if (resources == nullptr) return kUnscaledDpi;
  std::string_view all(resources);
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(start, end - start);
    start = end + 1;
    constexpr std::string_view kKey = "Xft.dpi:";
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    double dpi = 0;
    const auto read = std::from_chars(line.data(), line.data() + line.size(), dpi);
    if (read.ec == std::errc() && dpi >= 1 && dpi <= 10000) return static_cast<std::uint32_t>(std::lround(dpi));
  }
  return kUnscaledDpi;
}

// The parts of `a` outside `b`: at most four rectangles.
std::vector<Rect> rect_minus(const Rect& a, const Rect& b) {
  const Rect cut{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
  if (cut.left >= cut.right || cut.top >= cut.bottom) return {a};
  std::vector<Rect> out;
  if (a.top < cut.top) out.push_back({a.left, a.top, a.right, cut.top});
  if (cut.bottom < a.bottom) out.push_back({a.left, cut.bottom, a.right, a.bottom});
  if (a.left < cut.left) out.push_back({a.left, cut.top, cut.left, cut.bottom});
  if (cut.right < a.right) out.push_back({cut.right, cut.top, a.right, cut.bottom});
  return out;
}

int channel_shift(unsigned long mask) { return mask == 0 ? 0 : __builtin_ctzl(mask); }

std::uint32_t vk_of_pick_key(KeySym keysym) {
  switch (keysym) {
    case XK_KP_Enter: return kVkReturn;
    case XK_KP_Left: return kVkLeft;
    case XK_KP_Up: return 0x26;
    case XK_KP_Right: return 0x27;
    case XK_KP_Down: return 0x28;
    default: return vk_of_keysym(keysym);
  }
}

FrozenEvent event_of(FrozenEventKind kind, Point at = {}) {
  FrozenEvent out;
  out.kind = kind;
  out.at = at;
  return out;
}

class X11FrozenScreen final : public FrozenScreen {
 public:
  X11FrozenScreen(DesktopClock& clock, std::shared_ptr<ClockWake> wake) : clock_(clock), wake_(std::move(wake)) {}
  ~X11FrozenScreen() override;
  X11FrozenScreen(const X11FrozenScreen&) = delete;
  X11FrozenScreen& operator=(const X11FrozenScreen&) = delete;

  std::expected<void, std::string> open(const std::string& display_name);

  std::span<const std::uint32_t> pixels() const override { return copy_; }
  std::int32_t width() const override { return width_; }
  std::int32_t height() const override { return height_; }
  std::uint32_t dpi() const override { return dpi_; }
  std::vector<Rect> monitors() const override { return monitors_; }
  std::optional<Point> pointer() override;
  void move_pointer(Point to) override;
  void set_time_limit(std::chrono::milliseconds limit) override { deadline_ = clock_.steady_now() + limit; }
  FrozenEvent next_event() override;
  void draw_box(const FrozenBox& box) override;

 private:
  bool copy_screen();
  bool show_window();
  std::expected<void, std::string> grab();
  std::optional<FrozenEvent> take(const XEvent& event);
  void wait();
  XftFont* font(std::int32_t pixels);
  bool put_image(Drawable target, const FrozenBox& box);
  bool lost() const { return trap_.lost; }

  DesktopClock& clock_;
  std::shared_ptr<ClockWake> wake_;
  X11Trap trap_;
  Display* display_ = nullptr;
  Window root_ = None;
  Visual* visual_ = nullptr;
  Colormap colormap_ = None;
  int depth_ = 0;
  std::int32_t width_ = 0, height_ = 0;
  std::uint32_t dpi_ = kUnscaledDpi;
  std::vector<Rect> monitors_;
  std::vector<std::uint32_t> copy_;
  Pixmap frozen_ = None;
  Window window_ = None;
  Cursor cursor_ = None;
  GC gc_ = nullptr;
  bool pointer_grabbed_ = false, keyboard_grabbed_ = false;
  Window previous_focus_ = None;
  int previous_revert_ = RevertToParent;
  bool took_focus_ = false;
  bool focus_taken_ = false;  // by another window: the pick's loss
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  bool deactivated_ = false;
  // The box as last drawn: its pixmap stays for exposures.
  Pixmap box_pixmap_ = None;
  std::int32_t box_width_ = 0, box_height_ = 0;
  XftDraw* box_draw_ = nullptr;
  std::optional<Rect> box_;
  XftFont* font_ = nullptr;
  std::int32_t font_pixels_ = 0;
  std::vector<std::uint32_t> converted_;
};

X11FrozenScreen::~X11FrozenScreen() {
  if (display_ == nullptr) return;
  // After a loss Xlib sends nothing more; these only free what the client holds.
  if (keyboard_grabbed_) XUngrabKeyboard(display_, CurrentTime);
  if (pointer_grabbed_) XUngrabPointer(display_, CurrentTime);
  if (box_draw_ != nullptr) XftDrawDestroy(box_draw_);
  if (font_ != nullptr) XftFontClose(display_, font_);
  if (box_pixmap_ != None) XFreePixmap(display_, box_pixmap_);
  if (window_ != None) XDestroyWindow(display_, window_);
  // The focus back where it was, unless another window took it from the pick (a window gone
  // meanwhile is refused, and left so).
  if (took_focus_ && !focus_taken_ && !lost()) {
    trap_.last_error = 0;
    XSetInputFocus(display_, previous_focus_, previous_revert_, CurrentTime);
  }
  if (cursor_ != None) XFreeCursor(display_, cursor_);
  if (gc_ != nullptr) XFreeGC(display_, gc_);
  if (frozen_ != None) XFreePixmap(display_, frozen_);
  if (!lost()) XSync(display_, False);
  XCloseDisplay(display_);
  set_thread_x11_trap(nullptr);
}

std::expected<void, std::string> X11FrozenScreen::open(const std::string& display_name) {
  install_x11_error_handlers();
  display_ = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (display_ == nullptr) return std::unexpected(std::string("the X display could not be opened"));
  trap_.display = display_;
  set_thread_x11_trap(&trap_);
  XSetIOErrorExitHandler(display_, [](Display*, void* trap) { static_cast<X11Trap*>(trap)->lost = true; }, &trap_);
  const int screen = DefaultScreen(display_);
  root_ = RootWindow(display_, screen);
  visual_ = DefaultVisual(display_, screen);
  colormap_ = DefaultColormap(display_, screen);
  depth_ = DefaultDepth(display_, screen);
  width_ = DisplayWidth(display_, screen);
  height_ = DisplayHeight(display_, screen);
  if (width_ < 1 || height_ < 1) return std::unexpected(std::string("no screen to pick from"));
  if (visual_->c_class != TrueColor || depth_ < 24)
    return std::unexpected(std::string("the screen's colours cannot be read (no true-colour visual)"));
  dpi_ = resource_dpi(display_);
  int count = 0;
  if (XRRMonitorInfo* infos = XRRGetMonitors(display_, root_, True, &count); infos != nullptr) {
    for (int i = 0; i < count; ++i)
      monitors_.push_back({infos[i].x, infos[i].y, infos[i].x + infos[i].width, infos[i].y + infos[i].height});
    XRRFreeMonitors(infos);
  }
  if (monitors_.empty()) monitors_.push_back({0, 0, width_, height_});
  if (!copy_screen()) return std::unexpected(std::string("the screen could not be copied"));
  if (!show_window()) return std::unexpected(std::string("the pick window could not be shown"));
  return grab();
}

// The copy is taken before the window exists, so the window is never part of it.
bool X11FrozenScreen::copy_screen() {
  XGCValues values{};
  values.subwindow_mode = IncludeInferiors;
  values.graphics_exposures = False;
  XImage* image = nullptr;
  const int error = [&] {
    trap_.last_error = 0;
    frozen_ = XCreatePixmap(display_, root_, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                            static_cast<unsigned>(depth_));
    gc_ = XCreateGC(display_, frozen_, GCSubwindowMode | GCGraphicsExposures, &values);
    XCopyArea(display_, root_, frozen_, gc_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 0, 0);
    XSetSubwindowMode(display_, gc_, ClipByChildren);
    image = XGetImage(display_, frozen_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_), AllPlanes,
                      ZPixmap);
    XSync(display_, False);
    return trap_.last_error;
  }();
  if (error != 0 || image == nullptr || lost()) {
    if (image != nullptr) XDestroyImage(image);
    return false;
  }
  copy_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  // A pixmap's image names no colour masks: they are the screen's visual's.
  const unsigned long red = visual_->red_mask, green = visual_->green_mask, blue = visual_->blue_mask;
  const bool plain = image->bits_per_pixel == 32 && red == 0xFF0000 && green == 0xFF00 && blue == 0xFF &&
                     image->byte_order == LSBFirst;
  for (std::int32_t y = 0; y < height_; ++y) {
    std::uint32_t* row = copy_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    if (plain) {
      std::memcpy(row, image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line,
                  static_cast<std::size_t>(width_) * 4);
      for (std::int32_t x = 0; x < width_; ++x) row[x] &= 0xFFFFFF;
      continue;
    }
    for (std::int32_t x = 0; x < width_; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const auto channel = [&](unsigned long mask) {
        return static_cast<std::uint32_t>(((p & mask) >> channel_shift(mask)) & 0xFF);
      };
      row[x] = channel(red) << 16 | channel(green) << 8 | channel(blue);
    }
  }
  XDestroyImage(image);
  return true;
}

bool X11FrozenScreen::show_window() {
  cursor_ = XCreateFontCursor(display_, XC_crosshair);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixmap = frozen_;
  attributes.event_mask = kWindowEvents;
  attributes.cursor = cursor_;
  window_ = XCreateWindow(display_, root_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 0,
                          depth_, InputOutput, visual_, CWOverrideRedirect | CWBackPixmap | CWEventMask | CWCursor,
                          &attributes);
  XStoreName(display_, window_, "Quillmere");
  XClassHint hint{const_cast<char*>("quillmere-pipette"), const_cast<char*>("Quillmere.Pipette")};
  XSetClassHint(display_, window_, &hint);
  const long pid = getpid();
  XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XMapRaised(display_, window_);
  XFlush(display_);
  const auto until = std::chrono::steady_clock::now() + kMapFor;
  for (;;) {
    XEvent event;
    if (XCheckTypedWindowEvent(display_, window_, MapNotify, &event)) return true;
    if (lost() || std::chrono::steady_clock::now() > until) return false;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    (void)poll(&fd, 1, 50);
    if (fd.revents & (POLLHUP | POLLERR)) (void)XPending(display_);
  }
}

std::expected<void, std::string> X11FrozenScreen::grab() {
  const auto until = std::chrono::steady_clock::now() + kGrabFor;
  // The keyboard's focus first: a grab that follows it leaves the focus where it is. Where it was
  // is where it goes back to when the pick ends.
  XGetInputFocus(display_, &previous_focus_, &previous_revert_);
  XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
  took_focus_ = true;
  for (;;) {
    if (!pointer_grabbed_)
      pointer_grabbed_ = XGrabPointer(display_, window_, False, kPointerEvents, GrabModeAsync, GrabModeAsync, None,
                                      cursor_, CurrentTime) == GrabSuccess;
    if (pointer_grabbed_ && !keyboard_grabbed_)
      keyboard_grabbed_ = XGrabKeyboard(display_, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    if (lost()) return std::unexpected(std::string("the X display went away"));
    if (pointer_grabbed_ && keyboard_grabbed_) return {};
    if (std::chrono::steady_clock::now() > until)
      return std::unexpected(std::string(pointer_grabbed_ ? "the keyboard is held by another program"
                                                          : "the pointer is held by another program"));
    std::this_thread::sleep_for(kGrabEvery);
  }
}

std::optional<Point> X11FrozenScreen::pointer() {
  if (lost()) return std::nullopt;
  Window root = None, child = None;
  int x = 0, y = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display_, root_, &root, &child, &x, &y, &wx, &wy, &mask) || lost()) return std::nullopt;
  return Point{x, y};
}

void X11FrozenScreen::move_pointer(Point to) {
  if (lost()) return;
  XWarpPointer(display_, None, root_, 0, 0, 0, 0, std::clamp(to.x, 0, width_ - 1), std::clamp(to.y, 0, height_ - 1));
  XFlush(display_);
}

std::optional<FrozenEvent> X11FrozenScreen::take(const XEvent& event) {
  if (event.xany.window != window_) return std::nullopt;
  switch (event.type) {
    case MotionNotify: {
      XEvent last = event;
      // Moves that queued up meanwhile: only where the pointer is now matters.
      while (XCheckTypedWindowEvent(display_, window_, MotionNotify, &last)) {
      }
      return event_of(FrozenEventKind::kPointerMoved, {last.xmotion.x_root, last.xmotion.y_root});
    }
    case ButtonPress:
    case ButtonRelease: {
      // The wheel and the other buttons are not the pick's.
      if (event.xbutton.button != Button1 && event.xbutton.button != Button3) return std::nullopt;
      FrozenEvent out = event_of(event.type == ButtonPress ? FrozenEventKind::kButtonDown : FrozenEventKind::kButtonUp,
                                 {event.xbutton.x_root, event.xbutton.y_root});
      out.button = event.xbutton.button == Button1 ? FrozenButton::kLeft : FrozenButton::kRight;
      return out;
    }
    case KeyPress: {
      XKeyEvent key = event.xkey;
      const std::uint32_t vk = vk_of_pick_key(XLookupKeysym(&key, 0));
      if (vk == 0) return std::nullopt;
      FrozenEvent out = event_of(FrozenEventKind::kKeyDown, {key.x_root, key.y_root});
      out.vk = vk;
      out.shift = (key.state & ShiftMask) != 0;
      return out;
    }
    case FocusOut:
      // The grabs' own focus notices are not a loss of the focus, nor are those of the window
      // under the pointer while the focus followed the pointer (before the pick took it) or of
      // a child; another window taking the focus is.
      if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab || event.xfocus.detail == NotifyInferior ||
          event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyPointerRoot ||
          event.xfocus.detail == NotifyDetailNone)
        return std::nullopt;
      focus_taken_ = true;
      return event_of(FrozenEventKind::kDeactivated);
    case UnmapNotify:
    case DestroyNotify:
      return event_of(FrozenEventKind::kDeactivated);
    case Expose:
      // The server painted the copy back; the box goes over it again.
      if (box_ && event.xexpose.count == 0 && box_pixmap_ != None)
        XCopyArea(display_, box_pixmap_, window_, gc_, 0, 0, static_cast<unsigned>(box_width_),
                  static_cast<unsigned>(box_height_), box_->left, box_->top);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

void X11FrozenScreen::wait() {
  int timeout = -1;
  if (deadline_ && clock_.mode() == ClockMode::kRealTime) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - clock_.steady_now());
    timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
  }
  pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_->fd, POLLIN, 0}};
  if (poll(fds, 2, timeout) <= 0) return;
  if (fds[0].revents & (POLLHUP | POLLERR)) (void)XPending(display_);  // Xlib sees the loss itself
  if (fds[1].revents & POLLIN) wake_->drain();
}

FrozenEvent X11FrozenScreen::next_event() {
  for (;;) {
    if (deactivated_ || lost()) {
      deactivated_ = true;
      return event_of(FrozenEventKind::kDeactivated);
    }
    while (!lost() && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (auto taken = take(event)) {
        if (taken->kind == FrozenEventKind::kDeactivated) deactivated_ = true;
        return *taken;
      }
    }
    if (lost()) continue;
    if (deadline_ && clock_.steady_now() >= *deadline_) {
      deadline_.reset();
      return event_of(FrozenEventKind::kTimeLimit);
    }
    XFlush(display_);
    wait();
  }
}

XftFont* X11FrozenScreen::font(std::int32_t pixels) {
  if (font_ != nullptr && font_pixels_ == pixels) return font_;
  if (font_ != nullptr) XftFontClose(display_, font_);
  font_ = XftFontOpen(display_, DefaultScreen(display_), XFT_FAMILY, XftTypeString, "sans-serif", XFT_WEIGHT,
                      XftTypeInteger, XFT_WEIGHT_DEMIBOLD, XFT_PIXEL_SIZE, XftTypeDouble, static_cast<double>(pixels),
                      XFT_ANTIALIAS, XftTypeBool, True, nullptr);
  font_pixels_ = pixels;
  return font_;
}

// The box's image into the box's pixmap, as the server keeps the screen's pixels.
bool X11FrozenScreen::put_image(Drawable target, const FrozenBox& box) {
  const std::size_t count = static_cast<std::size_t>(box.box.width()) * static_cast<std::size_t>(box.box.height());
  if (box.image.size() < count) return false;
  const unsigned long red = visual_->red_mask, green = visual_->green_mask, blue = visual_->blue_mask;
  const std::uint32_t* pixels = box.image.data();
  if (red != 0xFF0000 || green != 0xFF00 || blue != 0xFF) {
    converted_.resize(count);
    const auto place = [](std::uint32_t value, unsigned long mask) {
      return static_cast<std::uint32_t>((static_cast<unsigned long>(value) << channel_shift(mask)) & mask);
    };
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t p = box.image[i];
      converted_[i] = place(p >> 16 & 0xFF, red) | place(p >> 8 & 0xFF, green) | place(p & 0xFF, blue);
    }
    pixels = converted_.data();
  }
  XImage image{};
  image.width = box.box.width();
  image.height = box.box.height();
  image.format = ZPixmap;
  image.data = reinterpret_cast<char*>(const_cast<std::uint32_t*>(pixels));
  image.byte_order = LSBFirst;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = LSBFirst;
  image.bitmap_pad = 32;
  image.depth = depth_;
  image.bytes_per_line = box.box.width() * 4;
  image.bits_per_pixel = 32;
  image.red_mask = red;
  image.green_mask = green;
  image.blue_mask = blue;
  if (XInitImage(&image) == 0) return false;
  XPutImage(display_, target, gc_, &image, 0, 0, 0, 0, static_cast<unsigned>(image.width),
            static_cast<unsigned>(image.height));
  return true;
}

void X11FrozenScreen::draw_box(const FrozenBox& box) {
  if (lost() || box.box.width() < 1 || box.box.height() < 1) return;
  if (box_pixmap_ == None || box_width_ != box.box.width() || box_height_ != box.box.height()) {
    if (box_draw_ != nullptr) XftDrawDestroy(box_draw_);
    if (box_pixmap_ != None) XFreePixmap(display_, box_pixmap_);
    box_width_ = box.box.width();
    box_height_ = box.box.height();
    box_pixmap_ = XCreatePixmap(display_, root_, static_cast<unsigned>(box_width_), static_cast<unsigned>(box_height_),
                                static_cast<unsigned>(depth_));
    box_draw_ = XftDrawCreate(display_, box_pixmap_, visual_, colormap_);
  }
  if (!put_image(box_pixmap_, box)) return;
  if (XftFont* face = font(box.font_pixels); face != nullptr && box_draw_ != nullptr && !box.text.empty()) {
    XRenderColor render{static_cast<unsigned short>((box.text_colour >> 16 & 0xFF) * 257),
                        static_cast<unsigned short>((box.text_colour >> 8 & 0xFF) * 257),
                        static_cast<unsigned short>((box.text_colour & 0xFF) * 257), 0xFFFF};
    XftColor colour{};
    if (XftColorAllocValue(display_, visual_, colormap_, &render, &colour)) {
      const int x = box.text_rect.left - box.box.left;
      const int y = box.text_rect.top - box.box.top + (box.text_rect.height() - (face->ascent + face->descent)) / 2 +
                    face->ascent;
      XRectangle clip{static_cast<short>(box.text_rect.left - box.box.left),
                      static_cast<short>(box.text_rect.top - box.box.top),
                      static_cast<unsigned short>(std::max(0, box.text_rect.width())),
                      static_cast<unsigned short>(std::max(0, box.text_rect.height()))};
      XftDrawSetClipRectangles(box_draw_, 0, 0, &clip, 1);
      XftDrawStringUtf8(box_draw_, &colour, face, x, y, reinterpret_cast<const FcChar8*>(box.text.data()),
                        static_cast<int>(box.text.size()));
      XftColorFree(display_, visual_, colormap_, &colour);
    }
  }
  // What the old box covered and the new one does not gets the copy back from the background.
  if (box.uncover) {
    for (const Rect& r : rect_minus(*box.uncover, box.box))
      XClearArea(display_, window_, r.left, r.top, static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()),
                 False);
  }
  XCopyArea(display_, box_pixmap_, window_, gc_, 0, 0, static_cast<unsigned>(box_width_),
            static_cast<unsigned>(box_height_), box.box.left, box.box.top);
  XFlush(display_);
  box_ = box.box;
}

class X11FrozenScreens final : public FrozenScreens {
 public:
  X11FrozenScreens(std::string display_name, DesktopClock& clock)
      : display_name_(std::move(display_name)), clock_(clock), wake_(std::make_shared<ClockWake>()) {
    // The listener stays with the clock for good: it holds the wake-up, not this object.
    clock_.add_advance_listener([wake = wake_] { wake->wake(); });
  }

  std::expected<std::unique_ptr<FrozenScreen>, std::string> freeze() override {
    auto screen = std::make_unique<X11FrozenScreen>(clock_, wake_);
    QM_TRY(screen->open(display_name_));
    return screen;
  }

 private:
  const std::string display_name_;
  DesktopClock& clock_;
  const std::shared_ptr<ClockWake> wake_;
};

}  // namespace

std::shared_ptr<FrozenScreens> make_x11_frozen_screens(std::string display_name, DesktopClock& clock) {
  return std::make_shared<X11FrozenScreens>(std::move(display_name), clock);
}

}  // namespace qm::os
