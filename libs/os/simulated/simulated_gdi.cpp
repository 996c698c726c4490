#include "os/simulated/simulated_gdi.h"

#include <algorithm>
#include <cstdlib>

#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/window_constants.h"
#include "base/expected_macros.h"

namespace qm::os {

namespace {

// The objects a new memory context starts with; never deleted, never counted.
constexpr Hgdiobj kStockBitmap = 0x0185000F;
constexpr Hgdiobj kStockFont = 0x018A0010;
constexpr std::int32_t kStockFontHeight = 16;

// The part of `wanted` inside a surface of that size.
Rect clip_to(const Rect& wanted, std::int32_t width, std::int32_t height) {
  return {std::max(wanted.left, 0), std::max(wanted.top, 0), std::min(wanted.right, width),
          std::min(wanted.bottom, height)};
}

bool empty(const Rect& r) { return r.width() <= 0 || r.height() <= 0; }

bool inside(const Rect& area, std::int32_t x, std::int32_t y) { return area.contains({x, y}); }

// A COLORREF (0x00BBGGRR) as 0x00RRGGBB.
std::uint32_t rgb_of_colorref(std::uint32_t c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

}  // namespace

struct SimulatedGdi::State {
  State(SimulatedWindows& w, SimulatedMonitors& m) : windows(w), monitors(m) {}

  struct Dc {
    enum class Kind : std::uint8_t { kScreen, kWindow, kMemory } kind = Kind::kMemory;
    Hwnd window = 0;
    Hgdiobj bitmap = kStockBitmap;
    Hgdiobj font = kStockFont;
    std::uint32_t text_colour = 0;
    int bk_mode = 2;
    bool paint = false;  // BeginPaint's, which EndPaint gives back
  };
  struct Object {
    enum class Kind : std::uint8_t { kBitmap, kFont } kind = Kind::kBitmap;
    std::shared_ptr<Surface> surface;
    FontRequest font;
    Hdc selected_in = 0;
  };
  struct Layer {
    Rect rect;
    std::uint32_t colour = 0;
    std::vector<std::uint32_t> pixels;  // empty: all `colour`
  };

  std::expected<void, std::uint32_t> fails(Call call) const {
    auto it = failures.find(call);
    if (it == failures.end()) return {};
    return std::unexpected(it->second);
  }
  Rect virtual_screen() const {
    const std::int32_t left = windows.get_system_metrics(kSmXVirtualScreen);
    const std::int32_t top = windows.get_system_metrics(kSmYVirtualScreen);
    return {left, top, left + windows.get_system_metrics(kSmCxVirtualScreen),
            top + windows.get_system_metrics(kSmCyVirtualScreen)};
  }
  // The window's surface, the size of its client area now (made again when that changed).
  std::shared_ptr<Surface> window_surface(Hwnd window) {
    const Rect client = windows.get_client_rect(window).value_or(Rect{});
    std::shared_ptr<Surface>& surface = window_surfaces[window];
    if (!surface || surface->width != client.width() || surface->height != client.height()) {
      surface = std::make_shared<Surface>();
      surface->width = client.width();
      surface->height = client.height();
      surface->pixels.assign(static_cast<std::size_t>(surface->width) * static_cast<std::size_t>(surface->height), 0);
    }
    return surface;
  }
  // What a context draws into: its window's client area or its bitmap; none for the screen and
  // a memory context with no bitmap of its own.
  std::shared_ptr<Surface> target(const Dc& dc) {
    if (dc.kind == Dc::Kind::kWindow) return window_surface(dc.window);
    if (dc.kind == Dc::Kind::kMemory) {
      auto it = objects.find(dc.bitmap);
      if (it != objects.end()) return it->second.surface;
    }
    return nullptr;
  }
  // The screen's pixels in `area` (virtual-screen coordinates) into a surface at (x, y).
  void copy_screen(Surface& into, std::int32_t x, std::int32_t y, const Rect& area) const {
    for (std::int32_t row = 0; row < area.height(); ++row) {
      auto* line = into.pixels.data() + static_cast<std::size_t>(y + row) * into.width + x;
      std::fill(line, line + area.width(), 0u);
    }
    for (const Layer& layer : layers) {
      const Rect common{std::max(area.left, layer.rect.left), std::max(area.top, layer.rect.top),
                        std::min(area.right, layer.rect.right), std::min(area.bottom, layer.rect.bottom)};
      if (empty(common)) continue;
      for (std::int32_t sy = common.top; sy < common.bottom; ++sy) {
        auto* line = into.pixels.data() + static_cast<std::size_t>(y + sy - area.top) * into.width + x +
                     (common.left - area.left);
        if (layer.pixels.empty()) {
          std::fill(line, line + common.width(), layer.colour);
        } else {
          const auto* from = layer.pixels.data() + static_cast<std::size_t>(sy - layer.rect.top) * layer.rect.width() +
                             (common.left - layer.rect.left);
          std::copy(from, from + common.width(), line);
        }
      }
    }
  }
  Hdc add_dc(Dc dc) {
    const Hdc handle = next_dc++;
    dcs.emplace(handle, dc);
    return handle;
  }
  Hgdiobj add_object(Object object) {
    const Hgdiobj handle = next_object++;
    objects.emplace(handle, std::move(object));
    return handle;
  }
  std::expected<Hgdiobj, std::uint32_t> add_bitmap(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return std::unexpected(kErrorInvalidParameter);
    auto surface = std::make_shared<Surface>();
    surface->width = width;
    surface->height = height;
    surface->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    return add_object({Object::Kind::kBitmap, std::move(surface), {}, 0});
  }

