#include "os/simulated/simulated_memory.h"

#include <algorithm>

#include <openssl/crypto.h>

namespace qm::os {

SimulatedMemory::~SimulatedMemory() {
  for (auto& [handle, block] : live_) OPENSSL_cleanse(block.data.get(), block.size);
}

SystemBuffer SimulatedMemory::allocate(Allocator allocator, std::size_t size) {
  if (size == 0) return {};
  std::lock_guard lock(mutex_);
  std::uint64_t handle = next_;
  next_ += 0x10;
  auto data = std::make_unique<std::uint8_t[]>(size);  // value-initialised: zeros
  std::span<std::uint8_t> bytes(data.get(), size);
  live_.emplace(handle, Block{allocator, std::move(data), size});
  return {handle, bytes};
}

void SimulatedMemory::release(SystemBuffer buffer, Allocator call) {
  std::lock_guard lock(mutex_);
  auto it = live_.find(buffer.handle);
  if (it == live_.end()) {
    ++bad_releases_;
    return;
  }
  Block& block = it->second;
  const bool wiped = std::all_of(block.data.get(), block.data.get() + block.size, [](std::uint8_t b) { return b == 0; });
  released_.push_back({block.allocator, block.size, wiped, block.allocator == call});
  OPENSSL_cleanse(block.data.get(), block.size);
  live_.erase(it);
}

void SimulatedMemory::discard(SystemBuffer buffer) {
  std::lock_guard lock(mutex_);
  auto it = live_.find(buffer.handle);
  if (it == live_.end()) return;
  OPENSSL_cleanse(it->second.data.get(), it->second.size);
  live_.erase(it);
}

std::vector<ReleasedBuffer> SimulatedMemory::released() const {
  std::lock_guard lock(mutex_);
  return released_;
}

std::size_t SimulatedMemory::live_buffers() const {
  std::lock_guard lock(mutex_);
  return live_.size();
}

std::size_t SimulatedMemory::bad_releases() const {
  std::lock_guard lock(mutex_);
  return bad_releases_;
}

}  // namespace qm::os
