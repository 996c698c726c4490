#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "os/gdi.h"

namespace qm::os {

class SimulatedMonitors;
class SimulatedWindows;

// Drawing on the simulated desktop. The screen shows what other programs paint on it (a test
// paints rectangles and pictures, the later over the earlier; black where nothing was painted);
// the program's windows keep what their paints left in their client areas, texts as records of
// what was drawn where. Objects are counted, so a test sees every context released and every
// bitmap and font deleted; each call can be made to fail.
class SimulatedGdi final : public Gdi {
 public:
  SimulatedGdi(SimulatedWindows& windows, SimulatedMonitors& monitors);
  ~SimulatedGdi() override;
  SimulatedGdi(const SimulatedGdi&) = delete;
  SimulatedGdi& operator=(const SimulatedGdi&) = delete;

  std::expected<Hdc, std::uint32_t> get_dc(Hwnd window) override;
  bool release_dc(Hwnd window, Hdc dc) override;
  std::expected<Hdc, std::uint32_t> create_compatible_dc(Hdc dc) override;
  bool delete_dc(Hdc dc) override;
  std::expected<DibSection, std::uint32_t> create_dib_section(Hdc dc, std::int32_t width, std::int32_t height) override;
  std::expected<Hgdiobj, std::uint32_t> create_compatible_bitmap(Hdc dc, std::int32_t width,
                                                                 std::int32_t height) override;
  std::expected<Hgdiobj, std::uint32_t> create_font(const FontRequest& font) override;
  Hgdiobj select_object(Hdc dc, Hgdiobj object) override;
  bool delete_object(Hgdiobj object) override;
  std::expected<void, std::uint32_t> bit_blt(Hdc dest, std::int32_t x, std::int32_t y, std::int32_t width,
                                             std::int32_t height, Hdc source, std::int32_t source_x,
                                             std::int32_t source_y, std::uint32_t rop) override;
  bool gdi_flush() override;
  int set_di_bits_to_device(Hdc dc, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                            std::span<const std::uint32_t> pixels) override;
  void set_text_color(Hdc dc, std::uint32_t colour) override;
  void set_bk_mode(Hdc dc, int mode) override;
  int draw_text(Hdc dc, std::string_view text, const Rect& rect, std::uint32_t format) override;
  bool invalidate_rect(Hwnd window, const Rect* rect, bool erase) override;
  bool update_window(Hwnd window) override;
  std::expected<PaintInfo, std::uint32_t> begin_paint(Hwnd window) override;
  void end_paint(Hwnd window, const PaintInfo& paint) override;
  std::expected<void, std::uint32_t> update_layered_window(Hwnd window, const LayeredUpdate& update) override;

  // Other programs paint the screen (virtual-screen coordinates, 0x00RRGGBB): one colour, or a
  // picture of top-down rows `rect.width()` wide.
  void paint_screen(const Rect& rect, std::uint32_t colour);
  void paint_screen(const Rect& rect, std::vector<std::uint32_t> pixels);

  enum class Call {
    kGetDc,
    kCreateCompatibleDc,
    kCreateDibSection,
    kCreateCompatibleBitmap,
    kCreateFont,
    kSelectObject,
    kBitBlt,
    kBeginPaint,
    kUpdateLayeredWindow,
  };
  // Makes every following call of that kind fail with `error` (0: a failure without a code)
  // until cleared.
  void set_failure(Call call, std::optional<std::uint32_t> error);

  // Observing. Contexts got or made and not yet released or deleted, and bitmaps and fonts made
  // and not deleted.
  std::size_t live_objects() const;
  // What a text drawing left: the text, its rectangle in the surface's coordinates, its colour
  // (0x00RRGGBB) and the font's height and face.
  struct DrawnText {
    std::string text;
    Rect rect;
    std::uint32_t colour = 0;
    std::int32_t font_height = 0;
    std::string face;
  };
  // A window's client area as its drawing left it: top-down rows, and the texts on it.
  struct Surface {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::vector<DrawnText> texts;
  };
  std::optional<Surface> window_surface(Hwnd window) const;
  // What the last UpdateLayeredWindow of the window showed, and how often it was called.
  struct LayeredPicture {
    Point position;
    Surface surface;
    std::size_t updates = 0;
  };
  std::optional<LayeredPicture> layered_picture(Hwnd window) const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace qm::os
