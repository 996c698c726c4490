#include "app/transfer/install_transfer.h"

#include <memory>

#include "app/shell/state_store.h"
#include "app/transfer/transfer_record.h"

namespace qm::app {

void install_transfer(StateStore& records, const std::filesystem::path& data_dir) {
  auto record = std::make_shared<TransferRecord>();
  record->data_dir = data_dir;
  records.manage<TransferRecord>(std::move(record));
}

}  // namespace qm::app
