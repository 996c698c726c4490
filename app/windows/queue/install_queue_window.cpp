#include "app/windows/queue/install_queue_window.h"

#include "app/shell/state_store.h"

namespace qm::app {

std::shared_ptr<QueueWindowRecord> install_queue_window(StateStore& records) {
  records.manage<QueueWindowRecord>(std::make_shared<QueueWindowRecord>());
  return records.find<QueueWindowRecord>();
}

}  // namespace qm::app
