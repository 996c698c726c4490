// A small GTK program of the X11 tests' own. "copy": puts text, HTML and a picture on the
// clipboard, says "ready" on its standard output and exits once its standard input closes,
// handing the copy to the clipboard manager as GTK programs do. "edit": a window with a text
// view that has the focus; it writes the view's text to its standard output when it changes.
// "fields": a window with an entry labelled "Email", a password entry, an entry named by a
// megabyte, an entry labelled "Stall" and a text view, the first focused; it says "focus:<name>"
// as the focus moves (Tab moves it). Focus into "Stall" stops the program answering for three
// seconds when the entry's relations are first asked for, saying "stalled" first; with
// "fields leave" the program says "leaving" and exits there instead. With "fields deep" an entry
// "deep" follows "Email"; its focus moves on to an accessible "Deepest" 10,000 levels below it,
// saying "deepest". With "fields flip N" an entry labelled "Name" follows "Email"; from SIGUSR1
// on, the focus flips between the two N times, 250 ms apart, each flip said as "flip:<name> <µs
// of the monotonic clock>" just before it, then "flipped".
// "grab KEY MASK": another program holding a chord: it grabs KEY (a keysym name) with the modifier
// mask on the root window, says "grabbed" or "refused", and keeps it until it is ended.

#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <glib-unix.h>
#include <gtk/gtk-a11y.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

const char kText[] = "rich text";
const char kHtml[] = "<b>rich</b> text";

std::string g_png;

void get_content(GtkClipboard*, GtkSelectionData* data, guint info, gpointer) {
  switch (info) {
    case 0:
      gtk_selection_data_set_text(data, kText, -1);
      break;
    case 1:
      gtk_selection_data_set(data, gdk_atom_intern_static_string("text/html"), 8,
                             reinterpret_cast<const guchar*>(kHtml), static_cast<gint>(std::strlen(kHtml)));
      break;
    case 2:
      gtk_selection_data_set(data, gdk_atom_intern_static_string("image/png"), 8,
                             reinterpret_cast<const guchar*>(g_png.data()), static_cast<gint>(g_png.size()));
      break;
  }
}

void clear_content(GtkClipboard*, gpointer) {}

gboolean on_stdin(GIOChannel*, GIOCondition, gpointer) {
  char buffer[64];
  if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void make_png() {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 3);
  gdk_pixbuf_fill(pixbuf, 0x3366ccff);
  gchar* bytes = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &bytes, &size, "png", nullptr, nullptr);
  g_png.assign(bytes, size);
  g_free(bytes);
  g_object_unref(pixbuf);
}

void say(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int copy() {
  make_png();
  GtkTargetEntry targets[] = {{const_cast<gchar*>("UTF8_STRING"), 0, 0},
                              {const_cast<gchar*>("text/html"), 0, 1},
                              {const_cast<gchar*>("image/png"), 0, 2}};
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!gtk_clipboard_set_with_data(clipboard, targets, 3, get_content, clear_content, nullptr)) return 1;
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_stdin, nullptr);
  say("ready");
  gtk_main();  // leaving it stores the clipboard with the manager
  return 0;
}

void on_changed(GtkTextBuffer* buffer, gpointer) {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  std::printf("text:%s\n", text);
  std::fflush(stdout);
  g_free(text);
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer) {
  say("focused");
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer) {
  say("unfocused");
  return FALSE;
}

int edit() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "x11 test editor");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  GtkWidget* view = gtk_text_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "changed", G_CALLBACK(on_changed), nullptr);
  g_signal_connect(view, "focus-in-event", G_CALLBACK(on_focus_in), nullptr);
  g_signal_connect(view, "focus-out-event", G_CALLBACK(on_focus_out), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_window_present(GTK_WINDOW(window));
  gtk_main();
  return 0;
}

gboolean on_field_focus(GtkWidget* widget, GdkEvent*, gpointer) {
  std::printf("focus:%s\n", gtk_widget_get_name(widget));
  std::fflush(stdout);
  return FALSE;
}

// The "Stall" entry: once it has the focus, the first question of its relations (which a reader
// of the focus asks) finds the program standing still for three seconds.
bool g_stall_next = false;
bool g_leave_instead = false;
AtkRelationSet* (*g_entry_relations)(AtkObject*) = nullptr;