  SimulatedWindows& windows;
  SimulatedMonitors& monitors;
  mutable std::mutex mutex;
  std::map<Hdc, Dc> dcs;
  std::map<Hgdiobj, Object> objects;
  std::map<Hwnd, std::shared_ptr<Surface>> window_surfaces;
  std::map<Hwnd, LayeredPicture> layered_pictures;
  std::vector<Layer> layers;
  std::map<Call, std::uint32_t> failures;
  Hdc next_dc = 0x1A010001;
  Hgdiobj next_object = 0x05050001;
};

SimulatedGdi::SimulatedGdi(SimulatedWindows& windows, SimulatedMonitors& monitors)
    : state_(std::make_unique<State>(windows, monitors)) {}

SimulatedGdi::~SimulatedGdi() = default;

std::expected<Hdc, std::uint32_t> SimulatedGdi::get_dc(Hwnd window) {
  std::lock_guard lock(state_->mutex);
  QM_TRY(state_->fails(Call::kGetDc));
  if (window == 0) return state_->add_dc({State::Dc::Kind::kScreen});
  if (!state_->windows.is_window(window)) return std::unexpected(kErrorInvalidWindowHandle);
  return state_->add_dc({State::Dc::Kind::kWindow, window});
}

bool SimulatedGdi::release_dc(Hwnd, Hdc dc) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->dcs.find(dc);
  if (it == state_->dcs.end() || it->second.kind == State::Dc::Kind::kMemory || it->second.paint) return false;
  state_->dcs.erase(it);
  return true;
}

std::expected<Hdc, std::uint32_t> SimulatedGdi::create_compatible_dc(Hdc dc) {
  std::lock_guard lock(state_->mutex);
  QM_TRY(state_->fails(Call::kCreateCompatibleDc));
  if (dc != 0 && !state_->dcs.contains(dc)) return std::unexpected(kErrorInvalidHandle);
  return state_->add_dc({State::Dc::Kind::kMemory});
}

bool SimulatedGdi::delete_dc(Hdc dc) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->dcs.find(dc);
  if (it == state_->dcs.end() || it->second.kind != State::Dc::Kind::kMemory) return false;
  if (auto bitmap = state_->objects.find(it->second.bitmap); bitmap != state_->objects.end())
    bitmap->second.selected_in = 0;
  state_->dcs.erase(it);
  return true;
}

std::expected<DibSection, std::uint32_t> SimulatedGdi::create_dib_section(Hdc, std::int32_t width,
                                                                          std::int32_t height) {
  std::lock_guard lock(state_->mutex);
  QM_TRY(state_->fails(Call::kCreateDibSection));
  QM_ASSIGN_OR_RETURN(auto made, state_->add_bitmap(width, height));
  return DibSection{made, state_->objects.at(made).surface->pixels.data()};
}

