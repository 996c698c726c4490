#include "os/x11/x11_accessibility.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "base/utf8.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_win_events.h"
#include "os/simulated/simulated_windows.h"
#include "os/win_events.h"
#include "base/log.h"

namespace qm::os {

// The driver's logger (x11_driver.cpp); the driver's own state header is not included here, as its
// names of X properties would meet the automation's.
log::Logger& x11_log();

namespace {

// Walks stay bounded: a tree of any depth costs at most this many steps up.
constexpr std::size_t kWalkBound = 32;
// Texts an accessible gives (names, ids, its text) are cut to this many bytes, then made valid UTF-8.
constexpr std::size_t kNameBound = 4096;
constexpr gint kTextBound = 1 << 20;  // characters of a field's text read
// The automation object's time-outs: a call waits 300 ms, one to a program starting up 500 ms.
constexpr gint kCallTimeoutMs = 300;
constexpr gint kStartupTimeoutMs = 500;
// A focus on a window the X11 half has not carried yet is tried again this often, this long.
constexpr guint kRetryMs = 25;
constexpr int kRetries = 80;
// A program that stopped answering is asked again this often, this many times.
constexpr guint kStalledRetryMs = 250;
constexpr int kStalledRetries = 40;
// The window in front is looked at this often: a program whose focus was never told (it took the
// focus before this half listened, or before it learnt who listens) has it read once.
constexpr guint kFrontCheckMs = 500;
// A search for that focus looks at this many accessibles at most, this many times per window (the
// program may take its focus a moment after its window comes to the front).
constexpr int kFocusSearchBound = 2000;
constexpr int kFocusSearches = 4;

// The library gives a call that timed out no error of its own: a step of a few calls that lasted
// a call's time-out had one that went unanswered.
bool lasted_a_timeout(std::chrono::steady_clock::time_point since) {
  return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(kCallTimeoutMs);
}

std::string bounded(gchar* text) {
  if (text == nullptr) return {};
  // Repaired first, then cut where no character splits: the cut keeps within the bound.
  std::string out(utf8_prefix(utf8_lossy(std::string_view(text, strnlen(text, kNameBound + 4))), kNameBound));
  g_free(text);
  return out;
}

// A text an AT-SPI call gave, or empty when it failed.
std::string checked_text(gchar* text, GError* error) {
  if (error != nullptr) {
    g_error_free(error);
    g_free(text);
    return {};
  }
  return bounded(text);
}

struct ObjectRef {
  AtspiAccessible* p = nullptr;
  ObjectRef() = default;
  explicit ObjectRef(AtspiAccessible* a) : p(a) {}
  ObjectRef(const ObjectRef& o) : p(o.p != nullptr ? static_cast<AtspiAccessible*>(g_object_ref(o.p)) : nullptr) {}
  ObjectRef& operator=(ObjectRef o) {
    std::swap(p, o.p);
    return *this;
  }
  ~ObjectRef() {
    if (p != nullptr) g_object_unref(p);
  }
};

std::int32_t control_type_of(AtspiRole role) {
  switch (role) {
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_SPIN_BUTTON:
      return kUiaEditControlType;
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_DOCUMENT_FRAME:
      return kUiaDocumentControlType;
    case ATSPI_ROLE_COMBO_BOX:
      return kUiaComboBoxControlType;
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
      return kUiaWindowControlType;
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
      return kUiaButtonControlType;
    case ATSPI_ROLE_CHECK_BOX:
      return kUiaCheckBoxControlType;
    case ATSPI_ROLE_RADIO_BUTTON:
      return kUiaRadioButtonControlType;
    case ATSPI_ROLE_LINK:
      return kUiaHyperlinkControlType;
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
      return kUiaTextControlType;
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
      return kUiaListControlType;
    case ATSPI_ROLE_LIST_ITEM:
      return kUiaListItemControlType;
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE:
      return kUiaTreeControlType;
    case ATSPI_ROLE_MENU_BAR:
      return kUiaMenuBarControlType;
    case ATSPI_ROLE_MENU:
      return kUiaMenuControlType;
    case ATSPI_ROLE_MENU_ITEM:
      return kUiaMenuItemControlType;
    case ATSPI_ROLE_TOOL_BAR:
      return kUiaToolBarControlType;
    default:
      return kUiaPaneControlType;
  }
}

// The toolkit's name as the automation callers know frameworks: Chromium's is the web framework.
std::string framework_of(std::string toolkit) {
  if (toolkit == "Chromium") return "Chrome";
  return toolkit;
}

}  // namespace

struct X11Accessibility::State {
  explicit State(Desktop& d) : desktop(d) {}

