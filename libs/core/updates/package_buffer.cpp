#include "core/updates/package_buffer.h"

#include "base/thread_name.h"

namespace qm {

PackageBuffer::PackageBuffer() : thread_([this] { hash_while_open(); }) {}

PackageBuffer::~PackageBuffer() {
  if (!thread_.joinable()) return;
  {
    // A package given up (refused, cut short) is not hashed to its end.
    std::lock_guard lock(mutex_);
    closed_ = true;
    abandoned_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void PackageBuffer::hash_while_open() {
  set_current_thread_name("quillmere-update-hash");
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return closed_ || ready_ > hashed_; });
    if (abandoned_ || ready_ == hashed_) return;  // given up, or closed with everything hashed
    const ByteView part(base_ + hashed_, ready_ - hashed_);
    lock.unlock();
    digest_.update(part);
    lock.lock();
    hashed_ += part.size();
    changed_.notify_all();
  }
}

void PackageBuffer::wait_until_hashed() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return hashed_ == ready_; });
}

void PackageBuffer::reserve(std::size_t bytes) {
  if (bytes <= bytes_.capacity()) return;
  wait_until_hashed();
  bytes_.reserve(bytes);
  std::lock_guard lock(mutex_);
  base_ = bytes_.data();
}

void PackageBuffer::append(ByteView chunk) {
  if (chunk.empty()) return;
  // Growing moves the bytes: the thread must not be reading them then.
  if (bytes_.size() + chunk.size() > bytes_.capacity()) wait_until_hashed();
  bytes_.insert(bytes_.end(), chunk.begin(), chunk.end());
  {
    std::lock_guard lock(mutex_);
    base_ = bytes_.data();
    ready_ = bytes_.size();
  }
  changed_.notify_all();
}

Sha256Digest PackageBuffer::finish() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
  thread_.join();
  return digest_.finish();
}

Bytes PackageBuffer::take() { return std::move(bytes_); }

}  // namespace qm
