#pragma once

namespace qm::app {

class Shell;

// Tells every window that stored clips and/or collections changed, so the pages query again:
// "clips:changed" first, then "collections:changed", each with a null payload. A failure to emit
// is dropped: the caller's command result does not depend on it.
void emit_library_changed(Shell& shell, bool clips, bool collections);

}  // namespace qm::app
