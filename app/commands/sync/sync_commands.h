#pragma once

// The sync page's commands, each with its source in this folder named for it and its entry in the
// catalogue (app/commands/program_commands.cpp). Each answers the whole sync view, built as it
// answers, or an error text; every one that changes what the view shows sends "sync:changed".

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "app/dispatch/call.h"
#include "app/dispatch/command_task.h"
#include "core/sync/sync_folders.h"

namespace qm::app {

struct SyncLan;
struct SyncServiceParts;

// What a sync command works with: the service's record and the application's parts it reads.
struct SyncCall {
  std::shared_ptr<SyncLan> lan;
  std::shared_ptr<SyncServiceParts> parts;
};
std::expected<SyncCall, std::string> sync_call_of(Call& call);

// "sync_view": the view; nothing changes, nothing is sent.
CommandResult sync_view(Call& call);

// "sync_set_paused" {paused}: saves `syncPaused`; pausing stops sync (the running service, the
// pairing offer, the found devices), resuming starts it in the background unless it runs, and
// the start's end sends "sync:changed" again.
CommandResult sync_set_paused(Call& call);

// "sync_set_history_days" {days}: one of 1, 3, 7, 14 or 30 days of history offered to phones;
// "the history of a phone is managed by the organization" while the policy sets it.
CommandResult sync_set_history_days(Call& call);

// "sync_set_saved_only" {on}: offers only saved clips; refused while the policy sets it.
CommandResult sync_set_saved_only(Call& call);

// "sync_set_hidden_clips" {on}: offers hidden clips too; refused while the policy sets it.
CommandResult sync_set_hidden_clips(Call& call);

// "sync_unpair" {deviceId}: the device's row deleted and its connection dropped; an unknown id
// changes nothing and still answers the view. Works while the policy disables sync.
CommandResult sync_unpair(Call& call);

// "sync_begin_pairing": a new pairing offer (code, link, QR code) in place of any standing one;
// the view, or "sync is not running".
CommandResult sync_begin_pairing(Call& call);

// "sync_cancel_pairing": the offer withdrawn; the view.
CommandResult sync_cancel_pairing(Call& call);

// "sync_join_pairing" {code, device?}: pairs with the device showing the six-digit code; the
// error is one of the words the page knows ("codeInvalid", "chooseDevice", ...).
CommandTask sync_join_pairing(Call& call);
// "sync_pick_receive_folder": the folder picker for the kind ("files" or "photos"), its choice
// stored; the view, also when the user cancelled.
CommandTask sync_pick_receive_folder(Call& call);

// "sync_clear_receive_folder": the kind's folder back to the default; the view.
CommandResult sync_clear_receive_folder(Call& call);

// "sync_set_outside_wifi": the switch stored and the node restarted with it; a failed restart
// puts the old value back and restarts again, answering "networkChangeFailed".
CommandTask sync_set_outside_wifi(Call& call);

}  // namespace qm::app
