#pragma once

// Our own responder and browser of the DNS-SD subset sync needs (PTR, SRV, TXT, A, AAAA):
// announcing (twice, a second apart), goodbyes, answering queries with known-answer
// suppression, and browsing with a cache bounded in size and kept by each record's TTL. It runs
// on a thread of its own over one `MdnsLink`. It does not probe for name conflicts: instance and
// host names are device ids, which no other device takes.

#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>

#include "sync_lan/discovery/mdns_link.h"
#include "sync_lan/discovery/mdns_responder.h"

namespace qm::sync_lan::discovery {

// The most records the cache keeps; a flood of announcements pushes out the oldest.
inline constexpr std::size_t kMaxCachedRecords = 2048;
// TTLs of what this responder announces.
inline constexpr std::uint32_t kHostTtl = 120;    // SRV and addresses
inline constexpr std::uint32_t kOtherTtl = 4500;  // PTR and TXT

class DnsSdResponder final : public MdnsResponder {
 public:
  explicit DnsSdResponder(std::unique_ptr<MdnsLink> link);
  ~DnsSdResponder() override;
  DnsSdResponder(const DnsSdResponder&) = delete;
  DnsSdResponder& operator=(const DnsSdResponder&) = delete;

  std::expected<void, std::string> register_service(ServiceRecord record) override;
  std::expected<std::future<void>, std::string> unregister(std::string full_name) override;
  std::expected<std::unique_ptr<runtime::BoundedReceiver<MdnsEvent>>, std::string> browse(
      std::string service_type) override;
  std::expected<void, std::string> shutdown() override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
};

// Why `record` cannot be announced, or nothing when it can.
std::expected<void, std::string> check_service_record(const ServiceRecord& record);

}  // namespace qm::sync_lan::discovery
