#pragma once

// Where a responder's packets go: the multicast sockets of the allowed interfaces, or, in
// tests, an in-memory network. Every packet goes to the whole group, the sender included, as
// multicast with loopback does.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qm::sync_lan::discovery {

struct MdnsPacket {
  std::vector<std::uint8_t> bytes;
  std::string from;  // the sender's address
};

class MdnsLink {
 public:
  virtual ~MdnsLink() = default;
  virtual void send(std::span<const std::uint8_t> packet) = 0;
  // The next packet, waiting at most `wait`; none on time-out or after `wake`.
  virtual std::optional<MdnsPacket> receive(std::chrono::milliseconds wait) = 0;
  // Ends a `receive` that waits now, or the next one.
  virtual void wake() = 0;
  // The addresses this side announces for records with automatic addresses.
  virtual std::vector<std::string> local_addresses() const = 0;
};

class MemoryLan;

// One host on a `MemoryLan`.
class MemoryLanLink final : public MdnsLink {
 public:
  MemoryLanLink(std::shared_ptr<MemoryLan> lan, std::vector<std::string> addresses);
  ~MemoryLanLink() override;
  void send(std::span<const std::uint8_t> packet) override;
  std::optional<MdnsPacket> receive(std::chrono::milliseconds wait) override;
  void wake() override;
  std::vector<std::string> local_addresses() const override { return addresses_; }

  void deliver(MdnsPacket packet);

 private:
  std::shared_ptr<MemoryLan> lan_;
  std::vector<std::string> addresses_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<MdnsPacket> inbox_;
  bool woken_ = false;
};

// A network of in-memory links: every packet sent reaches every link, the sender's too. A test
// may also inject packets of its own.
class MemoryLan : public std::enable_shared_from_this<MemoryLan> {
 public:
  std::unique_ptr<MemoryLanLink> join(std::vector<std::string> addresses);
  void broadcast(std::span<const std::uint8_t> packet, const std::string& from);
  // Every packet sent so far, for tests that look at what went out.
  std::vector<MdnsPacket> sent() const;

 private:
  friend class MemoryLanLink;
  void leave(MemoryLanLink* link);
  mutable std::mutex mutex_;
  std::vector<MemoryLanLink*> links_;
  std::vector<MdnsPacket> sent_;
};

}  // namespace qm::sync_lan::discovery
