#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>

#include "base/bytes.h"
#include "core/crypto/sha256.h"

namespace qm {

// A package as it arrives, hashed with SHA-256 on a thread of its own beside the download, so the
// digest is ready almost as soon as the last byte. The thread reads only bytes already appended;
// before the buffer must grow (and move) it waits until the thread has caught up.
class PackageBuffer {
 public:
  PackageBuffer();
  ~PackageBuffer();
  PackageBuffer(const PackageBuffer&) = delete;
  PackageBuffer& operator=(const PackageBuffer&) = delete;

  void reserve(std::size_t bytes);
  void append(ByteView chunk);
  std::size_t size() const { return bytes_.size(); }
  // The digest of everything appended; ends the thread. Once only.
  Sha256Digest finish();
  // The bytes, after `finish`.
  Bytes take();

 private:
  void hash_while_open();
  void wait_until_hashed();

  Bytes bytes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::uint8_t* base_ = nullptr;  // where the appended bytes lie, under the lock
  std::size_t ready_ = 0;               // bytes appended, under the lock
  std::size_t hashed_ = 0;              // bytes the thread has hashed, under the lock
  bool closed_ = false;
  bool abandoned_ = false;
  Sha256 digest_;
  std::thread thread_;
};

}  // namespace qm
