#include "sync_lan/node/session_rules.h"

#include <string>

#include <gtest/gtest.h>

#include "sync_lan/testing/network_fixture.h"

namespace qm::sync_lan {
namespace {

using sync_protocol::DeviceInfo;
using sync_protocol::DeviceKind;
using sync_protocol::WakeHandle;

TEST(AgreedVersion, TheSmallerProtocolWhenBothDevicesAcceptIt) {
  struct Case {
    std::uint16_t protocol, min_protocol;
    std::optional<std::uint16_t> expected;
  };
  const Case cases[] = {{12, 8, 10}, {10, 6, 10}, {7, 0, 7}, {6, 6, 6}, {5, 0, std::nullopt}, {12, 11, std::nullopt},
                        {65535, 65535, std::nullopt}, {0, 0, std::nullopt}};
  for (const auto& c : cases)
    EXPECT_EQ(agreed_version(c.protocol, c.min_protocol), c.expected) << c.protocol << "/" << c.min_protocol;
}

TEST(WakeHandleOf, OnlyAPhonesHandleOfTheWakeServicesFormIsKept) {
  const WakeHandle good{"wk_" + std::string(21, 'a') + "-", "rs_" + std::string(42, 'Z') + "_"};
  ASSERT_TRUE(is_wake_handle_form(good));
  const WakeHandle bad[] = {
      {"wk_" + std::string(21, 'a'), good.ring_secret},         // a 24-character id
      {"wk_" + std::string(23, 'a'), good.ring_secret},         // 26
      {"wk_" + std::string(21, 'a') + ".", good.ring_secret},   // a character outside the set
      {"wk_" + std::string(21, 'a') + "é", good.ring_secret},   // a non-ASCII one (two bytes)
      {"xx_" + std::string(22, 'a'), good.ring_secret},         // another prefix
      {good.id, "rs_" + std::string(42, 'Z')},                  // a short ring secret
      {good.id, "wk_" + std::string(43, 'Z')},                  // the id's prefix on the secret
  };
  for (const auto& handle : bad) EXPECT_FALSE(is_wake_handle_form(handle)) << handle.id << " " << handle.ring_secret;

  DeviceInfo phone{"p", "Phone", DeviceKind::Mobile, "Android", "e", {}, good};
  EXPECT_EQ(wake_handle_of(phone), good);
  phone.wake = bad[0];
  EXPECT_EQ(wake_handle_of(phone), std::nullopt);
  phone.wake.reset();
  EXPECT_EQ(wake_handle_of(phone), std::nullopt);
  const DeviceInfo computer{"c", "Desk", DeviceKind::Computer, "Linux", "e", {}, good};
  EXPECT_EQ(wake_handle_of(computer), std::nullopt);
}

class PathKindOf : public testing::NetworkFixture {};

TEST_F(PathKindOf, ADirectPathWinsOverARelayAndNoPathIsNoPath) {
  net.add_relay(testing::kRelay);
  auto desk = bind("192.168.1.10", 1, testing::kRelay);
  auto phone = bind("192.168.1.20", 2, testing::kRelay);
  auto both = connect(phone, desk);
  EXPECT_EQ(connection_path_kind(*both.dialer), PathKind::Direct);
  // The direct path goes: the relay carries the connection alone.
  net.set_conditions("192.168.1.20", "192.168.1.10", {.direct = false});
  rt.advance(1s);
  EXPECT_EQ(connection_path_kind(*both.dialer), PathKind::Relay);
  net.set_conditions("192.168.1.20", "192.168.1.10", {.partitioned = true});
  rt.advance(1s);
  EXPECT_EQ(connection_path_kind(*both.dialer), PathKind::NoPath);
}

}  // namespace
}  // namespace qm::sync_lan
