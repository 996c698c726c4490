#include "sync_protocol/noise/device_hello.h"

#include <gtest/gtest.h>

namespace qm::sync_protocol {
namespace {

DeviceInfo computer() { return {"dev-1", "Desk", DeviceKind::Computer, "Linux", "ep1", std::nullopt, std::nullopt}; }

TEST(DeviceInfoJson, WritesTheRequiredKeysInOrderAndTheOptionalOnesOnlyWhenPresent) {
  EXPECT_EQ(*encode_device_info(computer()),
            R"({"id":"dev-1","name":"Desk","kind":"computer","os":"Linux","endpointId":"ep1"})");
  DeviceInfo phone{"p", "Phone \"1\"", DeviceKind::Mobile, "Android", "ep2", "https://relay.example/",
                   WakeHandle{"w", "secret"}};
  const std::string json = *encode_device_info(phone);
  EXPECT_EQ(json, R"({"id":"p","name":"Phone \"1\"","kind":"mobile","os":"Android","endpointId":"ep2",)"
                  R"("relayUrl":"https://relay.example/","wake":{"id":"w","ringSecret":"secret"}})");
  EXPECT_EQ(*decode_device_info(json), phone);
  DeviceInfo bad = computer();
  bad.name = "\xff";
  EXPECT_FALSE(encode_device_info(bad));
}

TEST(DeviceInfoJson, ReadsWhatTheRulesAllowAndRefusesTheRest) {
  const std::string base = R"("id":"dev-1","name":"Desk","kind":"computer","os":"Linux","endpointId":"ep1")";
  struct Row {
    std::string json;
    bool readable;
  };
  const Row rows[] = {
      {"{" + base + "}", true},
      {"{" + base + R"(,"relayUrl":null})", true},
      {"{" + base + R"(,"relayUrl":null,"wake":null})", true},
      {"{" + base + R"(,"future":[1,{"x":2}]})", true},
      {"{" + base + "} \n\t", true},
      {"{" + base + "}x", false},
      {"{" + base + R"(,"id":"again"})", false},
      {R"({"id":"dev-1","name":"Desk","kind":"tablet","os":"Linux","endpointId":"ep1"})", false},
      {R"({"id":"dev-1","name":"Desk","kind":"computer","os":"Linux"})", false},
      {R"({"id":1,"name":"Desk","kind":"computer","os":"Linux","endpointId":"ep1"})", false},
      {"{" + base + R"(,"relayUrl":5})", false},
      {"{" + base + R"(,"wake":{"id":"w"}})", false},
      {R"(["dev-1","Desk","computer","Linux","ep1"])", false},
      {"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.json);
    auto info = decode_device_info(row.json);
    EXPECT_EQ(info.has_value(), row.readable);
    if (info) {
      EXPECT_EQ(*info, computer());
    }
  }
}

TEST(HelloJson, VersionsAreUnsignedSixteenBitAndEveryFieldIsRequired) {
  const std::string device = R"({"id":"dev-1","name":"Desk","kind":"computer","os":"Linux","endpointId":"ep1"})";
  Hello hello{10, 6, computer()};
  const std::string json = *encode_hello(hello);
  EXPECT_EQ(json, R"({"protocol":10,"minProtocol":6,"device":)" + device + "}");
  EXPECT_EQ(*decode_hello(json), hello);
  struct Row {
    std::string json;
    bool readable;
  };
  const Row rows[] = {
      {R"({"protocol":65535,"minProtocol":0,"device":)" + device + R"(,"extra":true})", true},
      {R"({"protocol":10,"device":)" + device + "}", false},
      {R"({"protocol":70000,"minProtocol":6,"device":)" + device + "}", false},
      {R"({"protocol":-1,"minProtocol":6,"device":)" + device + "}", false},
      {R"({"protocol":10.5,"minProtocol":6,"device":)" + device + "}", false},
      {R"({"protocol":"10","minProtocol":6,"device":)" + device + "}", false},
      {R"({"protocol":10,"minProtocol":6,"protocol":9,"device":)" + device + "}", false},
      {R"({"protocol":10,"minProtocol":6,"device":null})", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.json);
    EXPECT_EQ(decode_hello(row.json).has_value(), row.readable);
  }
}

}  // namespace
}  // namespace qm::sync_protocol