  Desktop& desktop;
  std::thread thread;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::atomic<bool> alive{true};
  AtspiEventListener* listener = nullptr;

  // The focused accessible as mirrored: its window and its place in the mirrored tree.
  ObjectRef focused;
  bool focus_held = false;  // no loss of the focus told since it was mirrored
  Hwnd window = 0;
  std::vector<std::size_t> path;
  // A focus whose window the desktop does not show yet.
  ObjectRef pending;
  int retries_left = 0;
  guint retry_source = 0;
  // The windows whose programs stopped answering mid-mirror: their automation calls time out
  // until the program answers again.
  std::set<Hwnd> stalled;
  // Every window mirrored so far, and whether the bus went away under this half.
  std::set<Hwnd> mirrored;
  bool bus_gone = false;
  // The windows in front whose focus was looked for, and how often.
  std::map<Hwnd, int> looked_at;

  enum class Mirrored { kDone, kNoWindow, kStalled };
  void run(std::promise<std::string> started);
  static void on_event(AtspiEvent* event, void* data);
  static gboolean on_retry(gpointer data);
  static gboolean on_front_check(gpointer data);
  void read_front_focus();
  static DBusHandlerResult on_bus_message(DBusConnection* bus, DBusMessage* message, void* data);
  void on_bus_gone();
  void on_focus(AtspiAccessible* source);
  Mirrored mirror_focus(AtspiAccessible* source);
  Mirrored stall(std::uint32_t pid);
  void retry_later(AtspiAccessible* source, guint every_ms, int times);
  void on_text(AtspiAccessible* source, bool caret_moved);
  AutomationNode mirror_node(AtspiAccessible* a, std::uint32_t pid, const std::string& framework,
                             std::optional<AccessibleLocation>* caret_box = nullptr);
  void show_caret(std::optional<AccessibleLocation> caret_box);
  Hwnd window_of(std::uint32_t pid, const std::string& title);
};

namespace {

bool has_state(AtspiStateSet* states, AtspiStateType state) {
  return states != nullptr && atspi_state_set_contains(states, state);
}

struct TextState {
  std::string text;
  std::size_t caret = 0;
  std::optional<std::pair<std::size_t, std::size_t>> selection;
  std::optional<Rect> character_box;
  // The caret as a caret object shows it: a line at the left of the character after it (at the
  // end of the text, at the right of the last one).
  std::optional<AccessibleLocation> caret_box;
};

// The box of the character at `offset` on the screen; none when the program gives none.
std::optional<AtspiRect> character_extents(AtspiText* text, gint offset) {
  AtspiRect* box = atspi_text_get_character_extents(text, offset, ATSPI_COORD_TYPE_SCREEN, nullptr);
  if (box == nullptr) return std::nullopt;
  std::optional<AtspiRect> out;
  if (box->height > 0) out = *box;
  g_free(box);
  return out;
}

std::optional<TextState> read_text(AtspiAccessible* a) {
  AtspiText* text = atspi_accessible_get_text_iface(a);
  if (text == nullptr) return std::nullopt;
  TextState out;
  GError* error = nullptr;
  const gint count = atspi_text_get_character_count(text, &error);
  if (error != nullptr) {
    g_error_free(error);
    g_object_unref(text);
    return std::nullopt;
  }
  error = nullptr;
  gchar* raw = atspi_text_get_text(text, 0, std::min(count, kTextBound), &error);
  if (error != nullptr) {
    g_error_free(error);
    g_free(raw);
  } else if (raw != nullptr) {
    out.text = utf8_lossy(raw);
    g_free(raw);
  }
  error = nullptr;
  const gint caret = atspi_text_get_caret_offset(text, &error);
  if (error != nullptr) g_error_free(std::exchange(error, nullptr));
  const std::size_t length = code_point_count(out.text);
  out.caret = std::min<std::size_t>(caret < 0 ? 0 : static_cast<std::size_t>(caret), length);
  if (atspi_text_get_n_selections(text, nullptr) > 0) {
    if (AtspiRange* range = atspi_text_get_selection(text, 0, nullptr); range != nullptr) {
      const auto clamp = [&](gint v) { return std::min<std::size_t>(v < 0 ? 0 : static_cast<std::size_t>(v), length); };
      if (range->end_offset > range->start_offset) out.selection = {clamp(range->start_offset), clamp(range->end_offset)};
      g_free(range);
    }
  }
  if (auto box = character_extents(text, 0))
    out.character_box = Rect{box->x, box->y, box->x + std::max(box->width, 1), box->y + box->height};
  const auto at = static_cast<gint>(out.caret);
  if (out.caret < length || at == 0) {
    if (auto box = character_extents(text, at)) out.caret_box = AccessibleLocation{box->x, box->y, 1, box->height};
  } else if (auto before = character_extents(text, at - 1)) {
    out.caret_box = AccessibleLocation{before->x + before->width, before->y, 1, before->height};
  }
  g_object_unref(text);
  return out;
}

}  // namespace

AutomationNode X11Accessibility::State::mirror_node(AtspiAccessible* a, std::uint32_t pid,
                                                    const std::string& framework,
                                                    std::optional<AccessibleLocation>* caret_box) {
  AutomationNode node;
  const AtspiRole role = atspi_accessible_get_role(a, nullptr);
  AtspiStateSet* states = atspi_accessible_get_state_set(a);
  const bool editable = has_state(states, ATSPI_STATE_EDITABLE);
  node.control_type = control_type_of(role);
  GError* error = nullptr;
  node.name = checked_text(atspi_accessible_get_name(a, &error), error);
  error = nullptr;
  node.automation_id = checked_text(atspi_accessible_get_accessible_id(a, &error), error);
  node.process_id = pid;
  node.framework_id = framework;
  node.is_password = role == ATSPI_ROLE_PASSWORD_TEXT;
  node.keyboard_focusable = has_state(states, ATSPI_STATE_FOCUSABLE);
  node.offscreen = !has_state(states, ATSPI_STATE_SHOWING);
  node.enabled = has_state(states, ATSPI_STATE_ENABLED) || has_state(states, ATSPI_STATE_SENSITIVE);
  node.value_read_only = !editable;
  if (states != nullptr) g_object_unref(states);
  if (AtspiComponent* component = atspi_accessible_get_component_iface(a); component != nullptr) {
    if (AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr); r != nullptr) {
      node.rect = Rect{r->x, r->y, r->x + r->width, r->y + r->height};
      g_free(r);
    }
    g_object_unref(component);
  }
  // A password field's text is never read off the bus.
  if (!node.is_password) {
    if (auto text = read_text(a)) {
      if (editable) node.value = text->text;
      node.text = std::move(text->text);
      node.caret = text->caret;
      if (text->selection) std::tie(node.selection_start, node.selection_end) = *text->selection;
      node.character_box = text->character_box;
      if (caret_box != nullptr) *caret_box = text->caret_box;
    }
  }
  return node;
}

