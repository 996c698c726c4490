#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "app/bridge/field_reports.h"
#include "browser_protocol/records.h"
#include "core/placement/screen_geometry.h"
#include "core/settings/app_settings.h"
#include "core/settings/hex_colour.h"
#include "platform/browser_window/browser_window_context.h"
#include "platform/field_overlay/field_overlay.h"
#include "platform/field_overlay/field_overlay_thread.h"
#include "platform/field_scan/field_scan_thread.h"

namespace qm::os {
class Threads;
}

namespace qm::app {


struct AppState;
struct FieldAssistRecord;

// The page's rectangles on the screen, cut to its content window (`page_rect_on_screen`); none
// without that window. A rectangle with a number that is not finite or a scale not above 0 has
// no place on the screen and is dropped, as is one without width or height once scaled. The
// input's order is kept.
std::vector<core::ScreenRect> clip_page_rects(std::span<const platform::PageRect> rects,
                                              const std::optional<core::ScreenRect>& content);

// A page's field answer on the screen: each of its three lists through `clip_page_rects`.
platform::PageFieldAnswer page_field_answer(const browser_protocol::PickFields& fields,
                                            const std::optional<core::ScreenRect>& content);

// What a pick asks of a browser's page: the bridge (none while it does not run), the window in
// front, a window's process, the child of a browser window that shows its page and the window's
// facts (from which a page's field is described), and the time the wait for a page's answer runs on.
struct PickPageReach {
  std::function<std::shared_ptr<BridgeState>()> bridge;
  std::function<std::optional<std::uint64_t>()> foreground_window;
  std::function<std::optional<std::uint32_t>(std::uint64_t window)> process_of_window;
  std::function<std::optional<CaretChild>(std::uint64_t window)> find_caret_child;
  std::function<std::optional<platform::BrowserWindowContext>(std::uint64_t window)> window_context;
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// The scan's page-fields callable for a browser window in front whose page the extension serves:
// a fresh "pickStart" to its connections, their answer awaited 150 ms in 5 ms steps, then any
// answer given since the pick began (numbered at least `earlier_request`), placed on the page's
// content window. None at any failure: the scan then searches the window itself.
// A page's field described as field reading describes a focused field, through the browser
// window's page widget and facts; none when either cannot be had.
std::optional<FocusedField> page_field_context(const PickPageReach& reach, std::uint64_t window,
                                               const browser_protocol::PageField& field,
                                               const std::optional<std::string>& domain);

std::optional<platform::PageFieldAnswer> pick_page_fields(const PickPageReach& reach, std::uint32_t earlier_request,
                                                          std::uint64_t window);

// The ring colour of the marks: the first colour of the dark half of the accent's palette, opaque;
// `system_accent` is Windows' accent when it can be read.
std::uint32_t pick_ring_colour(const AccentChoice& accent, const std::optional<Rgb>& system_accent);

// The three callables of a pick's scan, each called on the scan thread.
struct FieldPickCallables {
  std::shared_ptr<std::function<std::uint8_t(std::uint64_t)>> window_filter;
  std::shared_ptr<std::function<std::optional<platform::PageFieldAnswer>(std::uint64_t)>> page_fields;
  std::shared_ptr<std::function<bool()>> keep_open;
};

// The window filter: 0 leaves a window alone (the application gone, or field assist may not act
// there), 2 searches a Chromium-family browser as one, 1 searches any other window.
std::uint8_t pick_window_kind(const FieldAssistRecord& record, const AppState& state, std::uint64_t window);

// A pick's overlay and scan job; closed once, by `close` or when it goes.
class FieldPickOverlay {
 public:
  explicit FieldPickOverlay(platform::FieldOverlayThread overlay) : overlay_(std::move(overlay)) {}
  ~FieldPickOverlay() { close(); }
  FieldPickOverlay(const FieldPickOverlay&) = delete;
  FieldPickOverlay& operator=(const FieldPickOverlay&) = delete;

  std::uint64_t tag() const { return overlay_.tag; }
  // Ends the scan job, closes the overlay on its thread and stops the thread; idempotent.
  void close() { platform::stop_field_overlay(overlay_); }
  // The dim switch, on the overlay's thread; dropped once it has closed.
  void dim(bool dimmed) const;

 private:
  platform::FieldOverlayThread overlay_;
};

// What the driver starts the overlay and the scan on.
struct FieldPickOverlaySystem {
  platform::FieldOverlaySystem overlay;
  os::Threads& threads;
  platform::FieldScanThreadSystem scan;
};

// Starts each pick's overlay on a "quillmere-field-overlay" thread of its own and feeds it from
// the one scan thread, which it starts on first use and ends when it goes.
class FieldPickDriver {
 public:
  explicit FieldPickDriver(FieldPickOverlaySystem system) : system_(std::move(system)), scan_(system_.scan) {}

  // None when the overlay or the scan could not start (warned "the field overlay could not start:
  // {error}"); the pick then goes on without marks.
  std::unique_ptr<FieldPickOverlay> run_field_pick_overlay(FieldPickCallables callables, std::uint32_t ring_colour);
  // Ends the scan thread (joined); a later pick starts none.
  void stop();

 private:
  FieldPickOverlaySystem system_;
  platform::FieldScanSender scan_;
};

inline constexpr std::chrono::seconds kPickOverlayLifetime{125};
inline constexpr std::chrono::milliseconds kPageFieldsWait{150};
inline constexpr std::chrono::milliseconds kPageFieldsPoll{5};

}  // namespace qm::app
