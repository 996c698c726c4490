#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace qm {

// The value sets of the settings record. Each is a small integer in memory and written as its
// name; the names below are in id order, so a name's index is its value.

enum class PrivacyAction : std::uint8_t { Discard = 0, Mask = 1 };
enum class ThemeChoice : std::uint8_t { System = 0, Light = 1, Dark = 2 };
enum class BackdropChoice : std::uint8_t { Mica = 0, Solid = 1 };
enum class UiLanguage : std::uint8_t { De = 0, En = 1 };
enum class FieldSearchMode : std::uint8_t { Trigger = 0, Hotkey = 1, Both = 2 };
enum class LibraryViewMode : std::uint8_t { List = 0, Gallery = 1 };
enum class QueuePlacement : std::uint8_t { Popup = 0, Own = 1 };
enum class MonitorChoice : std::uint8_t { ActiveWindow = 0, Cursor = 1, Primary = 2, Fixed = 3, Free = 4 };
enum class Placement : std::uint8_t {
  Center = 0,
  Cursor = 1,
  TopCenter = 2,
  TopRight = 3,
  BottomRight = 4,
  TopLeft = 5,
  MiddleLeft = 6,
  MiddleRight = 7,
  BottomLeft = 8,
  BottomCenter = 9,
  Focus = 10,
  Custom = 11,
};
enum class QueuePlace : std::uint8_t { Above = 0, Below = 1, LeftTop = 2, LeftBottom = 3, RightTop = 4, RightBottom = 5 };
enum class AxisOrigin : std::uint8_t { Start = 0, Center = 1, End = 2 };
enum class PopupAxisRule : std::uint8_t { Before = 0, After = 1, Start = 2, End = 3 };

template <typename E>
struct ValueNames;

#define QM_VALUE_NAMES(Enum, ...)                                           \
  template <>                                                               \
  struct ValueNames<Enum> {                                                 \
    static constexpr std::string_view list[] = {__VA_ARGS__};               \
  }

QM_VALUE_NAMES(PrivacyAction, "discard", "mask");
QM_VALUE_NAMES(ThemeChoice, "system", "light", "dark");
QM_VALUE_NAMES(BackdropChoice, "mica", "solid");
QM_VALUE_NAMES(UiLanguage, "de", "en");
QM_VALUE_NAMES(FieldSearchMode, "trigger", "hotkey", "both");
QM_VALUE_NAMES(LibraryViewMode, "list", "gallery");
QM_VALUE_NAMES(QueuePlacement, "popup", "own");
QM_VALUE_NAMES(MonitorChoice, "activeWindow", "cursor", "primary", "fixed", "free");
QM_VALUE_NAMES(Placement, "center", "cursor", "topCenter", "topRight", "bottomRight", "topLeft",
               "middleLeft", "middleRight", "bottomLeft", "bottomCenter", "focus", "custom");
QM_VALUE_NAMES(QueuePlace, "above", "below", "leftTop", "leftBottom", "rightTop", "rightBottom");
QM_VALUE_NAMES(AxisOrigin, "start", "center", "end");
QM_VALUE_NAMES(PopupAxisRule, "before", "after", "start", "end");

#undef QM_VALUE_NAMES

// Every name of a value set, in id order.
template <typename E>
constexpr std::span<const std::string_view> value_names() {
  return ValueNames<E>::list;
}

template <typename E>
constexpr std::string_view value_name(E value) {
  return ValueNames<E>::list[static_cast<std::size_t>(value)];
}

}  // namespace qm
