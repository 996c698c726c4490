#pragma once

#include <optional>

#include "app/windows/notice/toast.h"
#include "core/queue/paste_queue.h"

namespace qm::app {

// The toast that tells a queued form's progress: "toast.formStep" {number, count},
// "toast.formDoneMore" {count: the entries left} or "toast.formDone"; none for an entry that was
// no pending field.
std::optional<Toast> form_step_toast(const BatchStep& step);
// A form whose pending field was taken out stopped: "toast.formStopped".
Toast form_stopped_toast();

}  // namespace qm::app
