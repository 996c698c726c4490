#include "app/shell_webkit/message_dialog.h"

#include <string>

#include <gtk/gtk.h>

namespace qm::app {

namespace {

constexpr int kResponseOk = 1;
constexpr int kResponseCancel = 2;
constexpr int kResponseYes = 3;
constexpr int kResponseNo = 4;

void add_buttons(GtkDialog* dialog, DialogButtons buttons) {
  switch (buttons) {
    case DialogButtons::kOk:
      gtk_dialog_add_button(dialog, "_OK", kResponseOk);
      break;
    case DialogButtons::kOkCancel:
      gtk_dialog_add_button(dialog, "_Cancel", kResponseCancel);
      gtk_dialog_add_button(dialog, "_OK", kResponseOk);
      break;
    case DialogButtons::kYesNo:
      gtk_dialog_add_button(dialog, "_No", kResponseNo);
      gtk_dialog_add_button(dialog, "_Yes", kResponseYes);
      break;
    case DialogButtons::kYesNoCancel:
      gtk_dialog_add_button(dialog, "_Cancel", kResponseCancel);
      gtk_dialog_add_button(dialog, "_No", kResponseNo);
      gtk_dialog_add_button(dialog, "_Yes", kResponseYes);
      break;
  }
}

// The dialog waiting for its answer; only the event-loop thread touches it.
GtkDialog* open_dialog = nullptr;

DialogAnswer closed_answer(DialogButtons buttons) {
  switch (buttons) {
    case DialogButtons::kOk:
      return DialogAnswer::kOk;
    case DialogButtons::kYesNo:
      return DialogAnswer::kNo;
    default:
      return DialogAnswer::kCancel;
  }
}

}  // namespace

DialogAnswer ask_on_screen(std::string_view title, std::string_view text, DialogButtons buttons, bool error) {
  const std::string body(text);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_NONE, "%s", body.c_str());
  const std::string caption(title);
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  add_buttons(GTK_DIALOG(dialog), buttons);
  gtk_window_present(GTK_WINDOW(dialog));
  GtkDialog* outer = open_dialog;
  open_dialog = GTK_DIALOG(dialog);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  open_dialog = outer;
  gtk_widget_destroy(dialog);
  switch (response) {
    case kResponseOk:
      return DialogAnswer::kOk;
    case kResponseCancel:
      return DialogAnswer::kCancel;
    case kResponseYes:
      return DialogAnswer::kYes;
    case kResponseNo:
      return DialogAnswer::kNo;
    default:
      return closed_answer(buttons);
  }
}

void close_dialog_on_screen() {
  if (open_dialog != nullptr) gtk_dialog_response(open_dialog, GTK_RESPONSE_DELETE_EVENT);
}

}  // namespace qm::app
