#include "sync_lan/discovery/mdns_link.h"

#include <algorithm>

namespace qm::sync_lan::discovery {

MemoryLanLink::MemoryLanLink(std::shared_ptr<MemoryLan> lan, std::vector<std::string> addresses)
    : lan_(std::move(lan)), addresses_(std::move(addresses)) {}

MemoryLanLink::~MemoryLanLink() { lan_->leave(this); }

void MemoryLanLink::send(std::span<const std::uint8_t> packet) {
  lan_->broadcast(packet, addresses_.empty() ? std::string() : addresses_.front());
}

std::optional<MdnsPacket> MemoryLanLink::receive(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, wait, [&] { return woken_ || !inbox_.empty(); });
  woken_ = false;
  if (inbox_.empty()) return std::nullopt;
  MdnsPacket p = std::move(inbox_.front());
  inbox_.pop_front();
  return p;
}

void MemoryLanLink::wake() {
  std::lock_guard lock(mutex_);
  woken_ = true;
  ready_.notify_all();
}

void MemoryLanLink::deliver(MdnsPacket packet) {
  std::lock_guard lock(mutex_);
  inbox_.push_back(std::move(packet));
  ready_.notify_all();
}

std::unique_ptr<MemoryLanLink> MemoryLan::join(std::vector<std::string> addresses) {
  auto link = std::make_unique<MemoryLanLink>(shared_from_this(), std::move(addresses));
  std::lock_guard lock(mutex_);
  links_.push_back(link.get());
  return link;
}

void MemoryLan::broadcast(std::span<const std::uint8_t> packet, const std::string& from) {
  MdnsPacket p{{packet.begin(), packet.end()}, from};
  std::lock_guard lock(mutex_);
  sent_.push_back(p);
  for (auto* link : links_) link->deliver(p);
}

std::vector<MdnsPacket> MemoryLan::sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

void MemoryLan::leave(MemoryLanLink* link) {
  std::lock_guard lock(mutex_);
  std::erase(links_, link);
}

}  // namespace qm::sync_lan::discovery
