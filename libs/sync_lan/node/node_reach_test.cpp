#include "sync_lan/node/node_reach.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm::sync_lan {
namespace {

TEST(IsLocalAddress, PrivateLoopbackAndLinkLocalRangesAreLocalAndTheirNeighboursNot) {
  for (const char* ip : {"10.0.0.1", "172.16.0.1", "172.31.255.255", "192.168.1.20", "127.0.0.1", "169.254.0.1",
                         "::ffff:192.168.1.5", "fd15:70a:510c::1", "fd00::1", "fc00::1", "fe80::1", "febf::1", "::1"})
    EXPECT_TRUE(is_local_address(ip)) << ip;
  for (const char* ip : {"172.15.0.1", "172.32.0.1", "169.253.0.1", "100.64.0.1", "203.0.113.5", "192.169.0.1",
                         "::192.168.1.5", "::ffff:203.0.113.5", "fd15:70a:510b::1", "fec0::1", "::", "2001:db8::1",
                         "fe80::1%eth0", "192.168.1", "", "not an address"})
    EXPECT_FALSE(is_local_address(ip)) << ip;
}

TEST(RelayFromSetting, NoneKeepsToTheLocalNetworkAndOnlyAnHttpsUrlIsARelay) {
  using Choice = std::expected<RelayChoice, NodeError>;
  EXPECT_EQ(relay_from_setting(std::nullopt), Choice(RelayChoice{}));
  EXPECT_EQ(relay_from_setting("HTTPS://R.example"), Choice(RelayChoice{"https://r.example/"}));
  EXPECT_EQ(relay_from_setting("https://r.example:8443/relay"), Choice(RelayChoice{"https://r.example:8443/relay"}));
  for (const char* text : {"http://r.example", "wss://r.example", "r.example", "https://", "https://r.example:65536/",
                           "https://[fe80::1%25eth0]/", ""}) {
    auto refused = relay_from_setting(std::string(text));
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error().text(), std::string("the network endpoint failed: not an https relay: ") + text);
  }
}

TEST(DeviceDialAddress, LocalOnlyDialsTheLocalAddressesAloneAndOtherwiseTheRelayAndEveryAddress) {
  const EndpointId id{{7}};
  const SocketAddress pub{"203.0.113.5", 4000};
  const SocketAddress lan{"192.168.1.7", 4000};
  const std::optional<std::string> node_relay = "https://relay.example/";
  const std::optional<std::string> device_relay = "https://other.example/";

  auto local = device_dial_address(id, node_relay, true, device_relay, {pub, lan, lan}, is_local_address);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->direct, std::vector<SocketAddress>{lan});
  EXPECT_EQ(local->relay_url, std::nullopt);
  // No node relay is local-only whatever the device's relay.
  auto no_relay = device_dial_address(id, std::nullopt, false, device_relay, {lan}, is_local_address);
  ASSERT_TRUE(no_relay);
  EXPECT_EQ(no_relay->relay_url, std::nullopt);
  EXPECT_EQ(device_dial_address(id, std::nullopt, false, device_relay, {pub}, is_local_address),
            std::unexpected(NodeError::of(NodeError::Kind::LanOnly)));

  auto relayed = device_dial_address(id, node_relay, false, std::nullopt, {pub, lan}, is_local_address);
  ASSERT_TRUE(relayed);
  EXPECT_EQ(relayed->relay_url, node_relay);
  EXPECT_EQ(relayed->direct, (std::vector<SocketAddress>{pub, lan}));
  EXPECT_EQ(device_dial_address(id, node_relay, false, device_relay, {}, is_local_address)->relay_url, device_relay);
}

TEST(PercentEncode, OnlyUnreservedBytesStayAndEveryOtherByteIsEscapedInUppercase) {
  EXPECT_EQ(percent_encode(as_bytes(" /é\n:")), "%20%2F%C3%A9%0A%3A");
  EXPECT_EQ(percent_encode(as_bytes("AZaz09-._~")), "AZaz09-._~");
  // A character of each plane beyond the first: four bytes, four escapes each.
  EXPECT_EQ(percent_encode(as_bytes("\U0001F600\U00020000\U000E0001\U0010FFFF")),
            "%F0%9F%98%80%F0%A0%80%80%F3%A0%80%81%F4%8F%BF%BF");
  const Bytes every_byte = [] {
    Bytes all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
    return all;
  }();
  EXPECT_EQ(percent_encode(every_byte).size(), 66u + 190u * 3u);
}

TEST(PairingLink, FourKeysWithoutAnAddressAndHostAndPortLastWithOne) {
  EXPECT_EQ(pairing_link("dev 1", "ab12", std::nullopt, "https://relay.example/", "abcdefghijklmnopqrstuvwxyz", {}),
            "quillmere://pair?d=dev%201&i=ab12&r=https%3A%2F%2Frelay.example%2F&s=abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(pairing_link("d", "i", "https://own.example/", "https://relay.example/", "s", LinkAddress{"fe80::1", 5000}),
            "quillmere://pair?d=d&i=i&r=https%3A%2F%2Fown.example%2F&s=s&h=fe80%3A%3A1&p=5000");
}

}  // namespace
}  // namespace qm::sync_lan
