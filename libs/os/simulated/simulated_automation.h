#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "os/automation.h"

namespace qm::os {

class DesktopClock;
class SimulatedCom;
class SimulatedWindows;
class SimulatedWinEvents;

// One element of another program's accessibility tree, as a test describes it.
struct AutomationNode {
  std::int32_t control_type = kUiaPaneControlType;
  std::string class_name;
  std::string automation_id;
  std::string name;
  std::optional<std::string> value;  // present: the element has the Value pattern
  Hwnd native_window = 0;
  bool control = true;  // shown in the control view
  std::uint32_t process_id = 0;  // 0: the process of the window whose tree it is
  std::optional<Rect> rect;      // BoundingRectangle; none: an empty one
  bool is_password = false;
  std::string framework_id;  // "Win32", "Chrome", "WPF" ...
  bool keyboard_focusable = true;
  bool offscreen = false;
  bool enabled = true;
  bool value_read_only = false;
  // Present: the element has the Text pattern (and TextPattern2) over this text; the caret and
  // the selection are counted in Unicode scalars.
  std::optional<std::string> text;
  std::size_t caret = 0;
  std::size_t selection_start = 0, selection_end = 0;
  // TextPattern2 (GetCaretRange) beside the Text pattern.
  bool text_pattern2 = true;
  // Where the text shows: the first character's box, each next one a box further right (one
  // line); none: its ranges show nowhere.
  std::optional<Rect> character_box;
  // A provider that misbehaves: each move of an endpoint stops this many characters short, and
  // GetText gives this many characters more than the limit allows (as far as the range has them
  // before its start).
  std::size_t moves_short_by = 0;
  std::size_t text_over_limit = 0;
  std::string labeled_by;  // the name of the element of the same tree that labels it
  // Properties the program cannot give (their reads fail, cache requests leave them out).
  std::set<std::uint32_t> unreadable;
  std::vector<AutomationNode> children;
};

// A Chromium-family browser window: a toolbar whose address field (class `omnibox_class`)
// holds `address`, and the page, a Document, drawn into the render widget `content`.
AutomationNode chromium_window_tree(std::string address, Hwnd content, std::string omnibox_class = "OmniboxViewViews");
// A Firefox-family browser window: the address field "urlbar-input" holding `address`.
AutomationNode firefox_window_tree(std::string address);

// What a program that draws its own caret tells of it through Active Accessibility: where the
// caret object stands on the screen and its state (none: the state cannot be read).
struct AccessibleCaretObject {
  AccessibleLocation location;
  std::optional<PropertyValue> state = std::int32_t{0};
  bool location_fails = false;
};

// UI Automation over trees that tests give other programs' windows. A window without a tree
// shows one bare element. Calls of an unresponsive program wait the object's time-out on the
// desktop's clock (in manual mode it moves on by as much) and fail with UIA_E_TIMEOUT.
class SimulatedAutomation final : public Automation {
 public:
  SimulatedAutomation(DesktopClock& clock, SimulatedWindows& windows, SimulatedCom& com, SimulatedWinEvents& events);

