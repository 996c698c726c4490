#include "app/field_assist/field_pick_overlay.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "app/bridge/page_fields.h"
#include "app/field_assist/field_assist_gates.h"
#include "app/field_assist/field_assist_log.h"
#include "app/field_assist/field_assist_record.h"
#include "base/log.h"
#include "core/appearance/accent_palette.h"
#include "core/browsers/browser_names.h"
#include "core/settings/hex_colour.h"
#include "platform/field_scan/field_scan_state.h"
#include "platform/key_capture/key_capture.h"
#include "platform/message_thread/message_thread.h"

namespace qm::app {

namespace {

constexpr std::uint32_t kFallbackRing = 0xFF78A8FF;

bool usable(const platform::PageRect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) &&
         std::isfinite(r.scale) && r.scale > 0;
}

log::Logger& scan_log() { return log::get("quillmere_platform_windows::field_scan"); }

}  // namespace

std::vector<core::ScreenRect> clip_page_rects(std::span<const platform::PageRect> rects,
                                              const std::optional<core::ScreenRect>& content) {
  std::vector<core::ScreenRect> out;
  if (!content) return out;
  for (const platform::PageRect& r : rects)
    if (usable(r))
      if (auto on_screen = platform::page_rect_on_screen(r, content)) out.push_back(*on_screen);
  return out;
}

platform::PageFieldAnswer page_field_answer(const browser_protocol::PickFields& fields,
                                            const std::optional<core::ScreenRect>& content) {
  auto on_screen = [&](const std::vector<browser_protocol::PageRect>& rects) {
    std::vector<platform::PageRect> page;
    page.reserve(rects.size());
    for (const auto& r : rects) page.push_back({r.x, r.y, r.width, r.height, r.scale});
    return clip_page_rects(page, content);
  };
  return {on_screen(fields.fields), on_screen(fields.passwords), on_screen(fields.unseen)};
}

std::optional<FocusedField> page_field_context(const PickPageReach& reach, std::uint64_t window,
                                               const browser_protocol::PageField& field,
                                               const std::optional<std::string>& domain) {
  const auto child = reach.find_caret_child ? reach.find_caret_child(window) : std::nullopt;
  const auto context = child && reach.window_context ? reach.window_context(window) : std::nullopt;
  if (!context) return std::nullopt;
  return field_context_at_point(PageFieldReport{field, domain, *child}, *context);
}

std::optional<platform::PageFieldAnswer> pick_page_fields(const PickPageReach& reach, std::uint32_t earlier_request,
                                                          std::uint64_t window) {
  const std::shared_ptr<BridgeState> bridge = reach.bridge ? reach.bridge() : nullptr;
  if (!bridge || !reach.foreground_window || reach.foreground_window() != window) return std::nullopt;
  const auto pid = reach.process_of_window ? reach.process_of_window(window) : std::nullopt;
  if (!pid) return std::nullopt;
  const std::optional<std::uint32_t> request = ask_pages_for_fields(*bridge, *pid);
  if (!request) return std::nullopt;
  const auto now = [&] { return reach.now ? reach.now() : std::chrono::steady_clock::now(); };
  const auto deadline = now() + kPageFieldsWait;
  std::optional<browser_protocol::PickFields> fields = pick_fields_of(*bridge, *pid, *request);
  while (!fields && now() < deadline) {
    if (reach.sleep) reach.sleep(kPageFieldsPoll);
    else std::this_thread::sleep_for(kPageFieldsPoll);
    fields = pick_fields_of(*bridge, *pid, *request);
  }
  // Late for this request, the page may have answered one asked since the pick began.
  if (!fields) fields = pick_fields_of(*bridge, *pid, earlier_request);
  if (!fields) return std::nullopt;
  const auto child = reach.find_caret_child ? reach.find_caret_child(window) : std::nullopt;
  if (!child) return std::nullopt;
  return page_field_answer(*fields, child->rect);
}

std::uint32_t pick_ring_colour(const AccentChoice& accent, const std::optional<Rgb>& system_accent) {
  AccentPalette palette = product_palette();
  if (accent.kind == AccentKind::Custom) palette = accent_palette(Rgb{accent.red, accent.green, accent.blue});
  else if (accent.kind == AccentKind::Windows && system_accent) palette = accent_palette(*system_accent);
  const std::optional<Rgb> ring = parse_hex_colour(palette.dark.accent);
  if (!ring) return kFallbackRing;
  return 0xFF000000u | std::uint32_t{ring->red} << 16 | std::uint32_t{ring->green} << 8 | ring->blue;
}

std::uint8_t pick_window_kind(const FieldAssistRecord& record, const AppState& state, std::uint64_t window) {
  if (field_assist_app_allowed(record, state, window).kind != FieldRefusalKind::Allowed) return 0;
  const auto facts = record.parts.window_facts ? record.parts.window_facts(window) : std::nullopt;
  if (!facts) return 1;
  return browser_family_of_process(facts->process_name) == BrowserFamily::kChromium ? 2 : 1;
}

void FieldPickOverlay::dim(bool dimmed) const {
  platform::post_overlay_mode(
      overlay_.thread, [](std::uint8_t mode) { platform::set_field_overlay_dim(mode != 0); }, dimmed ? 1 : 0);
}

void FieldPickDriver::stop() { scan_.stop(); }

std::unique_ptr<FieldPickOverlay> FieldPickDriver::run_field_pick_overlay(FieldPickCallables callables,
                                                                          std::uint32_t ring_colour) {
  static std::atomic<std::uint64_t> counter{0};
  const std::uint64_t tag = counter.fetch_add(1) + 1;
  auto failed = [](std::string_view error) {
    field_assist_log().warn("the field overlay could not start: {}", error);
    return nullptr;
  };
  auto spawned = platform::spawn_field_overlay_thread(system_.threads, system_.overlay.windows, tag);
  if (!spawned) return failed(platform_error_text(spawned.error()));
  auto overlay = std::make_unique<FieldPickOverlay>(*spawned);
  const platform::MessageThread::Weak thread(spawned->thread);
  if (auto created = platform::field_overlay_thread_main(
          *spawned, system_.overlay, {kPickOverlayLifetime, callables.keep_open, tag, thread, ring_colour});
      !created)
    return failed(platform_error_text(created.error()));

  if (platform::field_scan_state().scan_stuck(platform::scan_clock_ms())) {
    scan_log().warn("the field scan is stuck in an application; the pick goes on without its overlay");
    return failed("the field scan did not start");
  }
  if (!scan_.send({std::move(callables.window_filter), std::move(callables.page_fields),
                   platform::show_field_overlay_shim(thread), tag}))
    return failed("the field scan did not start");
  return overlay;
}

}  // namespace qm::app
