#pragma once

// The chunks of an incremental selection transfer, joined in order as the owner sends them: the
// owner's bytes, so nothing it sends may take the whole past its bound.

#include <cstddef>

#include "base/bytes.h"

namespace qm::os {

class IncrementalChunks {
 public:
  enum class Step { More, Done, TooLarge };

  explicit IncrementalChunks(std::size_t bound) : bound_(bound) {}

  // The most the next chunk may hold.
  std::size_t room() const { return bound_ - bytes_.size(); }
  // A chunk read with at most `room()` bytes asked for; `cut` when the owner's property held more
  // than that. An empty chunk ends the transfer.
  Step add(ByteView chunk, bool cut);
  const Bytes& bytes() const { return bytes_; }
  Bytes take() { return std::move(bytes_); }

 private:
  std::size_t bound_;
  Bytes bytes_;
};

}  // namespace qm::os
