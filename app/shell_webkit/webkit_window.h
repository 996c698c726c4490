#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/configuration/window_definition.h"
#include "app/shell/shell.h"
#include "base/bytes.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace qm::app {

// What a window tells the shell.
struct WindowEvents {
  // A new page was committed in the window's view; `generation` counts the window's pages.
  std::function<void(std::uint64_t generation)> page_loaded;
  // The page posted a message; `own_origin` is false for a page of any other origin.
  std::function<void(std::uint64_t generation, bool own_origin, std::string_view text)> message;
  // The window's size changed, in physical pixels.
  std::function<void(int width, int height)> resized;
  // The page tried to go to (or open a window on) an address outside the program's own pages; it
  // stays where it is, and the address is the opener's to judge.
  std::function<void(std::string_view address)> left_for;
  // The window manager asked the window to close; false: the window hides itself.
  std::function<bool()> close_asked;
};

// The last primary-button press on the page, which a window move can take over.
struct PointerPress {
  bool held = false;
  unsigned button = 0;
  double x_root = 0;
  double y_root = 0;
  std::uint32_t time = 0;
};

// One of the program's windows: a toolkit window holding a web view with its own message handler.
struct WebkitWindow {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::uint64_t generation = 0;
  bool load_failed = false;  // the page now loading failed (its load still ends)
  PointerPress press;
  int width = 0;
  int height = 0;
  WindowEvents events;
  std::uint64_t named_desktop_window = 0;  // the desktop window last named on the toolkit's window
  bool fixed_size = false;  // the user may not resize it: it keeps to the size the program gives
  bool focusable = false;   // takes the focus as made, not only while it holds the keyboard
  bool maximized = false;   // maximised as the desktop window was, last it was followed

  GtkWindow* gtk() const;
  ~WebkitWindow();
};

// Creates the window from its definition, hidden, and starts loading its page. A view `related`
// to another runs its page in that view's web process and waits for load_page. `icon` is a square
// RGBA picture, rows top to bottom.
std::unique_ptr<WebkitWindow> create_webkit_window(const WindowDefinition& definition, WebKitWebContext* context,
                                                   const Bytes& icon, WindowEvents events,
                                                   WebKitWebView* related = nullptr);
// The window's icon: one square RGBA picture, or the desktop window's icons at their sizes.
// Gives the window exactly this size in the toolkit's units, smaller than its definition's
// included; a window the user may not resize stays so at the new size.
void set_window_size(WebkitWindow& window, int width, int height);
void set_window_icon(WebkitWindow& window, const Bytes& icon);
void set_window_icons(WebkitWindow& window, const std::vector<WindowIcon>& icons);

// Starts loading the window's page when create_webkit_window was told to wait with it.
void load_page(WebkitWindow& window, const WindowDefinition& definition);

// Runs script in the window's current page; the page's receiver gets `message`.
void deliver_to_page(WebkitWindow& window, std::string_view message);

}  // namespace qm::app
