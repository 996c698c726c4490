#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "os/system_buffer.h"

namespace qm::os {

// Which allocator a block came from, and so which call must release it.
enum class Allocator { kLocal, kCoTaskMem };

// What the system saw of a block when the program gave it back.
struct ReleasedBuffer {
  Allocator allocator = Allocator::kLocal;
  std::size_t size = 0;
  // Every byte was zero: the program wiped what it held before releasing it.
  bool wiped = false;
  // Released with the call that matches its allocator.
  bool matching_call = true;
};

// The blocks the simulated system hands out, kept for the facilities whose calls return them
// (data protection's LocalFree, the credential dialog's CoTaskMemFree). Releasing a block
// records whether the program had wiped it, then the system wipes and frees it itself, so no
// secret outlives the release either way. A release of a block that is not (or no longer) live
// is counted as a bad release.
class SimulatedMemory {
 public:
  SimulatedMemory() = default;
  // Blocks the program never gave back are wiped too.
  ~SimulatedMemory();
  SimulatedMemory(const SimulatedMemory&) = delete;
  SimulatedMemory& operator=(const SimulatedMemory&) = delete;

  // For the facilities: a new zero-filled block; no block (handle 0) for size 0.
  SystemBuffer allocate(Allocator allocator, std::size_t size);
  // For the facilities: takes back a block they allocated but did not hand out (their call
  // failed half-way), wiped and unrecorded.
  void discard(SystemBuffer buffer);
  // For the facilities: the program gives a block back with the release call of `call`.
  void release(SystemBuffer buffer, Allocator call);

  std::vector<ReleasedBuffer> released() const;
  std::size_t live_buffers() const;
  std::size_t bad_releases() const;

 private:
  struct Block {
    Allocator allocator;
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size;
  };

  mutable std::mutex mutex_;
  std::map<std::uint64_t, Block> live_;
  std::vector<ReleasedBuffer> released_;
  std::size_t bad_releases_ = 0;
  std::uint64_t next_ = 0x7f0000;
};

}  // namespace qm::os