AtkRelationSet* stalling_relations(AtkObject* accessible) {
  if (std::exchange(g_stall_next, false)) {
    if (g_leave_instead) {
      say("leaving");
      _exit(0);
    }
    say("stalled");
    g_usleep(3 * G_USEC_PER_SEC);
  }
  return g_entry_relations(accessible);
}

GType stall_entry_type() {
  static const GType accessible = g_type_register_static_simple(
      GTK_TYPE_ENTRY_ACCESSIBLE, "QmStallEntryAccessible", sizeof(GtkEntryAccessibleClass),
      [](gpointer klass, gpointer) {
        g_entry_relations = ATK_OBJECT_CLASS(klass)->ref_relation_set;
        ATK_OBJECT_CLASS(klass)->ref_relation_set = stalling_relations;
      },
      sizeof(GtkEntryAccessible), nullptr, GTypeFlags(0));
  static const GType entry = g_type_register_static_simple(
      GTK_TYPE_ENTRY, "QmStallEntry", sizeof(GtkEntryClass),
      [](gpointer klass, gpointer) { gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), accessible); },
      sizeof(GtkEntry), nullptr, GTypeFlags(0));
  return entry;
}

gboolean on_stall_focus(GtkWidget* widget, GdkEvent* event, gpointer data) {
  g_stall_next = true;
  return on_field_focus(widget, event, data);
}

// An accessible of the deep chain: its one child is the next level down.
struct DeepNode {
  AtkObject parent;
  AtkObject* child;
};

GType deep_node_type() {
  static const GType type = g_type_register_static_simple(
      ATK_TYPE_OBJECT, "QmDeepNode", sizeof(AtkObjectClass),
      [](gpointer klass, gpointer) {
        auto* atk = ATK_OBJECT_CLASS(klass);
        atk->get_n_children = [](AtkObject* o) -> gint { return reinterpret_cast<DeepNode*>(o)->child != nullptr; };
        atk->ref_child = [](AtkObject* o, gint i) -> AtkObject* {
          AtkObject* child = reinterpret_cast<DeepNode*>(o)->child;
          return i == 0 && child != nullptr ? ATK_OBJECT(g_object_ref(child)) : nullptr;
        };
        atk->ref_state_set = [](AtkObject* o) -> AtkStateSet* {
          AtkStateSet* states = atk_state_set_new();
          for (AtkStateType s : {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_SHOWING, ATK_STATE_VISIBLE})
            atk_state_set_add_state(states, s);
          if (reinterpret_cast<DeepNode*>(o)->child == nullptr)
            for (AtkStateType s : {ATK_STATE_FOCUSABLE, ATK_STATE_FOCUSED, ATK_STATE_EDITABLE})
              atk_state_set_add_state(states, s);
          return states;
        };
      },
      sizeof(DeepNode), nullptr, GTypeFlags(0));
  return type;
}

constexpr int kDeepLevels = 10000;

// Built before any focus, so that the program is not busy building it while its focus is read.
AtkObject* build_deep_chain(GtkWidget* entry) {
  AtkObject* above = gtk_widget_get_accessible(entry);
  for (int level = 0; level < kDeepLevels; ++level) {
    auto* node = static_cast<DeepNode*>(g_object_new(deep_node_type(), nullptr));
    AtkObject* atk = ATK_OBJECT(node);
    atk_object_set_parent(atk, above);
    if (level > 0) reinterpret_cast<DeepNode*>(above)->child = atk;
    atk_object_set_role(atk, level + 1 == kDeepLevels ? ATK_ROLE_ENTRY : ATK_ROLE_PANEL);
    above = atk;
  }
  atk_object_set_name(above, "Deepest");
  return above;  // the chain lives as long as the program
}

gboolean focus_deepest(gpointer deepest) {
  atk_object_notify_state_change(ATK_OBJECT(deepest), ATK_STATE_FOCUSED, TRUE);
  say("deepest");
  return G_SOURCE_REMOVE;
}

gboolean on_deep_focus(GtkWidget* widget, GdkEvent* event, gpointer data) {
  // After the toolkit's own focus event for the entry, which it sends from an idle of its own.
  static bool once = false;
  if (!std::exchange(once, true)) g_idle_add_full(G_PRIORITY_LOW, focus_deepest, data, nullptr);
  return on_field_focus(widget, event, data);
}

struct Flips {
  GtkWidget* entries[2];
  const char* names[2];
  int left;
  int next;
};

