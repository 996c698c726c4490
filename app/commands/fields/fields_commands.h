#pragma once

// The field pick's and the notice window's field commands, each with its source in this folder
// named for it and its entry in the catalogue (app/commands/program_commands.cpp). A clip "id" in
// any standard UUID form; a text that is none answers "invalid clip id {text}".

#include <chrono>

#include "app/dispatch/command_task.h"
#include "app/dispatch/handlers.h"
#include "base/id.h"
#include "base/json/json_fwd.h"

namespace qm::app {

struct FieldAssistRecord;

// Posts BeginPick for the clip and waits for the field-assist thread's answer at most `limit`;
// past it the request is given up (a late BeginPick then does nothing), unless the thread has
// taken it already, which is then waited for. False when the thread is gone or gave no answer.
bool request_field_assist_reply(FieldAssistRecord& record, const Id& clip_id,
                                std::chrono::milliseconds limit = std::chrono::seconds(5));

// "field_pick_begin" {id}: true when the pick began.
CommandTask field_pick_begin(Call& call);
// "field_pick_close" {}: the running pick ends ("user") and the main window comes back. null.
CommandResult field_pick_close(Call& call);
// "field_pick_dim" {dimmed}: the running pick's overlay dims the screen or not. null.
CommandResult field_pick_dim(Call& call);
// "field_pick_collapse" {collapsed}: stores `pickBarCollapsed` (emitting "settings:changed" when
// it changed) and tells the notice window. null, or the settings store's error.
CommandTask field_pick_collapse(Call& call);
// "field_pick_discard" {pick}: the kept result of that pick goes. null.
CommandResult field_pick_discard(Call& call);
// "field_pick_again" {pick}: that pick's result goes and a pick for its clip begins. Whether it
// began (false for a result without a clip).
CommandTask field_pick_again(Call& call);
// "field_pick_choose" {pick, id}: a page's pick gets its saved text clip: the "picked" object, or
// null when the clip or the pick (600 s or older, or not a page's) does not do.
CommandTask field_pick_choose(Call& call);
// "notice_preview_drawn" {showing}: the notice window drew the preview of that number. null.
CommandResult notice_preview_drawn(Call& call);
// "notice_announce" {text}: screen readers say the text for the notice window. Whether it was said.
CommandTask notice_announce(Call& call);

}  // namespace qm::app
