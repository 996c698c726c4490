#pragma once

namespace qm::app {

class Shell;

// Tells every window that stored clips and/or collections changed, so the pages query again:
// "clips:changed" first, then "collections:changed", each with a null payload. A failure to emit
// is dropped: the caller's command result does not depend on it.
void emit_library_changed(Shell& shell, bool clips, bool collections);

// Tells every window that forms changed ("forms:changed", null payload) and, when `clips`, that
// clips did too ("clips:changed" after it). Dropped like the above when the shell refuses it.
void emit_forms_changed(Shell& shell, bool clips);

}  // namespace qm::app
