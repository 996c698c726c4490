#pragma once

// The sync page's commands, each with its source in this folder named for it and its entry in
// the catalogue (app/commands/program_commands.cpp). Each answers the page's whole `SyncView`.

#include <expected>
#include <memory>
#include <string>

#include "app/dispatch/call.h"

namespace qm::app {

struct SyncLan;
struct SyncServiceParts;

// What a sync command works with: the service's record and the application's parts it reads.
struct SyncCall {
  std::shared_ptr<SyncLan> lan;
  std::shared_ptr<SyncServiceParts> parts;
};
std::expected<SyncCall, std::string> sync_call_of(Call& call);

// "sync_begin_pairing": a new pairing offer (code, link, QR code) in place of any standing one;
// the view, or "sync is not running".
CommandResult sync_begin_pairing(Call& call);

// "sync_cancel_pairing": the offer withdrawn; the view.
CommandResult sync_cancel_pairing(Call& call);

}  // namespace qm::app
