#include "os/simulated/simulated_automation.h"

#include <algorithm>
#include <cstdlib>

#include "base/expected_macros.h"
#include "os/desktop_clock.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_win_events.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/simulated/thread_ids.h"
#include "os/window_constants.h"

namespace qm::os {

namespace {

// The desktop's own element: the parent of every window's root.
constexpr AutomationElement kDesktopElement = 1;
// The system's time-outs until a program sets its own.
constexpr std::uint32_t kDefaultConnectionTimeoutMs = 2000;
constexpr std::uint32_t kDefaultTransactionTimeoutMs = 20000;

AutomationNode leaf(std::int32_t type, std::string class_name, std::string id = {}, std::string name = {}) {
  AutomationNode n;
  n.control_type = type;
  n.class_name = std::move(class_name);
  n.automation_id = std::move(id);
  n.name = std::move(name);
  return n;
}

}  // namespace

AutomationNode chromium_window_tree(std::string address, Hwnd content, std::string omnibox_class) {
  AutomationNode omnibox = leaf(kUiaEditControlType, std::move(omnibox_class), {}, "Address and search bar");
  omnibox.value = std::move(address);
  AutomationNode toolbar = leaf(kUiaToolBarControlType, "ToolbarView");
  toolbar.children = {leaf(kUiaButtonControlType, "BackForwardButton", {}, "Back"), std::move(omnibox)};
  AutomationNode page = leaf(kUiaDocumentControlType, "Chrome_RenderWidgetHostHWND", {}, "page");
  page.native_window = content;
  AutomationNode view = leaf(kUiaPaneControlType, "BrowserView");
  view.children = {std::move(toolbar), std::move(page)};
  AutomationNode root = leaf(kUiaWindowControlType, "Chrome_WidgetWin_1");
  root.children = {std::move(view)};
  return root;
}

AutomationNode firefox_window_tree(std::string address) {
  AutomationNode url = leaf(kUiaEditControlType, "", "urlbar-input", "Search or enter address");
  url.value = std::move(address);
  AutomationNode nav = leaf(kUiaToolBarControlType, "", "nav-bar");
  nav.children = {leaf(kUiaComboBoxControlType, "", "urlbar")};
  nav.children[0].children = {std::move(url)};
  AutomationNode root = leaf(kUiaWindowControlType, "MozillaWindowClass");
  root.children = {std::move(nav), leaf(kUiaDocumentControlType, "", "", "page")};
  return root;
}

SimulatedAutomation::SimulatedAutomation(DesktopClock& clock, SimulatedWindows& windows, SimulatedCom& com,
                                         SimulatedWinEvents& events)
    : clock_(clock), windows_(windows), com_(com), events_(events) {}

std::expected<AutomationObject, std::int32_t> SimulatedAutomation::create_automation(AutomationClass cls) {
  auto apartment = com_.apartment_of(current_thread_id());
  if (!apartment || apartment->initialisations <= apartment->uninitialisations)
    return std::unexpected(kCoENotInitialized);
  std::lock_guard lock(mutex_);
  if (auto failure = creation_failures_.find(cls); failure != creation_failures_.end())
    return std::unexpected(failure->second);
  AutomationObject handle = next_object_++;
  objects_.emplace(handle, Object{cls, kDefaultConnectionTimeoutMs, kDefaultTransactionTimeoutMs});
  ++created_;
  return handle;
}

void SimulatedAutomation::release_automation(AutomationObject automation) {
  std::lock_guard lock(mutex_);
  objects_.erase(automation);
}

std::int32_t SimulatedAutomation::set_connection_timeout(AutomationObject automation, std::uint32_t ms) {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(automation);
  if (it == objects_.end()) return kEInvalidArg;
  if (it->second.cls != AutomationClass::kCuiAutomation8) return kENoInterface;
  it->second.connection_timeout = ms;
  return 0;
}

std::int32_t SimulatedAutomation::set_transaction_timeout(AutomationObject automation, std::uint32_t ms) {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(automation);
  if (it == objects_.end()) return kEInvalidArg;
  if (it->second.cls != AutomationClass::kCuiAutomation8) return kENoInterface;
  it->second.transaction_timeout = ms;
  return 0;
}

AutomationElement SimulatedAutomation::add_node(const AutomationNode& node, AutomationElement parent, Hwnd window) {
  const AutomationElement id = next_element_++;
  Node record{parent, {}, node, window};
  record.props.children.clear();
  nodes_.emplace(id, std::move(record));
  for (const AutomationNode& child : node.children) {
    AutomationElement c = add_node(child, id, window);
    nodes_[id].children.push_back(c);
  }
  return id;
}

void SimulatedAutomation::remove_tree_locked(Hwnd window) {
  roots_.erase(window);
  std::erase_if(nodes_, [&](const auto& entry) { return entry.second.window == window; });
}

void SimulatedAutomation::set_window_tree(Hwnd window, AutomationNode root) {
  std::lock_guard lock(mutex_);
  remove_tree_locked(window);
  root.native_window = window;
  roots_[window] = add_node(root, 0, window);
}

void SimulatedAutomation::set_unresponsive(Hwnd window, bool unresponsive) {
  {
    std::lock_guard lock(mutex_);
    if (unresponsive)
      unresponsive_.insert(window);
    else
      unresponsive_.erase(window);
  }
  answering_.notify_all();
}

void SimulatedAutomation::set_accessible_caret(Hwnd window, std::optional<AccessibleCaretObject> caret) {
  std::lock_guard lock(mutex_);
  if (caret)
    carets_[window] = *caret;
  else
    carets_.erase(window);
}

std::size_t SimulatedAutomation::accessible_calls() const {
  std::lock_guard lock(mutex_);
  return accessible_calls_;
}

std::size_t SimulatedAutomation::live_accessible_objects() const {
  std::lock_guard lock(mutex_);
  return accessible_.size();
}

void SimulatedAutomation::set_creation_failure(AutomationClass cls, std::optional<std::int32_t> hresult) {
  std::lock_guard lock(mutex_);
  if (hresult)
    creation_failures_[cls] = *hresult;
  else
    creation_failures_.erase(cls);
}

void SimulatedAutomation::set_call_observer(std::function<void(AutomationElement)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

std::size_t SimulatedAutomation::objects_created() const {
  std::lock_guard lock(mutex_);
  return created_;
}

std::size_t SimulatedAutomation::live_objects() const {
  std::lock_guard lock(mutex_);
  return objects_.size();
}

std::uint32_t SimulatedAutomation::transaction_timeout(AutomationObject automation) const {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(automation);
  return it == objects_.end() ? 0 : it->second.transaction_timeout;
}

std::expected<void, std::int32_t> SimulatedAutomation::enter(AutomationObject automation, AutomationElement element,
                                                             bool connecting) {
  std::function<void(AutomationElement)> observer;
  {
    std::lock_guard lock(mutex_);
    observer = observer_;
  }
  if (observer) observer(element);
  std::uint32_t wait_ms = 0;
  {
    std::lock_guard lock(mutex_);
    auto object = objects_.find(automation);
    if (object == objects_.end()) return std::unexpected(kEInvalidArg);
    if (element == kDesktopElement) return {};
    auto node = nodes_.find(element);
    if (node == nodes_.end() || !windows_.is_window(node->second.window))
      return std::unexpected(kUiaEElementNotAvailable);
    ++calls_[node->second.window];
    if (!unresponsive_.contains(node->second.window)) return {};
    wait_ms = connecting ? object->second.connection_timeout : object->second.transaction_timeout;
  }
  clock_.sleep_for(std::chrono::milliseconds(wait_ms));
  return std::unexpected(kUiaETimeout);
}

std::expected<AutomationElement, std::int32_t> SimulatedAutomation::element_from_handle(AutomationObject automation,
                                                                                        Hwnd window) {
  AutomationElement element = 0;
  {
    std::lock_guard lock(mutex_);
    if (!objects_.contains(automation)) return std::unexpected(kEInvalidArg);
    if (!windows_.is_window(window)) return std::unexpected(kUiaEElementNotAvailable);
    for (const auto& [id, node] : nodes_)
      if (node.props.native_window == window) element = id;
    if (element == 0) {
      const Hwnd root = windows_.get_ancestor(window, kGaRoot);
      AutomationNode bare = leaf(kUiaWindowControlType, windows_.get_class_name(window).value_or(""));
      bare.native_window = window;
      element = add_node(bare, 0, root == 0 ? window : root);
      if (root == 0 || root == window) roots_[window] = element;
    }
  }
  QM_TRY(enter(automation, element, true));
  return element;
}

bool SimulatedAutomation::matches(AutomationElement element, const Node& node,
                                  const AutomationCondition& condition) const {
  switch (condition.kind) {
    case AutomationCondition::Kind::kTrue: return true;
    case AutomationCondition::Kind::kControlView: return node.props.control;
    case AutomationCondition::Kind::kProperty:
      return property_of(element, node, condition.property) == condition.value;
    case AutomationCondition::Kind::kAnd:
      return std::ranges::all_of(condition.operands, [&](const auto& c) { return matches(element, node, c); });
    case AutomationCondition::Kind::kOr:
      return std::ranges::any_of(condition.operands, [&](const auto& c) { return matches(element, node, c); });
    case AutomationCondition::Kind::kNot:
      return condition.operands.size() == 1 && !matches(element, node, condition.operands[0]);
  }
  return false;
}

std::optional<PropertyValue> SimulatedAutomation::property_of(AutomationElement element, const Node& node,
                                                              std::uint32_t property) const {
  const AutomationNode& p = node.props;
  if (p.unreadable.contains(property)) return std::nullopt;
  switch (property) {
    case kUiaRuntimeIdProperty: return std::vector<std::int32_t>{42, static_cast<std::int32_t>(element)};
    case kUiaBoundingRectangleProperty: return p.rect.value_or(Rect{});
    case kUiaProcessIdProperty:
      return static_cast<std::int32_t>(p.process_id != 0 ? p.process_id
                                                         : windows_.get_window_thread_process_id(node.window).process_id);
    case kUiaControlTypeProperty: return p.control_type;
    case kUiaNamePropertyId: return p.name;
    case kUiaAutomationIdProperty: return p.automation_id;
    case kUiaClassNameProperty: return p.class_name;
    case kUiaIsKeyboardFocusableProperty: return p.keyboard_focusable;
    case kUiaIsEnabledProperty: return p.enabled;
    case kUiaLabeledByProperty: return std::uint64_t{p.labeled_by.empty() ? 0 : named_locked(node.window, p.labeled_by)};
    case kUiaIsPasswordProperty: return p.is_password;
    case kUiaNativeWindowHandleProperty: return std::uint64_t{p.native_window};
    case kUiaIsOffscreenProperty: return p.offscreen;
    case kUiaFrameworkIdProperty: return p.framework_id;
    case kUiaIsTextPatternAvailableProperty: return p.text.has_value();
    case kUiaIsValuePatternAvailableProperty: return p.value.has_value();
    case kUiaValueIsReadOnlyProperty: return p.value_read_only;
    default: return std::nullopt;
  }
}

CachedElement SimulatedAutomation::cached_locked(AutomationElement element, const CacheRequest& cache) const {
  CachedElement entry{element, {}};
  auto it = nodes_.find(element);
  if (it == nodes_.end()) return entry;
  for (std::uint32_t property : cache.properties)
    if (auto value = property_of(element, it->second, property)) entry.cached.emplace_back(property, *value);
  return entry;
}

AutomationElement SimulatedAutomation::named_locked(Hwnd window, std::string_view name) const {
  for (const auto& [id, node] : nodes_)
    if (node.window == window && (node.props.name == name || node.props.automation_id == name)) return id;
  return 0;
}

AutomationElement SimulatedAutomation::element_named(Hwnd window, std::string_view name) const {
  std::lock_guard lock(mutex_);
  return named_locked(window, name);
}

bool SimulatedAutomation::focus_element(Hwnd window, std::optional<std::string_view> name) {
  AutomationElement element = 0;
  if (name) {
    std::lock_guard lock(mutex_);
    element = named_locked(window, *name);
  } else {
    std::lock_guard lock(mutex_);
    for (const auto& [id, node] : nodes_)
      if (node.props.native_window == window) element = id;
    if (element == 0 && windows_.is_window(window)) {
      const Hwnd root = windows_.get_ancestor(window, kGaRoot);
      AutomationNode bare = leaf(kUiaPaneControlType, windows_.get_class_name(window).value_or(""));
      bare.native_window = window;
      element = add_node(bare, 0, root == 0 ? window : root);
    }
  }
  if (element == 0) return false;
  {
    std::lock_guard lock(mutex_);
    focused_ = element;
  }
  events_.raise(kEventObjectFocus, window, kObjidClient);
  return true;
}

void SimulatedAutomation::clear_focus() {
  std::lock_guard lock(mutex_);
  focused_ = 0;
}

std::size_t SimulatedAutomation::calls_into(Hwnd window) const {
  std::lock_guard lock(mutex_);
  auto it = calls_.find(window);
  return it == calls_.end() ? 0 : it->second;
}

std::expected<CachedElement, std::int32_t> SimulatedAutomation::get_focused_element_build_cache(
    AutomationObject automation, const CacheRequest& cache) {
  AutomationElement focused = 0;
  {
    std::lock_guard lock(mutex_);
    if (!objects_.contains(automation)) return std::unexpected(kEInvalidArg);
    focused = focused_;
  }
  if (focused == 0) return CachedElement{};
  QM_TRY(enter(automation, focused, false));
  std::lock_guard lock(mutex_);
  return cached_locked(focused, cache);
}

// The window under the point, then down its tree: at each level the last child (the one drawn
// on top) whose rectangle holds the point.
std::expected<CachedElement, std::int32_t> SimulatedAutomation::element_from_point_build_cache(
    AutomationObject automation, Point point, const CacheRequest& cache) {
  const Hwnd root = windows_.get_ancestor(windows_.window_from_point(point), kGaRoot);
  if (root == 0) return CachedElement{};
  AutomationElement element = 0;
  {
    std::lock_guard lock(mutex_);
    if (!objects_.contains(automation)) return std::unexpected(kEInvalidArg);
    if (auto found = roots_.find(root); found != roots_.end()) element = found->second;
  }
  if (element == 0) {
    QM_ASSIGN_OR_RETURN(const AutomationElement made, element_from_handle(automation, root));
    element = made;
  }
  {
    std::lock_guard lock(mutex_);
    for (bool deeper = true; deeper;) {
      deeper = false;
      auto it = nodes_.find(element);
      if (it == nodes_.end()) break;
      for (auto child = it->second.children.rbegin(); child != it->second.children.rend(); ++child) {
        const auto& rect = nodes_.at(*child).props.rect;
        if (rect && rect->contains(point)) {
          element = *child;
          deeper = true;
          break;
        }
      }
    }
  }
  QM_TRY(enter(automation, element, false));
  std::lock_guard lock(mutex_);
  return cached_locked(element, cache);
}

std::expected<std::uint64_t, std::int32_t> SimulatedAutomation::host_provider_from_hwnd(Hwnd window) {
  if (!windows_.is_window(window)) return std::unexpected(kEInvalidArg);
  std::lock_guard lock(mutex_);
  const std::uint64_t provider = ++next_provider_;
  providers_[provider] = window;
  return provider;
}

std::int32_t SimulatedAutomation::raise_notification_event(std::uint64_t provider, std::int32_t kind,
                                                           std::int32_t processing, std::string_view text,
                                                           std::string_view activity_id) {
  std::lock_guard lock(mutex_);
  auto found = providers_.find(provider);
  if (found == providers_.end()) return kEInvalidArg;
  notifications_.push_back({found->second, kind, processing, std::string(text), std::string(activity_id)});
  return 0;
}

void SimulatedAutomation::release_provider(std::uint64_t provider) {
  std::lock_guard lock(mutex_);
  providers_.erase(provider);
}

std::vector<SimulatedAutomation::RaisedNotification> SimulatedAutomation::raised_notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

std::size_t SimulatedAutomation::live_providers() const {
  std::lock_guard lock(mutex_);
  return providers_.size();
}

std::expected<CachedElement, std::int32_t> SimulatedAutomation::build_updated_cache(AutomationObject automation,
                                                                                   AutomationElement element,
                                                                                   const CacheRequest& cache) {
  QM_TRY(enter(automation, element, false));
  std::lock_guard lock(mutex_);
  if (!nodes_.contains(element)) return std::unexpected(kUiaEElementNotAvailable);
  return cached_locked(element, cache);
}

std::expected<CachedElement, std::int32_t> SimulatedAutomation::control_view_parent_build_cache(
    AutomationObject automation, AutomationElement element, const CacheRequest& cache) {
  QM_ASSIGN_OR_RETURN(const AutomationElement parent, control_view_parent(automation, element));
  std::lock_guard lock(mutex_);
  if (parent == 0 || parent == kDesktopElement) return CachedElement{parent, {}};
  return cached_locked(parent, cache);
}

// The element itself (for Element and Subtree) and its children or all its descendants, in
// tree order.
std::vector<AutomationElement> SimulatedAutomation::scope_of(AutomationElement element, std::uint32_t scope) const {
  std::vector<AutomationElement> out;
  if (scope & kTreeScopeElement) out.push_back(element);
  auto it = nodes_.find(element);
  if (it == nodes_.end()) return out;
  std::vector<AutomationElement> stack(it->second.children.rbegin(), it->second.children.rend());
  while (!stack.empty()) {
    AutomationElement next = stack.back();
    stack.pop_back();
    out.push_back(next);
    auto found = nodes_.find(next);
    if (!(scope & kTreeScopeDescendants) || found == nodes_.end()) continue;
    const auto& children = found->second.children;
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  if (!(scope & (kTreeScopeChildren | kTreeScopeDescendants))) out.resize(std::min<std::size_t>(out.size(), 1));
  return out;
}

std::expected<AutomationElement, std::int32_t> SimulatedAutomation::find_first(AutomationObject automation,
                                                                               AutomationElement element,
                                                                               std::uint32_t scope,
                                                                               const AutomationCondition& condition) {
  QM_TRY(enter(automation, element, false));
  std::lock_guard lock(mutex_);
  for (AutomationElement candidate : scope_of(element, scope)) {
    auto it = nodes_.find(candidate);
    if (it != nodes_.end() && matches(candidate, it->second, condition)) return candidate;
  }
  return AutomationElement{0};
}

std::expected<std::vector<CachedElement>, std::int32_t> SimulatedAutomation::find_all_build_cache(
    AutomationObject automation, AutomationElement element, std::uint32_t scope, const AutomationCondition& condition,
    const CacheRequest& cache) {
  QM_TRY(enter(automation, element, false));
  std::lock_guard lock(mutex_);
  std::vector<CachedElement> found;
  for (AutomationElement candidate : scope_of(element, scope)) {
    auto it = nodes_.find(candidate);
    if (it == nodes_.end() || !matches(candidate, it->second, condition)) continue;
    found.push_back(cached_locked(candidate, cache));
  }
  return found;
}

std::expected<PropertyValue, std::int32_t> SimulatedAutomation::get_current_property(AutomationObject automation,
                                                                                     AutomationElement element,
                                                                                     std::uint32_t property) {
  QM_TRY(enter(automation, element, false));
  std::lock_guard lock(mutex_);
  auto it = nodes_.find(element);
  if (it == nodes_.end()) return std::unexpected(kUiaEElementNotAvailable);
  auto value = property_of(element, it->second, property);
  if (!value) return std::unexpected(kEInvalidArg);
  return *value;
}

std::expected<AutomationElement, std::int32_t> SimulatedAutomation::control_view_parent(AutomationObject automation,
                                                                                        AutomationElement element) {
  QM_TRY(enter(automation, element, false));
  std::lock_guard lock(mutex_);
  if (element == kDesktopElement) return AutomationElement{0};
  auto node = nodes_.find(element);
  if (node == nodes_.end()) return std::unexpected(kUiaEElementNotAvailable);  // its tree was replaced
  AutomationElement parent = node->second.parent;
  for (auto it = nodes_.find(parent); it != nodes_.end() && !it->second.props.control; it = nodes_.find(parent))
    parent = it->second.parent;
  return parent == 0 ? kDesktopElement : parent;
}

std::expected<AutomationElement, std::int32_t> SimulatedAutomation::control_view_first_child(
    AutomationObject automation, AutomationElement element) {
  QM_TRY(enter(automation, element, false));
  std::lock_guard lock(mutex_);
  auto node = nodes_.find(element);
  if (node == nodes_.end()) return std::unexpected(kUiaEElementNotAvailable);
  // An element left out of the control view passes its own children up.
  auto first = [&](auto& self, const Node& of) -> AutomationElement {
    for (AutomationElement child : of.children) {
      auto it = nodes_.find(child);
      if (it == nodes_.end()) continue;
      if (it->second.props.control) return child;
      if (AutomationElement inner = self(self, it->second)) return inner;
    }
    return 0;
  };
  return first(first, node->second);
}

std::expected<bool, std::int32_t> SimulatedAutomation::compare_elements(AutomationObject automation, AutomationElement a,
                                                                        AutomationElement b) {
  std::lock_guard lock(mutex_);
  if (!objects_.contains(automation)) return std::unexpected(kEInvalidArg);
  return a == b;
}

std::expected<std::string, std::int32_t> SimulatedAutomation::current_value(AutomationObject automation,
                                                                            AutomationElement element) {
  QM_TRY(enter(automation, element, false));
  std::lock_guard lock(mutex_);
  auto it = nodes_.find(element);
  if (it == nodes_.end()) return std::unexpected(kUiaEElementNotAvailable);
  if (!it->second.props.value) return std::unexpected(kENoInterface);
  return *it->second.props.value;
}

// A program that stopped answering holds the call until it answers again (`set_unresponsive`);
// a window that closed by then fails it. The caller holds `lock`.
std::expected<void, std::int32_t> SimulatedAutomation::wait_for_program(std::unique_lock<std::mutex>& lock,
                                                                        Hwnd window) {
  answering_.wait(lock, [&] { return !unresponsive_.contains(window) || !windows_.is_window(window); });
  if (!windows_.is_window(window)) return std::unexpected(kEFail);
  return {};
}

std::expected<AccessibleObject, std::int32_t> SimulatedAutomation::accessible_object_from_window(
    Hwnd window, std::int32_t object_id) {
  auto apartment = com_.apartment_of(current_thread_id());
  if (!apartment || apartment->initialisations <= apartment->uninitialisations)
    return std::unexpected(kCoENotInitialized);
  std::unique_lock lock(mutex_);
  ++accessible_calls_;
  if (!windows_.is_window(window)) return std::unexpected(kEInvalidArg);
  QM_TRY(wait_for_program(lock, window));
  if (object_id != kObjidCaret || !carets_.contains(window)) return AccessibleObject{0};
  const AccessibleObject object = next_accessible_++;
  accessible_.emplace(object, window);
  return object;
}

// The caret object behind `object`, once its program answers. The caller holds `lock`.
std::expected<AccessibleCaretObject, std::int32_t> SimulatedAutomation::caret_object(std::unique_lock<std::mutex>& lock,
                                                                                     AccessibleObject object,
                                                                                     std::int32_t child) {
  auto it = accessible_.find(object);
  if (it == accessible_.end() || child != kChildidSelf) return std::unexpected(kEInvalidArg);
  const Hwnd window = it->second;
  QM_TRY(wait_for_program(lock, window));
  auto caret = carets_.find(window);
  if (caret == carets_.end()) return std::unexpected(kEFail);
  return caret->second;
}

std::expected<AccessibleLocation, std::int32_t> SimulatedAutomation::acc_location(AccessibleObject object,
                                                                                  std::int32_t child) {
  std::unique_lock lock(mutex_);
  QM_ASSIGN_OR_RETURN(const AccessibleCaretObject caret, caret_object(lock, object, child));
  if (caret.location_fails) return std::unexpected(kEFail);
  return caret.location;
}

std::expected<PropertyValue, std::int32_t> SimulatedAutomation::acc_state(AccessibleObject object, std::int32_t child) {
  std::unique_lock lock(mutex_);
  QM_ASSIGN_OR_RETURN(const AccessibleCaretObject caret, caret_object(lock, object, child));
  if (!caret.state) return std::unexpected(kEFail);
  return *caret.state;
}

void SimulatedAutomation::release_accessible(AccessibleObject object) {
  std::lock_guard lock(mutex_);
  accessible_.erase(object);
}

}  // namespace qm::os

namespace qm::os {

namespace {

// The byte offset of the `scalar`-th character of a text the program carries as UTF-8 (a lone
// surrogate in its three-byte form counts as one).
std::size_t byte_of_scalar(std::string_view text, std::uint64_t scalar) {
  std::size_t at = 0;
  for (std::uint64_t seen = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (seen++ == scalar) return at;
  }
  return text.size();
}

std::uint64_t scalar_count(std::string_view text) {
  return static_cast<std::uint64_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::expected<AutomationTextRange, std::int32_t> SimulatedAutomation::document_range(AutomationObject automation,
                                                                                    AutomationElement element) {
  QM_TRY(enter(automation, element, false));
  std::lock_guard lock(mutex_);
  auto it = nodes_.find(element);
  if (it == nodes_.end()) return std::unexpected(kUiaEElementNotAvailable);
  if (!it->second.props.text) return std::unexpected(kENoInterface);
  return AutomationTextRange{element, 0, scalar_count(*it->second.props.text)};
}

std::expected<std::int32_t, std::int32_t> SimulatedAutomation::compare_endpoints(AutomationObject automation,
                                                                               const AutomationTextRange& range,
                                                                               TextEndpoint endpoint,
                                                                               const AutomationTextRange& other,
                                                                               TextEndpoint other_endpoint) {
  QM_TRY(enter(automation, range.element, false));
  if (other.element != range.element) return std::unexpected(kEInvalidArg);
  const std::uint64_t a = endpoint == TextEndpoint::kStart ? range.start : range.end;
  const std::uint64_t b = other_endpoint == TextEndpoint::kStart ? other.start : other.end;
  return a < b ? -1 : (a > b ? 1 : 0);
}

std::expected<std::string, std::int32_t> SimulatedAutomation::range_text(AutomationObject automation,
                                                                        const AutomationTextRange& range,
                                                                        std::int32_t max_length) {
  QM_TRY(enter(automation, range.element, false));
  std::lock_guard lock(mutex_);
  auto it = nodes_.find(range.element);
  if (it == nodes_.end()) return std::unexpected(kUiaEElementNotAvailable);
  if (!it->second.props.text) return std::unexpected(kENoInterface);
  const std::string_view text = *it->second.props.text;
  // The text may have changed since the range was taken: what is left of it is read.
  const AutomationNode& p = it->second.props;
  std::uint64_t end =
      max_length < 0 ? range.end : std::min<std::uint64_t>(range.end, range.start + static_cast<std::uint64_t>(max_length));
  // A provider that ignores the limit reads on past it, and past the range's end.
  if (max_length >= 0 && p.text_over_limit > 0)
    end = std::min<std::uint64_t>(scalar_count(text), range.start + static_cast<std::uint64_t>(max_length) + p.text_over_limit);
  const std::size_t from = byte_of_scalar(text, range.start);
  const std::size_t to = byte_of_scalar(text, std::max(end, range.start));
  return std::string(text.substr(from, to - from));
}

std::expected<AutomationTextRange, std::int32_t> SimulatedAutomation::caret_range(AutomationObject automation,
                                                                                 AutomationElement element) {
  QM_TRY(enter(automation, element, false));
  std::lock_guard lock(mutex_);
  auto it = nodes_.find(element);
  if (it == nodes_.end()) return std::unexpected(kUiaEElementNotAvailable);
  const AutomationNode& p = it->second.props;
  if (!p.text || !p.text_pattern2) return std::unexpected(kENoInterface);
  const std::uint64_t caret = std::min<std::uint64_t>(p.caret, scalar_count(*p.text));
  return AutomationTextRange{element, caret, caret};
}

std::expected<std::vector<AutomationTextRange>, std::int32_t> SimulatedAutomation::selection(
    AutomationObject automation, AutomationElement element) {
  QM_TRY(enter(automation, element, false));
  std::lock_guard lock(mutex_);
  auto it = nodes_.find(element);
  if (it == nodes_.end()) return std::unexpected(kUiaEElementNotAvailable);
  const AutomationNode& p = it->second.props;
  if (!p.text) return std::unexpected(kENoInterface);
  const std::uint64_t length = scalar_count(*p.text);
  if (p.selection_end > p.selection_start)
    return std::vector<AutomationTextRange>{{element, std::min<std::uint64_t>(p.selection_start, length),
                                             std::min<std::uint64_t>(p.selection_end, length)}};
  const std::uint64_t caret = std::min<std::uint64_t>(p.caret, length);
  return std::vector<AutomationTextRange>{{element, caret, caret}};
}

std::expected<std::int32_t, std::int32_t> SimulatedAutomation::move_endpoint_by_character(
    AutomationObject automation, AutomationTextRange& range, TextEndpoint endpoint, std::int32_t count) {
  QM_TRY(enter(automation, range.element, false));
  std::lock_guard lock(mutex_);
  auto it = nodes_.find(range.element);
  if (it == nodes_.end()) return std::unexpected(kUiaEElementNotAvailable);
  const AutomationNode& p = it->second.props;
  if (!p.text) return std::unexpected(kENoInterface);
  const auto length = static_cast<std::int64_t>(scalar_count(*p.text));
  std::uint64_t& moving = endpoint == TextEndpoint::kStart ? range.start : range.end;
  const auto from = static_cast<std::int64_t>(moving);
  std::int64_t to = std::clamp<std::int64_t>(from + count, 0, length);
  const std::int64_t short_by = std::min<std::int64_t>(static_cast<std::int64_t>(p.moves_short_by), std::abs(to - from));
  to -= to > from ? short_by : -short_by;
  moving = static_cast<std::uint64_t>(to);
  // Endpoints that would cross move together.
  if (range.start > range.end) {
    if (endpoint == TextEndpoint::kStart)
      range.end = range.start;
    else
      range.start = range.end;
  }
  return static_cast<std::int32_t>(to - from);
}

std::expected<std::vector<Rect>, std::int32_t> SimulatedAutomation::range_rectangles(AutomationObject automation,
                                                                                    const AutomationTextRange& range) {
  QM_TRY(enter(automation, range.element, false));
  std::lock_guard lock(mutex_);
  auto it = nodes_.find(range.element);
  if (it == nodes_.end()) return std::unexpected(kUiaEElementNotAvailable);
  const AutomationNode& p = it->second.props;
  if (!p.text) return std::unexpected(kENoInterface);
  if (!p.character_box || range.end <= range.start) return std::vector<Rect>{};
  const Rect& box = *p.character_box;
  const auto left = static_cast<std::int64_t>(box.left) + static_cast<std::int64_t>(range.start) * box.width();
  const auto right = static_cast<std::int64_t>(box.left) + static_cast<std::int64_t>(range.end) * box.width();
  return std::vector<Rect>{{static_cast<std::int32_t>(left), box.top, static_cast<std::int32_t>(right), box.bottom}};
}

bool SimulatedAutomation::set_element_text(Hwnd window, std::string_view name, std::string text, std::size_t caret,
                                           std::optional<std::pair<std::size_t, std::size_t>> selection) {
  std::lock_guard lock(mutex_);
  return set_text_locked(named_locked(window, name), std::move(text), caret, selection);
}

bool SimulatedAutomation::set_element_text(Hwnd window, const std::vector<std::size_t>& path, std::string text,
                                           std::size_t caret,
                                           std::optional<std::pair<std::size_t, std::size_t>> selection) {
  std::lock_guard lock(mutex_);
  return set_text_locked(at_path_locked(window, path), std::move(text), caret, selection);
}

bool SimulatedAutomation::set_text_locked(AutomationElement element, std::string text, std::size_t caret,
                                          std::optional<std::pair<std::size_t, std::size_t>> selection) {
  auto it = nodes_.find(element);
  if (it == nodes_.end()) return false;
  AutomationNode& p = it->second.props;
  if (p.value) p.value = text;
  if (p.text) p.text = std::move(text);
  p.caret = caret;
  p.selection_start = selection ? selection->first : 0;
  p.selection_end = selection ? selection->second : 0;
  return true;
}

AutomationElement SimulatedAutomation::at_path_locked(Hwnd window, const std::vector<std::size_t>& path) const {
  auto root = roots_.find(window);
  if (root == roots_.end()) return 0;
  AutomationElement element = root->second;
  for (std::size_t index : path) {
    auto it = nodes_.find(element);
    if (it == nodes_.end() || index >= it->second.children.size()) return 0;
    element = it->second.children[index];
  }
  return element;
}

bool SimulatedAutomation::focus_element(Hwnd window, const std::vector<std::size_t>& path) {
  {
    std::lock_guard lock(mutex_);
    const AutomationElement element = at_path_locked(window, path);
    if (element == 0) return false;
    focused_ = element;
  }
  events_.raise(kEventObjectFocus, window, kObjidClient);
  return true;
}

}  // namespace qm::os
