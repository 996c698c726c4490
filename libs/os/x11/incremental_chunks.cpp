#include "os/x11/incremental_chunks.h"

namespace qm::os {

IncrementalChunks::Step IncrementalChunks::add(ByteView chunk, bool cut) {
  if (cut || chunk.size() > room()) return Step::TooLarge;
  if (chunk.empty()) return Step::Done;
  bytes_.insert(bytes_.end(), chunk.begin(), chunk.end());
  return Step::More;
}

}  // namespace qm::os