Hwnd X11Accessibility::State::window_of(std::uint32_t pid, const std::string& title) {
  SimulatedWindows& windows = desktop.windows();
  Hwnd any = 0;
  for (Hwnd w : windows.enum_windows()) {
    if (windows.get_window_thread_process_id(w).process_id != pid) continue;
    if (windows.get_window_text(w).value_or("") == title) return w;
    if (any == 0) any = w;
  }
  return any;
}

X11Accessibility::State::Mirrored X11Accessibility::State::stall(std::uint32_t pid) {
  const Hwnd hwnd = window != 0 && desktop.windows().get_window_thread_process_id(window).process_id == pid
                        ? window
                        : window_of(pid, "");
  if (hwnd == 0) return Mirrored::kNoWindow;
  if (stalled.insert(hwnd).second) x11_log().info("a program stopped answering on the accessibility bus");
  desktop.automation().set_unresponsive(hwnd, true);
  focused = ObjectRef();
  window = 0;
  path.clear();
  // The focus is in that window now; whoever asks about it waits out the time-out, as with any
  // program that does not answer.
  desktop.automation().focus_element(hwnd);
  return Mirrored::kStalled;
}

X11Accessibility::State::Mirrored X11Accessibility::State::mirror_focus(AtspiAccessible* source) {
  // The bus itself answers for the process: this works even when the program does not.
  GError* error = nullptr;
  const std::uint32_t pid = atspi_accessible_get_process_id(source, &error);
  if (error != nullptr) {
    g_error_free(error);
    return Mirrored::kDone;  // the program left the bus: nothing to mirror
  }
  auto step = std::chrono::steady_clock::now();
  // The chain from the focused accessible up to its window (the child of its application).
  std::vector<ObjectRef> chain;
  chain.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(source)));
  for (std::size_t i = 0; i < kWalkBound; ++i) {
    step = std::chrono::steady_clock::now();
    AtspiAccessible* parent = atspi_accessible_get_parent(chain.back().p, nullptr);
    if (parent == nullptr) break;
    if (atspi_accessible_get_role(parent, nullptr) == ATSPI_ROLE_APPLICATION) {
      g_object_unref(parent);
      break;
    }
    chain.emplace_back(parent);
    if (lasted_a_timeout(step)) return stall(pid);
  }
  step = std::chrono::steady_clock::now();
  const std::string title = checked_text(atspi_accessible_get_name(chain.back().p, nullptr), nullptr);
  error = nullptr;
  const std::string framework =
      framework_of(checked_text(atspi_accessible_get_toolkit_name(source, &error), error));
  if (lasted_a_timeout(step)) return stall(pid);
  const Hwnd hwnd = window_of(pid, title);
  if (hwnd == 0) return Mirrored::kNoWindow;

  // The mirrored tree is the chain itself, each node the one child of the one above, with the
  // focused accessible's labels beside it under the window.
  AutomationNode root;
  std::vector<std::size_t> focus_path;
  std::optional<AccessibleLocation> caret_box;
  for (std::size_t i = chain.size(); i-- > 0;) {
    step = std::chrono::steady_clock::now();
    AutomationNode node = mirror_node(chain[i].p, pid, framework, i == 0 ? &caret_box : nullptr);
    if (lasted_a_timeout(step)) return stall(pid);
    if (i + 1 == chain.size()) {
      root = std::move(node);
      continue;
    }
    AutomationNode* at = &root;
    for (std::size_t level = 0; level < focus_path.size(); ++level) at = &at->children.front();
    at->children.push_back(std::move(node));
    focus_path.push_back(0);
  }
  step = std::chrono::steady_clock::now();
  if (GArray* relations = atspi_accessible_get_relation_set(source, nullptr); relations != nullptr) {
    for (guint i = 0; i < relations->len; ++i) {
      AtspiRelation* relation = g_array_index(relations, AtspiRelation*, i);
      if (atspi_relation_get_relation_type(relation) == ATSPI_RELATION_LABELLED_BY &&
          atspi_relation_get_n_targets(relation) > 0) {
        if (AtspiAccessible* label = atspi_relation_get_target(relation, 0); label != nullptr) {
          AutomationNode label_node = mirror_node(label, pid, framework);
          if (!label_node.name.empty()) {
            AutomationNode* focused_node = &root;
            for (std::size_t level = 0; level < focus_path.size(); ++level)
              focused_node = &focused_node->children.front();
            if (focused_node->labeled_by.empty()) focused_node->labeled_by = label_node.name;
            // As automation names a labelled control: a field without a name of its own takes
            // its label's (GTK names entries only through their labels).
            if (focused_node->name.empty()) focused_node->name = label_node.name;
            root.children.push_back(std::move(label_node));
          }
          g_object_unref(label);
        }
      }
      g_object_unref(relation);
    }
    g_array_free(relations, TRUE);
  }
  if (lasted_a_timeout(step)) return stall(pid);
  if (stalled.erase(hwnd) > 0) desktop.automation().set_unresponsive(hwnd, false);
  desktop.automation().set_window_tree(hwnd, std::move(root));
  mirrored.insert(hwnd);
  focused = chain.front();
  focus_held = true;
  window = hwnd;
  path = focus_path;
  show_caret(caret_box);
  desktop.automation().focus_element(hwnd, path);
  return Mirrored::kDone;
}

