#pragma once

#include <cstddef>
#include <memory>

#include "app/dispatch/command_task.h"

namespace qm::app {

struct AppState;
struct CaptureRecord;
struct ClipsDeleted;

// The answer of a deletion of several clips, {deleted, failed, undoable, undoUntil}, after
// "clips:changed" and the sweeper when anything was deleted. `skipped`: texts that were no ids.
CommandResult answer_deletion(Call& call, const std::shared_ptr<AppState>& state,
                              const std::shared_ptr<CaptureRecord>& capture, const ClipsDeleted& deleted,
                              std::size_t skipped);

}  // namespace qm::app
