#pragma once

// The settings commands, each with its source in this folder named for it and its entry in the
// catalogue (app/commands/program_commands.cpp).

#include "app/dispatch/command_task.h"
#include "app/dispatch/handlers.h"

namespace qm::app {

// "get_settings" {}: the settings view the pages show, built afresh.
CommandResult get_settings(Call& call);

// "monitor_list" {}: the monitors as [{id, name, internal, primary, bounds: {x, y, width, height}}],
// left to right, then top to bottom. A failed job answers its description alone.
CommandTask monitor_list(Call& call);

// "pick_screen_colour" {}: the colour the user picks off the screen as "#RRGGBB", null when the
// pick ends without one; "a pick is open already" while another runs.
CommandTask pick_screen_colour(Call& call);

// "feedback_details" {}: {version, os} for the feedback link, the os as "Windows 11 (22631)".
CommandResult feedback_details(Call& call);

}  // namespace qm::app
