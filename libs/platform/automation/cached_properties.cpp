#include "platform/automation/cached_properties.h"

#include "base/utf8.h"
#include "os/automation.h"

namespace qm::platform {

namespace {

const os::PropertyValue* cached(const os::CachedElement& element, std::uint32_t property) {
  for (const auto& [id, value] : element.cached)
    if (id == property) return &value;
  return nullptr;
}

template <typename T>
const T* cached_as(const os::CachedElement& element, std::uint32_t property) {
  const os::PropertyValue* value = cached(element, property);
  return value ? std::get_if<T>(value) : nullptr;
}

}  // namespace

std::optional<bool> cached_bool(const os::CachedElement& element, std::uint32_t property) {
  const bool* flag = cached_as<bool>(element, property);
  if (!flag) return std::nullopt;
  return *flag;
}

std::optional<std::int32_t> cached_int(const os::CachedElement& element, std::uint32_t property) {
  const std::int32_t* n = cached_as<std::int32_t>(element, property);
  if (!n) return std::nullopt;
  return *n;
}

std::string cached_text(const os::CachedElement& element, std::uint32_t property) {
  const std::string* text = cached_as<std::string>(element, property);
  return text ? utf8_lossy(*text) : std::string();
}

std::optional<std::uint64_t> cached_window(const os::CachedElement& element) {
  const std::uint64_t* handle = cached_as<std::uint64_t>(element, os::kUiaNativeWindowHandleProperty);
  if (!handle || *handle == 0) return std::nullopt;
  return *handle;
}

std::optional<core::ScreenRect> cached_rect(const os::CachedElement& element) {
  const os::Rect* rect = cached_as<os::Rect>(element, os::kUiaBoundingRectangleProperty);
  if (!rect) return std::nullopt;
  return core::saturated_rect(rect->left, rect->top, std::int64_t{rect->right} - rect->left,
                              std::int64_t{rect->bottom} - rect->top);
}

}  // namespace qm::platform
