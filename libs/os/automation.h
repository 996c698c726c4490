#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "os/com.h"
#include "os/geometry.h"
#include "os/system_errors.h"
#include "os/win_events.h"

namespace qm::os {

// UI Automation objects and elements, as handles; 0 is none. An element of a window that closed
// stays a handle whose calls fail with UIA_E_ELEMENTNOTAVAILABLE.
using AutomationObject = std::uint64_t;
using AutomationElement = std::uint64_t;

// The automation classes: the newer one (with settable time-outs) and the first version.
enum class AutomationClass : std::uint8_t { kCuiAutomation8, kCuiAutomation };

// Property and control-type numbers (UIA_*).
inline constexpr std::uint32_t kUiaRuntimeIdProperty = 30000;
inline constexpr std::uint32_t kUiaBoundingRectangleProperty = 30001;
inline constexpr std::uint32_t kUiaProcessIdProperty = 30002;
inline constexpr std::uint32_t kUiaControlTypeProperty = 30003;
inline constexpr std::uint32_t kUiaNamePropertyId = 30005;
inline constexpr std::uint32_t kUiaAutomationIdProperty = 30011;
inline constexpr std::uint32_t kUiaClassNameProperty = 30012;
inline constexpr std::uint32_t kUiaIsKeyboardFocusableProperty = 30009;
inline constexpr std::uint32_t kUiaIsEnabledProperty = 30010;
inline constexpr std::uint32_t kUiaLabeledByProperty = 30018;
inline constexpr std::uint32_t kUiaIsPasswordProperty = 30019;
inline constexpr std::uint32_t kUiaNativeWindowHandleProperty = 30020;
inline constexpr std::uint32_t kUiaIsOffscreenProperty = 30022;
inline constexpr std::uint32_t kUiaFrameworkIdProperty = 30024;
inline constexpr std::uint32_t kUiaIsTextPatternAvailableProperty = 30040;
inline constexpr std::uint32_t kUiaIsValuePatternAvailableProperty = 30043;
inline constexpr std::uint32_t kUiaValueIsReadOnlyProperty = 30046;
inline constexpr std::int32_t kUiaButtonControlType = 50000;
inline constexpr std::int32_t kUiaCheckBoxControlType = 50002;
inline constexpr std::int32_t kUiaEditControlType = 50004;
inline constexpr std::int32_t kUiaHyperlinkControlType = 50005;
inline constexpr std::int32_t kUiaListItemControlType = 50007;
inline constexpr std::int32_t kUiaListControlType = 50008;
inline constexpr std::int32_t kUiaMenuControlType = 50009;
inline constexpr std::int32_t kUiaMenuBarControlType = 50010;
inline constexpr std::int32_t kUiaMenuItemControlType = 50011;
inline constexpr std::int32_t kUiaRadioButtonControlType = 50013;
inline constexpr std::int32_t kUiaTextControlType = 50020;
inline constexpr std::int32_t kUiaTreeControlType = 50023;
inline constexpr std::int32_t kUiaTreeItemControlType = 50024;
inline constexpr std::int32_t kUiaSplitButtonControlType = 50031;
inline constexpr std::int32_t kUiaPaneControlType = 50033;
inline constexpr std::int32_t kUiaGroupControlType = 50026;
inline constexpr std::int32_t kUiaToolBarControlType = 50021;
inline constexpr std::int32_t kUiaComboBoxControlType = 50003;
inline constexpr std::int32_t kUiaDocumentControlType = 50030;
inline constexpr std::int32_t kUiaWindowControlType = 50032;

// Tree scopes.
inline constexpr std::uint32_t kTreeScopeElement = 1;
inline constexpr std::uint32_t kTreeScopeChildren = 2;
inline constexpr std::uint32_t kTreeScopeDescendants = 4;
inline constexpr std::uint32_t kTreeScopeSubtree = 7;

// HRESULTs of automation calls.
inline constexpr std::int32_t kUiaETimeout = static_cast<std::int32_t>(0x80131505u);
inline constexpr std::int32_t kUiaEElementNotAvailable = static_cast<std::int32_t>(0x80040201u);

// A property's VARIANT: a number (VT_I4), a text (VT_BSTR, the program's UTF-16 carried as
// UTF-8, so a lone surrogate arrives as its three-byte form), a handle or element, a VT_BOOL, a
// rectangle (BoundingRectangle, as the cached read gives it) or a list of numbers (RuntimeId).
using PropertyValue = std::variant<std::int32_t, std::string, std::uint64_t, bool, Rect, std::vector<std::int32_t>>;

// Active Accessibility objects (IAccessible), as handles; 0 is none.
using AccessibleObject = std::uint64_t;
// The state bit of an object not shown (the object ids are those of os/win_events.h).
inline constexpr std::int32_t kStateSystemInvisible = 0x8000;

// IAccessible::accLocation: the object's place on the screen.
struct AccessibleLocation {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const AccessibleLocation&, const AccessibleLocation&) = default;
};

