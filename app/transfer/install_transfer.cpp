#include "app/transfer/install_transfer.h"

#include <memory>

#include "app/shell/state_store.h"
#include "app/transfer/transfer_record.h"

namespace qm::app {

void install_transfer(StateStore& records) { records.manage<TransferRecord>(std::make_shared<TransferRecord>()); }

}  // namespace qm::app