std::expected<Hgdiobj, std::uint32_t> SimulatedGdi::create_compatible_bitmap(Hdc, std::int32_t width,
                                                                             std::int32_t height) {
  std::lock_guard lock(state_->mutex);
  QM_TRY(state_->fails(Call::kCreateCompatibleBitmap));
  return state_->add_bitmap(width, height);
}

std::expected<Hgdiobj, std::uint32_t> SimulatedGdi::create_font(const FontRequest& font) {
  std::lock_guard lock(state_->mutex);
  QM_TRY(state_->fails(Call::kCreateFont));
  return state_->add_object({State::Object::Kind::kFont, nullptr, font, 0});
}

Hgdiobj SimulatedGdi::select_object(Hdc dc, Hgdiobj object) {
  std::lock_guard lock(state_->mutex);
  if (!state_->fails(Call::kSelectObject)) return 0;
  auto d = state_->dcs.find(dc);
  if (d == state_->dcs.end()) return 0;
  const bool stock_bitmap = object == kStockBitmap, stock_font = object == kStockFont;
  auto o = state_->objects.find(object);
  if (!stock_bitmap && !stock_font && o == state_->objects.end()) return 0;
  const bool bitmap = stock_bitmap || (o != state_->objects.end() && o->second.kind == State::Object::Kind::kBitmap);
  if (bitmap) {
    // A bitmap goes into one memory context at a time.
    if (d->second.kind != State::Dc::Kind::kMemory) return 0;
    if (!stock_bitmap && o->second.selected_in != 0 && o->second.selected_in != dc) return 0;
    const Hgdiobj previous = std::exchange(d->second.bitmap, object);
    if (auto p = state_->objects.find(previous); p != state_->objects.end()) p->second.selected_in = 0;
    if (!stock_bitmap) o->second.selected_in = dc;
    return previous;
  }
  return std::exchange(d->second.font, object);
}

bool SimulatedGdi::delete_object(Hgdiobj object) {
  std::lock_guard lock(state_->mutex);
  if (object == kStockBitmap || object == kStockFont) return true;
  auto o = state_->objects.find(object);
  if (o == state_->objects.end() || o->second.selected_in != 0) return false;
  for (const auto& [handle, dc] : state_->dcs)
    if (dc.font == object) return false;
  state_->objects.erase(o);
  return true;
}

std::expected<void, std::uint32_t> SimulatedGdi::bit_blt(Hdc dest, std::int32_t x, std::int32_t y, std::int32_t width,
                                                         std::int32_t height, Hdc source, std::int32_t source_x,
                                                         std::int32_t source_y, std::uint32_t rop) {
  std::lock_guard lock(state_->mutex);
  QM_TRY(state_->fails(Call::kBitBlt));
  if ((rop & ~kCaptureBlt) != kSrcCopy) return std::unexpected(kErrorInvalidParameter);
  auto d = state_->dcs.find(dest);
  auto s = state_->dcs.find(source);
  if (d == state_->dcs.end() || s == state_->dcs.end()) return std::unexpected(kErrorInvalidHandle);
  std::shared_ptr<Surface> into = state_->target(d->second);
  if (!into) return std::unexpected(kErrorInvalidHandle);
  // The copied area: inside the destination and, for a surface source, inside the source.
  Rect area = clip_to({x, y, x + width, y + height}, into->width, into->height);
  if (s->second.kind == State::Dc::Kind::kScreen) {
    const Rect screen = state_->virtual_screen();
    if (empty(area)) return {};
    const Rect from{screen.left + source_x + (area.left - x), screen.top + source_y + (area.top - y),
                    screen.left + source_x + (area.right - x), screen.top + source_y + (area.bottom - y)};
    state_->copy_screen(*into, area.left, area.top, from);
    return {};
  }
  std::shared_ptr<Surface> from = state_->target(s->second);
  if (!from) return std::unexpected(kErrorInvalidHandle);
  const Rect source_area = clip_to({source_x + (area.left - x), source_y + (area.top - y),
                                    source_x + (area.right - x), source_y + (area.bottom - y)},
                                   from->width, from->height);
  const std::int32_t dx = x - source_x, dy = y - source_y;
  area = {source_area.left + dx, source_area.top + dy, source_area.right + dx, source_area.bottom + dy};
  if (empty(area)) return {};
  auto source_row = [&](std::int32_t row) {
    return from->pixels.data() + static_cast<std::size_t>(source_area.top + row) * from->width + source_area.left;
  };
  auto dest_row = [&](std::int32_t row) {
    return into->pixels.data() + static_cast<std::size_t>(area.top + row) * into->width + area.left;
  };
  if (from != into) {
    for (std::int32_t row = 0; row < area.height(); ++row) std::copy_n(source_row(row), area.width(), dest_row(row));
  } else {
    // Within one surface the areas may overlap: copy through a buffer.
    std::vector<std::uint32_t> rows;
    rows.reserve(static_cast<std::size_t>(area.width()) * area.height());
    for (std::int32_t row = 0; row < area.height(); ++row)
      rows.insert(rows.end(), source_row(row), source_row(row) + area.width());
    for (std::int32_t row = 0; row < area.height(); ++row)
      std::copy_n(rows.data() + static_cast<std::size_t>(row) * area.width(), area.width(), dest_row(row));
  }
  std::vector<DrawnText> moved;
  for (const DrawnText& t : from->texts) {
    if (!inside(source_area, t.rect.left, t.rect.top)) continue;
    DrawnText copy = t;
    copy.rect = {t.rect.left + dx, t.rect.top + dy, t.rect.right + dx, t.rect.bottom + dy};
    moved.push_back(std::move(copy));
  }
  std::erase_if(into->texts, [&](const DrawnText& t) { return inside(area, t.rect.left, t.rect.top); });
  into->texts.insert(into->texts.end(), moved.begin(), moved.end());
  return {};
}