// A search condition: true, the control view's, one property equal to a value, all or any of its
// operands, or not its one operand.
struct AutomationCondition {
  enum class Kind : std::uint8_t { kTrue, kControlView, kProperty, kAnd, kOr, kNot };
  Kind kind = Kind::kTrue;
  std::uint32_t property = 0;
  PropertyValue value;
  std::vector<AutomationCondition> operands;

  static AutomationCondition property_equals(std::uint32_t id, PropertyValue v) {
    return {Kind::kProperty, id, std::move(v), {}};
  }
  static AutomationCondition all_of(std::vector<AutomationCondition> c) { return {Kind::kAnd, 0, {}, std::move(c)}; }
  static AutomationCondition any_of(std::vector<AutomationCondition> c) { return {Kind::kOr, 0, {}, std::move(c)}; }
  static AutomationCondition control_view() { return {Kind::kControlView, 0, {}, {}}; }
  static AutomationCondition not_of(AutomationCondition c) { return {Kind::kNot, 0, {}, {std::move(c)}}; }
};

// A Text pattern's range: the part of an element's text from `start` to `end`, counted in Unicode
// scalars, as a value (the pattern's object is the program's; each call on it asks the program).
struct AutomationTextRange {
  AutomationElement element = 0;
  std::uint64_t start = 0, end = 0;
};
// TextPatternRangeEndpoint.
enum class TextEndpoint : std::uint8_t { kStart = 0, kEnd = 1 };

// The properties a search brings back with each element it finds (a cache request).
struct CacheRequest {
  std::vector<std::uint32_t> properties;
};

// One element found with a cache request, with the cached properties it asked for.
struct CachedElement {
  AutomationElement element = 0;
  std::vector<std::pair<std::uint32_t, PropertyValue>> cached;
};

// UI Automation of other programs' windows, in process: the automation object with its
// time-outs, elements of windows, searches, the control-view walker and the Value pattern. Every
// call on an element asks the program behind it; a program that does not answer costs the
// object's time-out and then UIA_E_TIMEOUT.
class Automation {
 public:
  virtual ~Automation() = default;
  // CoCreateInstance of an automation class; the calling thread needs COM.
  virtual std::expected<AutomationObject, std::int32_t> create_automation(AutomationClass cls) = 0;
  virtual void release_automation(AutomationObject automation) = 0;
  // Only the newer class has them (E_NOINTERFACE otherwise).
  virtual std::int32_t set_connection_timeout(AutomationObject automation, std::uint32_t ms) = 0;
  virtual std::int32_t set_transaction_timeout(AutomationObject automation, std::uint32_t ms) = 0;

  virtual std::expected<AutomationElement, std::int32_t> element_from_handle(AutomationObject automation,
                                                                             Hwnd window) = 0;
  // 0 when nothing matches.
  virtual std::expected<AutomationElement, std::int32_t> find_first(AutomationObject automation,
                                                                    AutomationElement element, std::uint32_t scope,
                                                                    const AutomationCondition& condition) = 0;
  virtual std::expected<std::vector<CachedElement>, std::int32_t> find_all_build_cache(
      AutomationObject automation, AutomationElement element, std::uint32_t scope,
      const AutomationCondition& condition, const CacheRequest& cache) = 0;
  virtual std::expected<PropertyValue, std::int32_t> get_current_property(AutomationObject automation,
                                                                          AutomationElement element,
                                                                          std::uint32_t property) = 0;
  // The control-view walker's parent; 0 above the desktop's children.
  virtual std::expected<AutomationElement, std::int32_t> control_view_parent(AutomationObject automation,
                                                                             AutomationElement element) = 0;
  // The control-view walker's GetFirstChildElement: 0 for an element without children in that view.
  virtual std::expected<AutomationElement, std::int32_t> control_view_first_child(AutomationObject automation,
                                                                                  AutomationElement element) = 0;
  // ElementFromPointBuildCache: the element at a screen point, the deepest one whose rectangle
  // holds it; element 0 when no window is there.
  virtual std::expected<CachedElement, std::int32_t> element_from_point_build_cache(AutomationObject automation,
                                                                                    Point point,
                                                                                    const CacheRequest& cache) = 0;
  // GetFocusedElementBuildCache: the element with the keyboard focus and the cached properties
  // asked for (a property the program cannot give is left out); element 0 when nothing has it.
  virtual std::expected<CachedElement, std::int32_t> get_focused_element_build_cache(AutomationObject automation,
                                                                                     const CacheRequest& cache) = 0;
  // BuildUpdatedCache: the element with the cached properties asked for, read now.
  virtual std::expected<CachedElement, std::int32_t> build_updated_cache(AutomationObject automation,
                                                                         AutomationElement element,
                                                                         const CacheRequest& cache) = 0;
  // The control-view walker's GetParentElementBuildCache: element 0 above the desktop's children.
  virtual std::expected<CachedElement, std::int32_t> control_view_parent_build_cache(AutomationObject automation,
                                                                                     AutomationElement element,
                                                                                     const CacheRequest& cache) = 0;
  virtual std::expected<bool, std::int32_t> compare_elements(AutomationObject automation, AutomationElement a,
                                                             AutomationElement b) = 0;
  // The Value pattern's current value; E_NOINTERFACE for an element without the pattern.
  virtual std::expected<std::string, std::int32_t> current_value(AutomationObject automation,
                                                                 AutomationElement element) = 0;

