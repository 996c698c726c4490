#include "app/dispatch/library_events.h"

#include <nlohmann/json.hpp>

#include "app/shell/shell.h"

namespace qm::app {

void emit_library_changed(Shell& shell, bool clips, bool collections) {
  const json::Json none;
  if (clips) (void)shell.emit(EventTarget::all(), "clips:changed", none);
  if (collections) (void)shell.emit(EventTarget::all(), "collections:changed", none);
}

void emit_forms_changed(Shell& shell, bool clips) {
  const json::Json none;
  (void)shell.emit(EventTarget::all(), "forms:changed", none);
  if (clips) (void)shell.emit(EventTarget::all(), "clips:changed", none);
}

}  // namespace qm::app
