#include "app/shell_webkit/gtk_tray.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>

#include <algorithm>

namespace qm::app {

// The status icon is deprecated in GTK 3 but is the one tray icon that reports its rectangle
// and both buttons; the desktop needs X11 anyway.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

struct GtkTray::Impl {
  GtkStatusIcon* icon = nullptr;
  GtkWidget* menu = nullptr;
  GtkTrayCallbacks callbacks;
  struct Item {
    std::string id;
    GtkWidget* widget = nullptr;
    GtkWidget* label = nullptr;     // the text before a tab
    GtkWidget* shortcut = nullptr;  // the text after it
  };
  std::vector<Item> items;

  std::optional<GtkTrayBox> box() const {
    if (!gtk_status_icon_is_embedded(icon)) return std::nullopt;
    GdkRectangle area{};
    if (!gtk_status_icon_get_geometry(icon, nullptr, &area, nullptr)) return std::nullopt;
    return GtkTrayBox{area.x, area.y, area.width, area.height};
  }
};

namespace {

void split_text(std::string_view text, std::string& label, std::string& shortcut) {
  const std::size_t tab = text.find('\t');
  label = std::string(text.substr(0, tab));
  shortcut = tab == std::string_view::npos ? std::string() : std::string(text.substr(tab + 1));
}

GdkPixbuf* pixbuf_of(const WindowIcon& image) {
  const int size = static_cast<int>(image.size);
  if (size <= 0 || static_cast<std::size_t>(size) * size * 4 != image.rgba.size()) return nullptr;
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, size, size, size * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

struct ItemActivation {
  GtkTray::Impl* impl;
  std::string id;
};

GtkTray::Impl::Item make_item(GtkTray::Impl* impl, const GtkTrayEntry& entry) {
  GtkTray::Impl::Item item{entry.id, nullptr, nullptr, nullptr};
  if (entry.id.empty()) {
    item.widget = gtk_separator_menu_item_new();
    return item;
  }
  std::string label, shortcut;
  split_text(entry.text, label, shortcut);
  item.widget = gtk_menu_item_new();
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
  item.label = gtk_label_new(label.c_str());
  item.shortcut = gtk_label_new(shortcut.c_str());
  gtk_style_context_add_class(gtk_widget_get_style_context(item.shortcut), "accelerator");
  gtk_box_pack_start(GTK_BOX(row), item.label, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(row), item.shortcut, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(item.widget), row);
  auto* activation = new ItemActivation{impl, entry.id};
  g_signal_connect_data(
      item.widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
        auto* a = static_cast<ItemActivation*>(data);
        if (a->impl->callbacks.on_menu) a->impl->callbacks.on_menu(a->id);
      }),
      activation, +[](gpointer data, GClosure*) { delete static_cast<ItemActivation*>(data); }, GConnectFlags{});
  return item;
}

gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto* impl = static_cast<GtkTray::Impl*>(data);
  GtkTrayButton button;
  switch (event->type) {
    case GDK_BUTTON_PRESS:
      button.kind = GtkTrayButton::Kind::Press;
      break;
    case GDK_2BUTTON_PRESS:
      button.kind = GtkTrayButton::Kind::DoublePress;
      break;
    case GDK_BUTTON_RELEASE:
      button.kind = GtkTrayButton::Kind::Release;
      break;
    default:
      return FALSE;
  }
  button.button = event->button;
  button.box = impl->box();
  if (impl->callbacks.on_button) impl->callbacks.on_button(button);
  return FALSE;
}

}  // namespace

bool tray_host_present() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  const int screen = gdk_x11_screen_get_screen_number(gdk_display_get_default_screen(display));
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
  const Atom atom = gdk_x11_get_xatom_by_name_for_display(display, selection.c_str());
  return XGetSelectionOwner(gdk_x11_display_get_xdisplay(display), atom) != None;
}

