#pragma once

// The DNS message subset multicast service discovery uses: questions and PTR, SRV, TXT, A and
// AAAA records, read strictly (every packet comes from anyone on the network) and written with
// name compression. Names are dotted text ending in "."; a dot or backslash inside a label is
// escaped as "\." and "\\", so the text form of a name is never ambiguous.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::sync_lan::discovery {

namespace dns_type {
inline constexpr std::uint16_t kA = 1;
inline constexpr std::uint16_t kPtr = 12;
inline constexpr std::uint16_t kTxt = 16;
inline constexpr std::uint16_t kAaaa = 28;
inline constexpr std::uint16_t kSrv = 33;
inline constexpr std::uint16_t kAny = 255;
}  // namespace dns_type

// The largest message either side handles: the multicast DNS ceiling (a jumbo Ethernet frame).
inline constexpr std::size_t kMaxDnsMessage = 9000;

struct DnsQuestion {
  std::string name;
  std::uint16_t type = 0;
  bool unicast_response = false;  // the top bit of the class
  bool operator==(const DnsQuestion&) const = default;
};

struct DnsRecord {
  std::string name;
  std::uint16_t type = 0;
  bool cache_flush = false;  // the top bit of the class
  std::uint32_t ttl = 0;
  // By type: PTR and SRV target; SRV priority, weight, port; TXT strings; A (first 4) and AAAA.
  std::string target;
  std::uint16_t priority = 0;
  std::uint16_t weight = 0;
  std::uint16_t port = 0;
  std::vector<std::string> txt;
  std::array<std::uint8_t, 16> address{};
  bool operator==(const DnsRecord&) const = default;
};

struct DnsMessage {
  std::uint16_t id = 0;
  bool response = false;
  std::vector<DnsQuestion> questions;
  std::vector<DnsRecord> answers;
  std::vector<DnsRecord> authorities;
  std::vector<DnsRecord> additionals;
  bool operator==(const DnsMessage&) const = default;
};

// Reads one message. Records of other types or classes are skipped (their length checked);
// anything out of bounds, a compression pointer that does not point back, a label over 63 bytes,
// a name over 255, or counts the bytes cannot hold is an error with a short reason.
std::expected<DnsMessage, std::string> read_dns_message(std::span<const std::uint8_t> bytes);

// Writes a message; names must be valid (see `valid_dns_name`).
std::vector<std::uint8_t> write_dns_message(const DnsMessage& message);

// Whether `name` is dotted text of labels of 1 to 63 bytes, 255 bytes at most on the wire.
bool valid_dns_name(std::string_view name);

// Names compare without regard to ASCII case.
bool same_dns_name(std::string_view a, std::string_view b);

// One label escaped for the dotted form, and the first label of a name unescaped.
std::string escape_dns_label(std::string_view label);

}  // namespace qm::sync_lan::discovery
