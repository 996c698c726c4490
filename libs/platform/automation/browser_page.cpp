#include "platform/automation/browser_page.h"

#include <vector>

#include "core/assignments/site_key.h"
#include "core/capture/target_matching.h"
#include "core/field_matching/field_matching.h"
#include "os/automation.h"
#include "os/desktop_clock.h"
#include "platform/automation/address_bar.h"
#include "platform/automation/automation_context.h"
#include "platform/automation/cached_properties.h"

namespace qm::platform {

namespace {

constexpr int kMostWalked = 32;

// The Documents from the field up to the window's own element, innermost first; none when the
// walk does not reach that element within 32 elements (the field included).
std::optional<std::vector<std::uint64_t>> documents_up_to_window(AutomationContext& context, std::uint64_t field,
                                                                 std::uint64_t window) {
  if (!context.automation || !context.walker) return std::nullopt;
  auto current = context.automation->calls().build_updated_cache(context.automation->object(), field,
                                                                 os::CacheRequest{context.window_request});
  std::vector<std::uint64_t> documents;
  for (int walked = 0; walked < kMostWalked; ++walked) {
    if (!current || current->element == 0) return std::nullopt;
    if (cached_int(*current, os::kUiaControlTypeProperty) == os::kUiaDocumentControlType) documents.push_back(current->element);
    if (cached_window(*current) == window) return documents;
    current = context.walker->parent_build_cache(current->element, context.window_request);
  }
  return std::nullopt;
}

std::optional<std::string> document_value(AutomationContext& context, std::uint64_t document) {
  auto value = context.automation->calls().current_value(context.automation->object(), document);
  if (!value) return std::nullopt;
  return *value;
}

}  // namespace

bool title_withheld(std::string_view process_name) {
  return browser_family_of_process(process_name) != BrowserFamily::kOther || is_browser_process(process_name);
}

std::optional<std::string> page_of_field(AutomationContext& context, std::uint64_t window, BrowserFamily family) {
  if (family == BrowserFamily::kOther || !context.automation) return std::nullopt;
  if (auto cached = context.page_cache.find(window); cached != context.page_cache.end()) {
    if (auto value = address_bar_value(*context.automation, cached->second)) return normalize_site_key(*value);
    context.page_cache.erase(cached);
  }
  os::DesktopClock& clock = context.system.clock;
  auto found = read_address_bar(*context.automation, context.system.windows, window, family,
                                [&clock] { return clock.steady_now(); });
  if (!found) return std::nullopt;
  const std::optional<std::string> value = address_bar_value(*context.automation, *found);
  if (context.page_cache.size() >= kPageCacheSize) context.page_cache.clear();
  context.page_cache[window] = *found;
  if (!value) return std::nullopt;
  return normalize_site_key(*value);
}

FrameAddress frame_address_of_field(AutomationContext& context, std::uint64_t field, std::uint64_t window) {
  auto documents = documents_up_to_window(context, field, window);
  if (!documents) return frame_address::Unsure{};
  // The outermost is the page the address bar shows.
  if (!documents->empty()) documents->pop_back();
  for (std::uint64_t document : *documents) {
    const std::optional<std::string> value = document_value(context, document);
    if (!value || value->empty()) return frame_address::Unsure{};
    if (value->size() >= 6 && value->starts_with("about:")) continue;
    return frame_address::Address{*value};
  }
  return frame_address::NoFrame{};
}

std::optional<std::string> page_key_with_frame_check(AutomationContext& context, std::uint64_t field,
                                                     std::uint64_t window,
                                                     const std::optional<std::string>& address_key) {
  if (!address_key) return std::nullopt;
  const FrameAddress frame = frame_address_of_field(context, field, window);
  if (std::holds_alternative<frame_address::NoFrame>(frame)) return address_key;
  if (const auto* address = std::get_if<frame_address::Address>(&frame))
    return site_key_matches(address_key, address->address);
  return std::nullopt;
}

bool is_in_browser_ui(AutomationContext& context, std::uint64_t field, std::uint64_t window) {
  const auto documents = documents_up_to_window(context, field, window);
  if (!documents) return false;
  if (documents->empty()) return true;
  const std::optional<std::string> value = document_value(context, documents->back());
  return value && is_browser_internal_page(*value);
}

}  // namespace qm::platform