  std::expected<AutomationObject, std::int32_t> create_automation(AutomationClass cls) override;
  void release_automation(AutomationObject automation) override;
  std::int32_t set_connection_timeout(AutomationObject automation, std::uint32_t ms) override;
  std::int32_t set_transaction_timeout(AutomationObject automation, std::uint32_t ms) override;
  std::expected<AutomationElement, std::int32_t> element_from_handle(AutomationObject automation, Hwnd window) override;
  std::expected<AutomationElement, std::int32_t> find_first(AutomationObject automation, AutomationElement element,
                                                            std::uint32_t scope,
                                                            const AutomationCondition& condition) override;
  std::expected<std::vector<CachedElement>, std::int32_t> find_all_build_cache(AutomationObject automation,
                                                                               AutomationElement element,
                                                                               std::uint32_t scope,
                                                                               const AutomationCondition& condition,
                                                                               const CacheRequest& cache) override;
  std::expected<PropertyValue, std::int32_t> get_current_property(AutomationObject automation,
                                                                  AutomationElement element,
                                                                  std::uint32_t property) override;
  std::expected<AutomationElement, std::int32_t> control_view_parent(AutomationObject automation,
                                                                     AutomationElement element) override;
  std::expected<AutomationElement, std::int32_t> control_view_first_child(AutomationObject automation,
                                                                          AutomationElement element) override;
  std::expected<CachedElement, std::int32_t> element_from_point_build_cache(AutomationObject automation, Point point,
                                                                            const CacheRequest& cache) override;
  std::expected<CachedElement, std::int32_t> get_focused_element_build_cache(AutomationObject automation,
                                                                             const CacheRequest& cache) override;
  std::expected<CachedElement, std::int32_t> build_updated_cache(AutomationObject automation,
                                                                 AutomationElement element,
                                                                 const CacheRequest& cache) override;
  std::expected<CachedElement, std::int32_t> control_view_parent_build_cache(AutomationObject automation,
                                                                             AutomationElement element,
                                                                             const CacheRequest& cache) override;
  std::expected<bool, std::int32_t> compare_elements(AutomationObject automation, AutomationElement a,
                                                     AutomationElement b) override;
  std::expected<std::string, std::int32_t> current_value(AutomationObject automation,
                                                         AutomationElement element) override;
  std::expected<AutomationTextRange, std::int32_t> document_range(AutomationObject automation,
                                                                  AutomationElement element) override;
  std::expected<std::int32_t, std::int32_t> compare_endpoints(AutomationObject automation,
                                                              const AutomationTextRange& range, TextEndpoint endpoint,
                                                              const AutomationTextRange& other,
                                                              TextEndpoint other_endpoint) override;
  std::expected<std::string, std::int32_t> range_text(AutomationObject automation, const AutomationTextRange& range,
                                                      std::int32_t max_length) override;
  std::expected<AutomationTextRange, std::int32_t> caret_range(AutomationObject automation,
                                                               AutomationElement element) override;
  std::expected<std::vector<AutomationTextRange>, std::int32_t> selection(AutomationObject automation,
                                                                          AutomationElement element) override;
  std::expected<std::int32_t, std::int32_t> move_endpoint_by_character(AutomationObject automation,
                                                                     AutomationTextRange& range,
                                                                     TextEndpoint endpoint,
                                                                     std::int32_t count) override;
  std::expected<std::vector<Rect>, std::int32_t> range_rectangles(AutomationObject automation,
                                                                  const AutomationTextRange& range) override;
  std::expected<std::uint64_t, std::int32_t> host_provider_from_hwnd(Hwnd window) override;
  std::int32_t raise_notification_event(std::uint64_t provider, std::int32_t kind, std::int32_t processing,
                                        std::string_view text, std::string_view activity_id) override;
  void release_provider(std::uint64_t provider) override;
  // The notification events raised so far, and the providers not yet released.
  struct RaisedNotification {
    Hwnd window = 0;
    std::int32_t kind = 0;
    std::int32_t processing = 0;
    std::string text;
    std::string activity_id;
    friend bool operator==(const RaisedNotification&, const RaisedNotification&) = default;
  };
  std::vector<RaisedNotification> raised_notifications() const;
  std::size_t live_providers() const;
  // Active Accessibility: an unresponsive program's calls wait until it answers again.
  std::expected<AccessibleObject, std::int32_t> accessible_object_from_window(Hwnd window,
                                                                              std::int32_t object_id) override;
  std::expected<AccessibleLocation, std::int32_t> acc_location(AccessibleObject object, std::int32_t child) override;
  std::expected<PropertyValue, std::int32_t> acc_state(AccessibleObject object, std::int32_t child) override;
  void release_accessible(AccessibleObject object) override;