std::unique_ptr<GtkTray> GtkTray::create(std::string_view tooltip, const std::vector<GtkTrayEntry>& menu,
                                         const WindowIcon& image, GtkTrayCallbacks callbacks) {
  auto impl = std::make_unique<Impl>();
  impl->callbacks = std::move(callbacks);
  impl->icon = gtk_status_icon_new();
  if (GdkPixbuf* pixbuf = pixbuf_of(image)) {
    gtk_status_icon_set_from_pixbuf(impl->icon, pixbuf);
    g_object_unref(pixbuf);
  }
  const std::string tip(tooltip);
  gtk_status_icon_set_tooltip_text(impl->icon, tip.c_str());
  gtk_status_icon_set_title(impl->icon, tip.c_str());
  impl->menu = gtk_menu_new();
  g_object_ref_sink(impl->menu);
  for (const GtkTrayEntry& entry : menu) {
    Impl::Item item = make_item(impl.get(), entry);
    gtk_menu_shell_append(GTK_MENU_SHELL(impl->menu), item.widget);
    impl->items.push_back(std::move(item));
  }
  gtk_widget_show_all(impl->menu);
  Impl* raw = impl.get();
  g_signal_connect(impl->icon, "button-press-event", G_CALLBACK(on_button), raw);
  g_signal_connect(impl->icon, "button-release-event", G_CALLBACK(on_button), raw);
  g_signal_connect(impl->icon, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer data) {
                     gtk_menu_popup_at_pointer(GTK_MENU(static_cast<Impl*>(data)->menu), nullptr);
                   }),
                   raw);
  // Answered after the picture was set again at the new size (the port's callback does that), so
  // the toolkit does not scale the old one.
  g_signal_connect(impl->icon, "size-changed", G_CALLBACK(+[](GtkStatusIcon*, gint size, gpointer data) -> gboolean {
                     auto* self = static_cast<Impl*>(data);
                     if (size <= 0 || !self->callbacks.on_size) return FALSE;
                     self->callbacks.on_size(static_cast<std::uint32_t>(size));
                     return TRUE;
                   }),
                   raw);
  g_signal_connect(impl->icon, "notify::embedded", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                     auto* self = static_cast<Impl*>(data);
                     if (self->callbacks.on_embedded)
                       self->callbacks.on_embedded(gtk_status_icon_is_embedded(self->icon) != FALSE);
                   }),
                   raw);
  gtk_status_icon_set_visible(impl->icon, TRUE);
  return std::unique_ptr<GtkTray>(new GtkTray(std::move(impl)));
}

GtkTray::GtkTray(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GtkTray::~GtkTray() {
  g_signal_handlers_disconnect_by_data(impl_->icon, impl_.get());
  gtk_status_icon_set_visible(impl_->icon, FALSE);
  g_object_unref(impl_->icon);
  gtk_widget_destroy(impl_->menu);
  g_object_unref(impl_->menu);
}

bool GtkTray::embedded() const { return gtk_status_icon_is_embedded(impl_->icon) != FALSE; }

std::uint32_t GtkTray::size() const {
  if (!gtk_status_icon_is_embedded(impl_->icon)) return 0;
  const gint size = gtk_status_icon_get_size(impl_->icon);
  return size > 0 ? static_cast<std::uint32_t>(size) : 0;
}

std::optional<GtkTrayBox> GtkTray::box() const { return impl_->box(); }

bool GtkTray::set_image(const WindowIcon& image) {
  GdkPixbuf* pixbuf = pixbuf_of(image);
  if (pixbuf == nullptr) return false;
  gtk_status_icon_set_from_pixbuf(impl_->icon, pixbuf);
  g_object_unref(pixbuf);
  return true;
}

bool GtkTray::set_item_text(std::string_view id, std::string_view text) {
  auto it = std::ranges::find(impl_->items, id, &Impl::Item::id);
  if (it == impl_->items.end() || it->label == nullptr) return false;
  std::string label, shortcut;
  split_text(text, label, shortcut);
  gtk_label_set_text(GTK_LABEL(it->label), label.c_str());
  gtk_label_set_text(GTK_LABEL(it->shortcut), shortcut.c_str());
  return true;
}

void GtkTray::insert_item(std::size_t index, const GtkTrayEntry& entry) {
  index = std::min(index, impl_->items.size());
  Impl::Item item = make_item(impl_.get(), entry);
  gtk_menu_shell_insert(GTK_MENU_SHELL(impl_->menu), item.widget, static_cast<gint>(index));
  gtk_widget_show_all(item.widget);
  impl_->items.insert(impl_->items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
}

bool GtkTray::remove_item(std::string_view id) {
  auto it = std::ranges::find(impl_->items, id, &Impl::Item::id);
  if (it == impl_->items.end()) return false;
  gtk_widget_destroy(it->widget);
  impl_->items.erase(it);
  return true;
}

void GtkTray::set_visible(bool visible) { gtk_status_icon_set_visible(impl_->icon, visible ? TRUE : FALSE); }

void GtkTray::popup_menu() { gtk_menu_popup_at_pointer(GTK_MENU(impl_->menu), nullptr); }

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace qm::app
