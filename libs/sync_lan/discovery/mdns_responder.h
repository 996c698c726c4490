#pragma once

// The port of the multicast DNS responder and browser: a responder works on its own thread and
// is driven by requests, so every operation here only hands it one.

#include <cstdint>
#include <expected>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/channels_fwd.h"

namespace qm::sync_lan::discovery {

using TxtProperties = std::vector<std::pair<std::string, std::string>>;

// One service instance to announce.
struct ServiceRecord {
  std::string service_type;   // "_name._udp.local."
  std::string instance_name;  // one label, any bytes
  std::string host_name;      // "host.local."
  std::vector<std::string> addresses;  // IPv4 or IPv6 text; with `auto_addresses` the responder's own
  bool auto_addresses = false;
  std::uint16_t port = 0;
  TxtProperties properties;  // in order; "key=value", or "key" alone for an empty value
  bool operator==(const ServiceRecord&) const = default;

  // The instance label (escaped), a dot, and the service type.
  std::string full_name() const;
};

// A service as a browse resolved it.
struct ResolvedService {
  std::string full_name;
  std::string host_name;
  std::uint16_t port = 0;
  std::vector<std::string> addresses;  // every IPv4 address first, then IPv6, each in arrival order
  TxtProperties properties;
  bool operator==(const ResolvedService&) const = default;
};

struct MdnsEvent {
  enum class Kind { SearchStarted, ServiceFound, ServiceResolved, ServiceRemoved, SearchStopped };
  Kind kind = Kind::SearchStarted;
  std::string full_name;
  ResolvedService service;  // ServiceResolved only
  bool operator==(const MdnsEvent&) const = default;
};

// How many browse events wait for the browsing side before the responder holds them back.
inline constexpr std::size_t kBrowseEventCapacity = 64;

class MdnsResponder {
 public:
  virtual ~MdnsResponder() = default;

  // Announces `record` (replacing a record of the same full name); refused when the record
  // cannot be formed or the responder is shut down.
  virtual std::expected<void, std::string> register_service(ServiceRecord record) = 0;
  // Says goodbye for `full_name`; the future is made ready once the goodbye went out (or the
  // name was not registered).
  virtual std::expected<std::future<void>, std::string> unregister(std::string full_name) = 0;
  // Browses `service_type` until the receiver is dropped or the responder shuts down (the
  // receiver is behind a pointer so this header stays clear of the runtime's channels).
  virtual std::expected<std::unique_ptr<runtime::BoundedReceiver<MdnsEvent>>, std::string> browse(
      std::string service_type) = 0;
  // Says goodbye for every registration and stops the thread; later requests are refused.
  virtual std::expected<void, std::string> shutdown() = 0;
};

}  // namespace qm::sync_lan::discovery