  // The Text pattern (UIA_TextPatternId, 10014) of the element and its DocumentRange;
  // E_NOINTERFACE for an element without the pattern.
  virtual std::expected<AutomationTextRange, std::int32_t> document_range(AutomationObject automation,
                                                                          AutomationElement element) = 0;
  // ITextRangeProvider::CompareEndpoints: negative, 0 or positive as the range's endpoint stands
  // before, at or after the other range's.
  virtual std::expected<std::int32_t, std::int32_t> compare_endpoints(AutomationObject automation,
                                                                      const AutomationTextRange& range,
                                                                      TextEndpoint endpoint,
                                                                      const AutomationTextRange& other,
                                                                      TextEndpoint other_endpoint) = 0;
  // GetText: at most `max_length` characters of the range (-1: all of it).
  virtual std::expected<std::string, std::int32_t> range_text(AutomationObject automation,
                                                              const AutomationTextRange& range,
                                                              std::int32_t max_length) = 0;
  // TextPattern2 (UIA_TextPattern2Id, 10024) GetCaretRange: the degenerate range at the caret;
  // E_NOINTERFACE for an element without that pattern.
  virtual std::expected<AutomationTextRange, std::int32_t> caret_range(AutomationObject automation,
                                                                       AutomationElement element) = 0;
  // The Text pattern's GetSelection: the selected ranges (a caret without a selection is one
  // degenerate range); E_NOINTERFACE for an element without the pattern.
  virtual std::expected<std::vector<AutomationTextRange>, std::int32_t> selection(AutomationObject automation,
                                                                                  AutomationElement element) = 0;
  // ITextRangeProvider::MoveEndpointByUnit with TextUnit_Character: moves the endpoint of `range`
  // by up to `count` characters (negative: backwards), the other endpoint along when they would
  // cross; answers how many it moved (negative backwards).
  virtual std::expected<std::int32_t, std::int32_t> move_endpoint_by_character(AutomationObject automation,
                                                                             AutomationTextRange& range,
                                                                             TextEndpoint endpoint,
                                                                             std::int32_t count) = 0;
  // GetBoundingRectangles, as IUIAutomation::SafeArrayToRectNativeArray turns it: one rectangle
  // per line the range covers on the screen, none for a range that shows nowhere.
  virtual std::expected<std::vector<Rect>, std::int32_t> range_rectangles(AutomationObject automation,
                                                                          const AutomationTextRange& range) = 0;

  // A window's host provider (UiaHostProviderFromHwnd), through which the program speaks for its
  // own window; released with release_provider.
  virtual std::expected<std::uint64_t, std::int32_t> host_provider_from_hwnd(Hwnd window) = 0;
  // UiaRaiseNotificationEvent: screen readers are asked to say `text`.
  virtual std::int32_t raise_notification_event(std::uint64_t provider, std::int32_t kind, std::int32_t processing,
                                                std::string_view text, std::string_view activity_id) = 0;
  virtual void release_provider(std::uint64_t provider) = 0;

  // Active Accessibility, for what programs that draw their own caret tell of it. Each call asks
  // the program behind the window and waits for it without a limit; the calling thread needs COM.
  // AccessibleObjectFromWindow: one of the window's objects (OBJID_CARET), 0 when it has none.
  virtual std::expected<AccessibleObject, std::int32_t> accessible_object_from_window(Hwnd window,
                                                                                      std::int32_t object_id) = 0;
  virtual std::expected<AccessibleLocation, std::int32_t> acc_location(AccessibleObject object,
                                                                       std::int32_t child) = 0;
  // IAccessible::get_accState: the VARIANT as the program answers it (VariantToInt32 is the
  // caller's).
  virtual std::expected<PropertyValue, std::int32_t> acc_state(AccessibleObject object, std::int32_t child) = 0;
  virtual void release_accessible(AccessibleObject object) = 0;
};

}  // namespace qm::os