void X11Accessibility::State::retry_later(AtspiAccessible* source, guint every_ms, int times) {
  pending = ObjectRef(static_cast<AtspiAccessible*>(g_object_ref(source)));
  retries_left = times;
  GSource* timer = g_timeout_source_new(every_ms);
  g_source_set_callback(timer, &State::on_retry, this, nullptr);
  retry_source = g_source_attach(timer, context);
  g_source_unref(timer);
}

void X11Accessibility::State::on_focus(AtspiAccessible* source) {
  // GTK tells each focus twice (two focus events of the same accessible, no loss between): the
  // second would mirror the same field again and raise a second focus event.
  if (source == focused.p && window != 0 && focus_held) return;
  if (retry_source != 0) {
    if (GSource* s = g_main_context_find_source_by_id(context, retry_source); s != nullptr) g_source_destroy(s);
    retry_source = 0;
  }
  pending = ObjectRef();
  switch (mirror_focus(source)) {
    case Mirrored::kDone:
      return;
    case Mirrored::kNoWindow:
      retry_later(source, kRetryMs, kRetries);
      return;
    case Mirrored::kStalled:
      retry_later(source, kStalledRetryMs, kStalledRetries);
      return;
  }
}

gboolean X11Accessibility::State::on_retry(gpointer data) {
  auto* self = static_cast<State*>(data);
  if (self->pending.p == nullptr || self->mirror_focus(self->pending.p) == Mirrored::kDone ||
      --self->retries_left <= 0) {
    if (self->pending.p != nullptr && self->retries_left <= 0)
      x11_log().debug("a focused accessible's window never showed on the desktop, or its program never answered");
    self->pending = ObjectRef();
    self->retry_source = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// The focused field's caret, as the caret object of its window (where the popup and the previews
// look for a caret the program draws itself); a focus without a caret takes the window's away.
void X11Accessibility::State::show_caret(std::optional<AccessibleLocation> caret_box) {
  if (caret_box)
    desktop.automation().set_accessible_caret(window, AccessibleCaretObject{.location = *caret_box});
  else
    desktop.automation().set_accessible_caret(window, std::nullopt);
}

namespace {

// The focused accessible of the application with process id `pid`, found by a bounded walk of
// its tree; none when it is not on the bus or nothing in it has the focus.
ObjectRef focused_accessible_of(std::uint32_t pid) {
  ObjectRef desktop_root(atspi_get_desktop(0));
  if (desktop_root.p == nullptr) return {};
  const gint apps = atspi_accessible_get_child_count(desktop_root.p, nullptr);
  for (gint i = 0; i < apps; ++i) {
    ObjectRef app(atspi_accessible_get_child_at_index(desktop_root.p, i, nullptr));
    if (app.p == nullptr || atspi_accessible_get_process_id(app.p, nullptr) != pid) continue;
    // Breadth first, each level's children in order, at most the bound in all and 32 levels deep.
    std::vector<std::pair<ObjectRef, std::size_t>> queue;
    queue.emplace_back(app, 0);
    int seen = 0;
    for (std::size_t next = 0; next < queue.size() && seen < kFocusSearchBound; ++next, ++seen) {
      AtspiAccessible* at = queue[next].first.p;
      AtspiStateSet* states = atspi_accessible_get_state_set(at);
      const bool focused = has_state(states, ATSPI_STATE_FOCUSED);
      const bool showing = next == 0 || has_state(states, ATSPI_STATE_SHOWING);
      if (states != nullptr) g_object_unref(states);
      if (focused && next > 0) return queue[next].first;
      if (!showing || queue[next].second >= kWalkBound) continue;
      const gint children = std::min(atspi_accessible_get_child_count(at, nullptr), kFocusSearchBound);
      for (gint c = 0; c < children && static_cast<int>(queue.size()) < kFocusSearchBound; ++c)
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(at, c, nullptr); child != nullptr)
          queue.emplace_back(ObjectRef(child), queue[next].second + 1);
    }
    return {};
  }
  return {};
}

}  // namespace

gboolean X11Accessibility::State::on_front_check(gpointer data) {
  static_cast<State*>(data)->read_front_focus();
  return G_SOURCE_CONTINUE;
}

// A window in front that no focus of the bus was mirrored into: its program's focus is read
// once, as a focus event would have told it.
void X11Accessibility::State::read_front_focus() {
  if (bus_gone) return;
  const Hwnd front = desktop.windows().get_foreground_window();
  if (front == 0 || front == window || mirrored.contains(front) || pending.p != nullptr) return;
  if (++looked_at[front] > kFocusSearches) return;
  std::erase_if(looked_at, [&](const auto& entry) { return !desktop.windows().is_window(entry.first); });
  std::erase_if(mirrored, [&](Hwnd w) { return !desktop.windows().is_window(w); });
  const std::uint32_t pid = desktop.windows().get_window_thread_process_id(front).process_id;
  if (pid == 0) return;
  if (ObjectRef focus = focused_accessible_of(pid); focus.p != nullptr) on_focus(focus.p);
}

DBusHandlerResult X11Accessibility::State::on_bus_message(DBusConnection*, DBusMessage* message, void* data) {
  if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) static_cast<State*>(data)->on_bus_gone();
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// The bus went away: this half stops, and the windows it mirrored are left as windows whose
// programs publish no accessibles, so no stale field is read from them.
void X11Accessibility::State::on_bus_gone() {
  if (std::exchange(bus_gone, true)) return;
  x11_log().warn("the accessibility bus went away: the X11 programs' fields are no longer followed");
  SimulatedWindows& windows = desktop.windows();
  for (Hwnd w : mirrored) {
    if (!windows.is_window(w)) continue;
    AutomationNode bare;
    bare.control_type = kUiaWindowControlType;
    bare.name = windows.get_window_text(w).value_or("");
    bare.process_id = windows.get_window_thread_process_id(w).process_id;
    desktop.automation().set_window_tree(w, std::move(bare));
    desktop.automation().set_accessible_caret(w, std::nullopt);
    if (stalled.contains(w)) desktop.automation().set_unresponsive(w, false);
  }
  if (window != 0 && windows.is_window(window)) desktop.automation().focus_element(window);
  mirrored.clear();
  stalled.clear();
  focused = ObjectRef();
  pending = ObjectRef();
  window = 0;
  path.clear();
  alive = false;
  g_main_loop_quit(loop);
}

void X11Accessibility::State::on_text(AtspiAccessible* source, bool caret_moved) {
  if (source != focused.p || window == 0) return;
  if (atspi_accessible_get_role(source, nullptr) == ATSPI_ROLE_PASSWORD_TEXT) return;
  auto text = read_text(source);
  if (!text) return;
  desktop.automation().set_element_text(window, path, std::move(text->text), text->caret, text->selection);
  show_caret(text->caret_box);
  if (caret_moved) desktop.win_events().raise(kEventObjectLocationChange, window, kObjidCaret);
}

void X11Accessibility::State::on_event(AtspiEvent* event, void* data) {
  auto* self = static_cast<State*>(data);
  if (self->bus_gone) {
    g_boxed_free(ATSPI_TYPE_EVENT, event);
    return;
  }
  const std::string_view type = event->type != nullptr ? event->type : "";
  if (event->source != nullptr) {
    if (type.starts_with("object:state-changed:focused")) {
      if (event->detail1 != 0)
        self->on_focus(event->source);
      else if (event->source == self->focused.p)
        self->focus_held = false;
    } else if (type.starts_with("object:text-caret-moved")) {
      self->on_text(event->source, true);
    } else if (type.starts_with("object:text-")) {
      self->on_text(event->source, false);
    }
  }
  g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void X11Accessibility::State::run(std::promise<std::string> started) {
  g_main_context_push_thread_default(context);
  if (atspi_init() > 1) {
    started.set_value("the accessibility library did not start");
    g_main_context_pop_thread_default(context);
    alive = false;
    return;
  }
  // The library serves its bus connection on the default main context; this thread alone runs it.
  atspi_set_timeout(kCallTimeoutMs, kStartupTimeoutMs);
  // The registry answers for the bus: without it there is nothing to follow.
  GError* error = nullptr;
  AtspiAccessible* desktop_root = atspi_get_desktop(0);
  const gint apps = desktop_root != nullptr ? atspi_accessible_get_child_count(desktop_root, &error) : -1;
  if (desktop_root != nullptr) g_object_unref(desktop_root);
  if (error != nullptr || apps < 0) {
    started.set_value(error != nullptr ? std::string("no accessibility bus: ") + error->message
                                       : "no accessibility bus");
    if (error != nullptr) g_error_free(error);
    atspi_exit();
    g_main_context_pop_thread_default(context);
    alive = false;
    return;
  }
  // The library does not say when its bus goes; the connection's own signal does.
  DBusConnection* bus = atspi_get_a11y_bus();
  if (bus != nullptr) dbus_connection_add_filter(bus, &State::on_bus_message, this, nullptr);
  listener = atspi_event_listener_new(&State::on_event, this, nullptr);
  for (const char* type : {"object:state-changed:focused", "object:text-changed", "object:text-caret-moved",
                           "object:text-selection-changed"})
    atspi_event_listener_register(listener, type, nullptr);
  started.set_value("");
  GSource* front_check = g_timeout_source_new(kFrontCheckMs);
  g_source_set_callback(front_check, &State::on_front_check, this, nullptr);
  g_source_attach(front_check, context);
  g_main_loop_run(loop);
  g_source_destroy(front_check);
  g_source_unref(front_check);
  // Without a bus there is no registry to tell.
  if (!bus_gone)
    for (const char* type : {"object:state-changed:focused", "object:text-changed", "object:text-caret-moved",
                             "object:text-selection-changed"})
      atspi_event_listener_deregister(listener, type, nullptr);
  if (bus != nullptr) dbus_connection_remove_filter(bus, &State::on_bus_message, this);
  g_object_unref(listener);
  if (retry_source != 0)
    if (GSource* s = g_main_context_find_source_by_id(context, retry_source); s != nullptr) g_source_destroy(s);
  focused = ObjectRef();
  pending = ObjectRef();
  atspi_exit();
  g_main_context_pop_thread_default(context);
  alive = false;
}

std::expected<std::unique_ptr<X11Accessibility>, std::string> X11Accessibility::start(Desktop& desktop) {
  // The accessibility library cannot start again once it was shut down in a process.
  static std::atomic<bool> used{false};
  if (used.exchange(true)) return std::unexpected("the accessibility bus is followed once per process");
  auto state = std::make_unique<State>(desktop);
  state->context = g_main_context_ref(g_main_context_default());
  state->loop = g_main_loop_new(state->context, FALSE);
  std::promise<std::string> started;
  auto result = started.get_future();
  State* raw = state.get();
  state->thread = std::thread([raw, p = std::move(started)]() mutable { raw->run(std::move(p)); });
  if (std::string error = result.get(); !error.empty()) {
    state->thread.join();
    g_main_loop_unref(state->loop);
    g_main_context_unref(state->context);
    state->loop = nullptr;
    state->context = nullptr;
    return std::unexpected(error);
  }
  x11_log().info("the accessibility bus is followed for the X11 programs' fields");
  return std::unique_ptr<X11Accessibility>(new X11Accessibility(std::move(state)));
}

X11Accessibility::X11Accessibility(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11Accessibility::~X11Accessibility() {
  if (!state_) return;
  // Quit from inside the loop: a quit before the loop runs would be lost.
  if (state_->loop != nullptr) {
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit, [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        state_->loop, nullptr);
    g_source_attach(quit, state_->context);
    g_source_unref(quit);
  }
  if (state_->thread.joinable()) state_->thread.join();
  if (state_->loop != nullptr) g_main_loop_unref(state_->loop);
  if (state_->context != nullptr) g_main_context_unref(state_->context);
}

bool X11Accessibility::running() const { return state_ && state_->alive.load(); }

}  // namespace qm::os