  // The user types or moves the caret in the element of `window` named `name`: its value and
  // text (those it has), caret and selection become these (the selection empty when `selection`
  // is none). False when there is no such element.
  bool set_element_text(Hwnd window, std::string_view name, std::string text, std::size_t caret,
                        std::optional<std::pair<std::size_t, std::size_t>> selection = std::nullopt);
  // The same for the element at `path` (child indices from the tree's root; empty: the root):
  // a tree mirrored from another desktop's accessibles, whose names need not be unique.
  bool set_element_text(Hwnd window, const std::vector<std::size_t>& path, std::string text, std::size_t caret,
                        std::optional<std::pair<std::size_t, std::size_t>> selection = std::nullopt);
  // The program behind `window` publishes this tree (replacing an earlier one); the root stands
  // for the window itself.
  void set_window_tree(Hwnd window, AutomationNode root);
  // Focus moves to the first element of `window`'s tree named (or with the automation id)
  // `name`, or to the window's own element when `name` is none; the program raises
  // EVENT_OBJECT_FOCUS for it. False when the window has no such element.
  bool focus_element(Hwnd window, std::optional<std::string_view> name = std::nullopt);
  // Focus moves to the element of `window`'s tree at `path` (as set_element_text counts it).
  bool focus_element(Hwnd window, const std::vector<std::size_t>& path);
  // Nothing has the keyboard focus.
  void clear_focus();
  // The element of `window`'s tree named (or with the automation id) `name`; 0 for none.
  AutomationElement element_named(Hwnd window, std::string_view name) const;
  // Element calls that reached the program behind `window`'s tree so far.
  std::size_t calls_into(Hwnd window) const;
  // The program stops answering (or answers again).
  void set_unresponsive(Hwnd window, bool unresponsive);
  // The caret object the program behind `window` publishes (none: the window has no caret object).
  void set_accessible_caret(Hwnd window, std::optional<AccessibleCaretObject> caret);
  // AccessibleObjectFromWindow calls so far, and the accessible objects not yet released.
  std::size_t accessible_calls() const;
  std::size_t live_accessible_objects() const;
  // Creating an object of that class fails with `hresult` until cleared.
  void set_creation_failure(AutomationClass cls, std::optional<std::int32_t> hresult);
  // Runs at the start of every call on an element, outside the facility's lock: a test closes a
  // window from here to close it while it is being asked about.
  void set_call_observer(std::function<void(AutomationElement)> observer);

  std::size_t objects_created() const;
  std::size_t live_objects() const;
  std::uint32_t transaction_timeout(AutomationObject automation) const;

 private:
  struct Node {
    AutomationElement parent = 0;
    std::vector<AutomationElement> children;
    AutomationNode props;  // without its children
    Hwnd window = 0;       // the top-level window whose tree it is
  };
  struct Object {
    AutomationClass cls;
    std::uint32_t connection_timeout;
    std::uint32_t transaction_timeout;
  };

  AutomationElement add_node(const AutomationNode& node, AutomationElement parent, Hwnd window);
  void remove_tree_locked(Hwnd window);
  // The checks every element call makes: a live object and element, a window still there, a
  // program that answers. Waits out the time-out for an unresponsive one.
  std::expected<void, std::int32_t> enter(AutomationObject automation, AutomationElement element, bool connecting);
  bool matches(AutomationElement element, const Node& node, const AutomationCondition& condition) const;
  std::vector<AutomationElement> scope_of(AutomationElement element, std::uint32_t scope) const;
  std::optional<PropertyValue> property_of(AutomationElement element, const Node& node, std::uint32_t property) const;
  CachedElement cached_locked(AutomationElement element, const CacheRequest& cache) const;
  AutomationElement named_locked(Hwnd window, std::string_view name) const;
  AutomationElement at_path_locked(Hwnd window, const std::vector<std::size_t>& path) const;
  bool set_text_locked(AutomationElement element, std::string text, std::size_t caret,
                       std::optional<std::pair<std::size_t, std::size_t>> selection);

  DesktopClock& clock_;
  SimulatedWindows& windows_;
  SimulatedCom& com_;
  SimulatedWinEvents& events_;
  mutable std::mutex mutex_;
  AutomationElement focused_ = 0;
  std::map<Hwnd, std::size_t> calls_;
  std::map<AutomationObject, Object> objects_;
  AutomationObject next_object_ = 0xA001;
  std::size_t created_ = 0;
  std::map<AutomationElement, Node> nodes_;
  AutomationElement next_element_ = 0x100;
  std::map<Hwnd, AutomationElement> roots_;
  std::map<std::uint64_t, Hwnd> providers_;
  std::uint64_t next_provider_ = 0x7000;
  std::vector<RaisedNotification> notifications_;
  std::set<Hwnd> unresponsive_;
  std::map<AutomationClass, std::int32_t> creation_failures_;
  std::function<void(AutomationElement)> observer_;
  // Active Accessibility's books: the windows' caret objects, the objects handed out (by the
  // window they belong to), and a wake for the calls waiting on an unresponsive program.
  std::expected<void, std::int32_t> wait_for_program(std::unique_lock<std::mutex>& lock, Hwnd window);
  std::expected<AccessibleCaretObject, std::int32_t> caret_object(std::unique_lock<std::mutex>& lock,
                                                                  AccessibleObject object, std::int32_t child);
  std::map<Hwnd, AccessibleCaretObject> carets_;
  std::map<AccessibleObject, Hwnd> accessible_;
  AccessibleObject next_accessible_ = 0xACC001;
  std::size_t accessible_calls_ = 0;
  std::condition_variable answering_;
};

}  // namespace qm::os
