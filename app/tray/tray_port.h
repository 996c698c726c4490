#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/appearance/appearance_record.h"
#include "core/tray/tray_area.h"

namespace qm::app {

// One event of the tray icon: a button going down or up (a double click is the second press),
// or the pointer over it. The rectangle is the icon's, when the tray knows it at that moment.
struct TrayIconEvent {
  enum class Kind : std::uint8_t { Click, DoubleClick, Enter, Move, Leave };
  enum class Button : std::uint8_t { None, Left, Right, Middle };
  Kind kind = Kind::Click;
  Button button = Button::None;
  bool released = false;
  std::optional<TrayIconRect> rect;
};

// A menu entry: an id and its text; an empty id is a separator.
struct TrayMenuEntry {
  std::string id;
  std::string text;
};

// What the tray calls back, on the event-loop thread.
struct TrayHandlers {
  std::function<void(std::string_view id)> on_menu;
  std::function<void(const TrayIconEvent&)> on_icon_event;
  // The icon came into a tray after the build (a taskbar that appeared, or one that came back).
  std::function<void()> on_shown;
  // The tray went (its host ended): the icon waits for the next one.
  std::function<void()> on_hidden;
};

struct TrayIconSetup {
  std::string id;
  std::string tooltip;
  std::vector<TrayMenuEntry> menu;
  TrayHandlers handlers;
};

// The icon as built: whether it stands in a tray now. An icon without a tray waits for one and
// comes in by itself, calling `on_shown`.
struct TrayBuilt {
  bool shown = false;
};

// The tray of one desktop: the GTK status icon, the simulated desktop's notification area.
// Every call runs on the event-loop thread; errors are display texts.
struct TrayPort {
  // Builds the icon with the program's own image; fails with a text naming "icon" when the
  // program has none.
  std::function<std::expected<TrayBuilt, std::string>(TrayIconSetup setup)> build;
  // The program's own image, or the mark in the colours.
  std::function<NativeResult(std::optional<IconColours> colours)> set_image;
  std::function<NativeResult(std::string_view id, std::string_view text)> set_item_text;
  // Puts an entry into the menu at `index`, or takes it out.
  std::function<NativeResult(std::size_t index, const TrayMenuEntry& entry)> insert_item;
  std::function<NativeResult(std::string_view id)> remove_item;
  // The icon's rectangle; none while it has none (hidden in the overflow, or outside a tray).
  std::function<std::expected<std::optional<TrayIconRect>, std::string>()> rect;
  // Takes the icon out of the tray (the exit's clean-up).
  std::function<void()> remove;
};

}  // namespace qm::app
