#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/capture/discard_notice.h"
#include "app/capture/queue_copy_wait.h"

namespace qm {
class CaptureHost;
class PasteQueue;
class SettingsStore;
struct Clip;
}  // namespace qm

namespace qm::app {

class Shell;

// What the program hangs on the capture host: the pages refresh, the source program's icon is
// cached, a refused copy is toasted, a copy the copy-to-queue action waits for joins the queue
// (unless queued already) and the action learns what became of it, and pruned clips leave the
// paste queue (whose own listener tells the pages). Seams a later part fills stay unset until then.
struct CaptureFollowUps {
  std::shared_ptr<Shell> shell;
  std::shared_ptr<PasteQueue> queue;
  std::shared_ptr<const SettingsStore> settings;
  std::shared_ptr<QueueCopyWait> queue_copy = std::make_shared<QueueCopyWait>();
  std::shared_ptr<RefusalMemory> refusals = std::make_shared<RefusalMemory>();
  std::function<void(const Clip&)> cache_app_icon;                // the icon cache
  std::function<void(const DiscardNotice&)> show_discard_toast;   // posted to the event loop
  std::function<void(const std::vector<Clip>&)> clear_received_files;
};

// Registers the listeners in their order: pruned clips leave the queue, pruned clips' received
// files go, the icon cache, the copy-to-queue reply, the page relay, the outcome listener.
void register_capture_follow_ups(CaptureHost& host, const CaptureFollowUps& follow_ups);

}  // namespace qm::app
