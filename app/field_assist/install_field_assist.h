#pragma once

#include "app/field_assist/field_assist_record.h"

namespace qm::app {

class Shell;
class StateStore;

// Registers field assist's record over its ports: the notice window's replies and every
// "clips:changed" reach the field-assist thread as events, and the notice asks the policy gates.
void install_field_assist(Shell& app, StateStore& records, FieldAssistParts parts);

}  // namespace qm::app