bool SimulatedGdi::gdi_flush() { return true; }

int SimulatedGdi::set_di_bits_to_device(Hdc dc, std::int32_t x, std::int32_t y, std::int32_t width,
                                        std::int32_t height, std::span<const std::uint32_t> pixels) {
  std::lock_guard lock(state_->mutex);
  auto d = state_->dcs.find(dc);
  if (d == state_->dcs.end() || width <= 0 || height <= 0 ||
      pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return 0;
  std::shared_ptr<Surface> into = state_->target(d->second);
  if (!into) return 0;
  const Rect area = clip_to({x, y, x + width, y + height}, into->width, into->height);
  for (std::int32_t row = area.top; row < area.bottom; ++row) {
    const auto* from = pixels.data() + static_cast<std::size_t>(row - y) * width + (area.left - x);
    std::copy_n(from, std::max(area.width(), 0),
                into->pixels.data() + static_cast<std::size_t>(row) * into->width + area.left);
  }
  std::erase_if(into->texts, [&](const DrawnText& t) { return inside(area, t.rect.left, t.rect.top); });
  return height;
}

void SimulatedGdi::set_text_color(Hdc dc, std::uint32_t colour) {
  std::lock_guard lock(state_->mutex);
  if (auto d = state_->dcs.find(dc); d != state_->dcs.end()) d->second.text_colour = colour;
}

void SimulatedGdi::set_bk_mode(Hdc dc, int mode) {
  std::lock_guard lock(state_->mutex);
  if (auto d = state_->dcs.find(dc); d != state_->dcs.end()) d->second.bk_mode = mode;
}

int SimulatedGdi::draw_text(Hdc dc, std::string_view text, const Rect& rect, std::uint32_t) {
  std::lock_guard lock(state_->mutex);
  auto d = state_->dcs.find(dc);
  if (d == state_->dcs.end()) return 0;
  std::shared_ptr<Surface> into = state_->target(d->second);
  if (!into) return 0;
  FontRequest font{kStockFontHeight, 400, kDefaultCharset, 0, "System"};
  if (auto f = state_->objects.find(d->second.font); f != state_->objects.end()) font = f->second.font;
  into->texts.push_back({std::string(text), rect, rgb_of_colorref(d->second.text_colour), font.height, font.face});
  return std::abs(font.height);
}

bool SimulatedGdi::invalidate_rect(Hwnd window, const Rect* rect, bool) {
  return state_->windows.invalidate(window, rect ? std::optional<Rect>(*rect) : std::nullopt);
}

bool SimulatedGdi::update_window(Hwnd window) {
  if (!state_->windows.is_window(window)) return false;
  if (state_->windows.update_rect(window)) (void)state_->windows.send_message(window, kWmPaint, 0, 0);
  return true;
}

std::expected<PaintInfo, std::uint32_t> SimulatedGdi::begin_paint(Hwnd window) {
  if (!state_->windows.is_window(window)) return std::unexpected(kErrorInvalidWindowHandle);
  const Rect paint = state_->windows.validate(window).value_or(Rect{});
  std::lock_guard lock(state_->mutex);
  QM_TRY(state_->fails(Call::kBeginPaint));
  State::Dc dc{State::Dc::Kind::kWindow, window};
  dc.paint = true;
  return PaintInfo{state_->add_dc(dc), paint};
}

void SimulatedGdi::end_paint(Hwnd, const PaintInfo& paint) {
  std::lock_guard lock(state_->mutex);
  if (auto d = state_->dcs.find(paint.dc); d != state_->dcs.end() && d->second.paint) state_->dcs.erase(d);
}

void SimulatedGdi::paint_screen(const Rect& rect, std::uint32_t colour) {
  std::lock_guard lock(state_->mutex);
  state_->layers.push_back({rect, colour & 0xFFFFFF, {}});
}

void SimulatedGdi::paint_screen(const Rect& rect, std::vector<std::uint32_t> pixels) {
  if (pixels.size() != static_cast<std::size_t>(std::max(rect.width(), 0)) * std::max(rect.height(), 0)) return;
  std::lock_guard lock(state_->mutex);
  state_->layers.push_back({rect, 0, std::move(pixels)});
}

void SimulatedGdi::set_failure(Call call, std::optional<std::uint32_t> error) {
  std::lock_guard lock(state_->mutex);
  if (error) state_->failures[call] = *error;
  else state_->failures.erase(call);
}

std::size_t SimulatedGdi::live_objects() const {
  std::lock_guard lock(state_->mutex);
  return state_->dcs.size() + state_->objects.size();
}

std::optional<SimulatedGdi::Surface> SimulatedGdi::window_surface(Hwnd window) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->window_surfaces.find(window);
  if (it == state_->window_surfaces.end() || !it->second) return std::nullopt;
  return *it->second;
}

