// Feeds any bytes to the pinned items' metadata reader, as a damaged or hostile metadata.json of
// the system's pinned clipboard store would reach it, and checks what must hold: nothing crashes,
// and what reads as JSON reads as a record or as nothing, for a collection and for an item alike.

#include <cstddef>
#include <cstdint>

#include "platform/pinned_clipboard/pinned_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto node = qm::platform::metadata_json(qm::ByteView(data, size));
  if (!node) return 0;
  (void)qm::platform::read_collection_metadata(*node);
  (void)qm::platform::read_item_metadata(*node);
  return 0;
}