gboolean flip(gpointer data) {
  auto* flips = static_cast<Flips*>(data);
  if (flips->left-- <= 0) {
    say("flipped");
    return G_SOURCE_REMOVE;
  }
  std::printf("flip:%s %lld\n", flips->names[flips->next], static_cast<long long>(g_get_monotonic_time()));
  std::fflush(stdout);
  gtk_widget_grab_focus(flips->entries[flips->next]);
  flips->next ^= 1;
  return G_SOURCE_CONTINUE;
}

int fields(bool leave, bool deep, int flips) {
  g_leave_instead = leave;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "x11 test fields");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  GtkWidget* label = gtk_label_new_with_mnemonic("_Email");
  GtkWidget* email = gtk_entry_new();
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), email);
  GtkWidget* password = gtk_entry_new();
  gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
  // An entry whose accessible name is a megabyte of "€".
  GtkWidget* huge = gtk_entry_new();
  std::string huge_name;
  for (int i = 0; i < (1 << 20) / 3; ++i) huge_name += "\u20ac";
  atk_object_set_name(gtk_widget_get_accessible(huge), huge_name.c_str());
  GtkWidget* stall_label = gtk_label_new_with_mnemonic("_Stall");
  GtkWidget* stall = GTK_WIDGET(g_object_new(stall_entry_type(), nullptr));
  gtk_label_set_mnemonic_widget(GTK_LABEL(stall_label), stall);
  GtkWidget* view = gtk_text_view_new();
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "notes", -1);
  gtk_widget_set_name(email, "email");
  gtk_widget_set_name(password, "password");
  gtk_widget_set_name(huge, "huge");
  gtk_widget_set_name(stall, "stall");
  gtk_widget_set_name(view, "notes");
  GtkWidget* deep_entry = deep ? gtk_entry_new() : nullptr;
  GtkWidget* name_label = flips > 0 ? gtk_label_new_with_mnemonic("_Name") : nullptr;
  GtkWidget* name = flips > 0 ? gtk_entry_new() : nullptr;
  if (name != nullptr) gtk_label_set_mnemonic_widget(GTK_LABEL(name_label), name);
  for (GtkWidget* w : {label, email, deep_entry, name_label, name, password, huge, stall_label, stall, view})
    if (w != nullptr) gtk_box_pack_start(GTK_BOX(box), w, w == view, w == view, 0);
  if (deep_entry != nullptr) {
    gtk_widget_set_name(deep_entry, "deep");
    g_signal_connect(deep_entry, "focus-in-event", G_CALLBACK(on_deep_focus), build_deep_chain(deep_entry));
  }
  for (GtkWidget* w : {email, password, huge, view}) g_signal_connect(w, "focus-in-event", G_CALLBACK(on_field_focus), nullptr);
  g_signal_connect(stall, "focus-in-event", G_CALLBACK(on_stall_focus), nullptr);
  gtk_container_add(GTK_CONTAINER(window), box);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  static Flips flipping{{name, email}, {"Name", "Email"}, flips, 0};
  if (flips > 0)
    g_unix_signal_add(SIGUSR1, [](gpointer) -> gboolean {
      g_timeout_add(250, flip, &flipping);
      return G_SOURCE_REMOVE;
    }, nullptr);
  gtk_widget_grab_focus(email);
  gtk_window_present(GTK_WINDOW(window));
  gtk_main();
  return 0;
}

int g_grab_error = 0;

int note_error(Display*, XErrorEvent* error) {
  g_grab_error = error->error_code;
  return 0;
}

int grab(const char* key, const char* mask) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  XSetErrorHandler(note_error);
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key));
  XGrabKey(display, code, static_cast<unsigned int>(std::strtoul(mask, nullptr, 0)), DefaultRootWindow(display), False,
           GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  say(g_grab_error == 0 ? "grabbed" : "refused");
  for (;;) pause();  // held until the test ends it
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::strcmp(argv[1], "grab") == 0) return grab(argv[2], argv[3]);
  gtk_init(&argc, &argv);
  if (argc > 1 && std::strcmp(argv[1], "copy") == 0) return copy();
  if (argc > 1 && std::strcmp(argv[1], "edit") == 0) return edit();
  if (argc > 1 && std::strcmp(argv[1], "fields") == 0) {
    const char* mode = argc > 2 ? argv[2] : "";
    const int flips = std::strcmp(mode, "flip") == 0 && argc > 3 ? std::atoi(argv[3]) : 0;
    return fields(std::strcmp(mode, "leave") == 0, std::strcmp(mode, "deep") == 0, flips);
  }
  return 2;
}