std::expected<void, std::uint32_t> SimulatedGdi::update_layered_window(Hwnd window, const LayeredUpdate& update) {
  // The window's styles are read before the lock: the windows take their own.
  const auto ex_style = state_->windows.get_window_long(window, kGwlExStyle);
  std::lock_guard lock(state_->mutex);
  QM_TRY(state_->fails(Call::kUpdateLayeredWindow));
  if (!ex_style) return std::unexpected(kErrorInvalidWindowHandle);
  if (!(static_cast<std::uint64_t>(*ex_style) & kWsExLayered) || update.width <= 0 || update.height <= 0)
    return std::unexpected(kErrorInvalidParameter);
  const auto dc = state_->dcs.find(update.source);
  if (dc == state_->dcs.end()) return std::unexpected(kErrorInvalidHandle);
  const std::shared_ptr<Surface> source = state_->target(dc->second);
  if (!source || dc->second.kind != State::Dc::Kind::kMemory) return std::unexpected(kErrorInvalidParameter);
  const Rect wanted{update.source_point.x, update.source_point.y, update.source_point.x + update.width,
                    update.source_point.y + update.height};
  if (clip_to(wanted, source->width, source->height) != wanted) return std::unexpected(kErrorInvalidParameter);
  LayeredPicture& picture = state_->layered_pictures[window];
  picture.position = update.position;
  picture.surface.width = update.width;
  picture.surface.height = update.height;
  picture.surface.texts.clear();
  picture.surface.pixels.resize(static_cast<std::size_t>(update.width) * static_cast<std::size_t>(update.height));
  for (std::int32_t row = 0; row < update.height; ++row) {
    const auto* from = source->pixels.data() +
                       static_cast<std::size_t>(wanted.top + row) * static_cast<std::size_t>(source->width) + wanted.left;
    std::copy(from, from + update.width,
              picture.surface.pixels.begin() + static_cast<std::ptrdiff_t>(row) * update.width);
  }
  ++picture.updates;
  return {};
}

std::optional<SimulatedGdi::LayeredPicture> SimulatedGdi::layered_picture(Hwnd window) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->layered_pictures.find(window);
  if (it == state_->layered_pictures.end()) return std::nullopt;
  return it->second;
}

}  // namespace qm::os
