#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/assignments/focused_field.h"
#include "platform/field_reader/field_reader.h"
#include "platform/key_capture/key_capture_event.h"

namespace qm::os {
class Desktop;
}
namespace qm::runtime {
class Runtime;
}

namespace qm {
class Clock;
struct FocusedField;
}

namespace qm::app {

struct BridgeRecord;
struct FieldAssistRecord;
struct FieldPaste;
struct KeyCaptureRecord;

class Shell;
class StateStore;
struct AppState;

// Field assist over the desktop: the windows it judges, the popup it steps aside for, the trigger
// look-up through the urgent reader; then its thread "quillmere-field-assist", which reads the
// assignments in force at once. The exit closes its channel and joins it.
void wire_field_assist(Shell& app, os::Desktop& desktop, const std::shared_ptr<AppState>& state, StateStore& records,
                       runtime::Runtime& jobs);
// Putting clips into fields: the paste's road and the bridge looked up in the shell's records at
// each use (both come later in the start), the keys sent on over the desktop's input.
std::shared_ptr<const FieldPaste> field_paste(Shell& app, os::Desktop& desktop, runtime::Runtime& jobs,
                                              const std::shared_ptr<KeyCaptureRecord>& keys);
// The field-search hotkey's action: the search, field assist and the state looked up at each press.
std::function<void()> field_search_hotkey_action(Shell& app);
// Key capture's field events (signals, pick clicks, typed triggers, field queries) to the
// field-assist thread; dropped while it does not run.
std::function<void(const platform::KeyCaptureEvent&)> field_assist_key_route(Shell& app);


// The field watch's five callbacks: field assist may act (false before the state exists); a
// watched field of this kind is in that program; the watched fields apply to this field now;
// the news goes to the field-assist thread (dropped once it has gone); the browser extension
// serves this browser process (a connection of it reports its page fields).
bool field_watch_gate(const std::weak_ptr<AppState>& state);
bool field_watch_app_assigned(const std::weak_ptr<FieldAssistRecord>& record, const std::string& process_name,
                              ControlKind kind);
bool field_watch_field_assigned(const std::weak_ptr<FieldAssistRecord>& record, const Clock& clock,
                                const FocusedField& field);
void field_watch_send(const std::weak_ptr<FieldAssistRecord>& record, platform::FieldWatchEvent event);
bool field_watch_extension_active(const BridgeRecord* bridge, std::uint32_t process_id);

}  // namespace qm::app
