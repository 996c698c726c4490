#include "sync_lan/node/relay_url.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm::sync_lan {
namespace {

TEST(NormalizeHttpsUrl, AnHttpsUrlHasOneSpellingAndEverythingElseNone) {
  struct Case {
    std::string text;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"https://relay.example.net", "https://relay.example.net/"},
      {"HTTPS://R.example", "https://r.example/"},
      {"  https://r.example/a\t/b \n", "https://r.example/a/b"},
      {"https://r.example:443/x/../y", "https://r.example/y"},
      {"https://r.example:8443", "https://r.example:8443/"},
      {"https://r.example:0/", "https://r.example:0/"},
      {"https://user:secret@r.example/", "https://user:secret@r.example/"},
      {"https://r.example/p?q=1#f", "https://r.example/p?q=1#f"},
      {"https://Bücher.DE/", "https://xn--bcher-kva.de/"},
      {"https://XN--Bcher-KVA.de/", "https://xn--bcher-kva.de/"},
      {"https://xn--zz.example/", std::nullopt},
      {"https://r.xn--a.example/", std::nullopt},
      {"https://a\u200Db.example/", std::nullopt},
      {"https://[::1]:443/", "https://[::1]/"},
      {"https://[fe80::1%25eth0]/", std::nullopt},
      {"https://r.example:65536/", std::nullopt},
      {"http://r.example", std::nullopt},
      {"wss://r.example", std::nullopt},
      {"https://", std::nullopt},
      {"https://a b/", std::nullopt},
      {"relay.example.net", std::nullopt},
      {"", std::nullopt},
      {"https://" + std::string(10000, 'a') + ".example/", "https://" + std::string(10000, 'a') + ".example/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    EXPECT_EQ(normalize_https_url(c.text), c.expected);
  }
}

TEST(AllowedRelayUrl, OnlyTheDefaultOrAConfiguredRelayIsAcceptedInItsNormalForm) {
  const std::vector<std::string> configured = {"HTTPS://Second.Example:8443"};
  EXPECT_EQ(allowed_relay_url("https://RELAY.example.net:443", "https://relay.example.net", configured),
            "https://relay.example.net/");
  EXPECT_EQ(allowed_relay_url("https://second.example:8443/", "https://relay.example.net", configured),
            "https://second.example:8443/");
  EXPECT_EQ(allowed_relay_url("https://second.example/", "https://relay.example.net", configured), std::nullopt);
  EXPECT_EQ(allowed_relay_url("http://relay.example.net/", "https://relay.example.net", configured), std::nullopt);
  EXPECT_EQ(allowed_relay_url("not a url", "https://relay.example.net", configured), std::nullopt);
  // A default that is no https URL accepts nothing.
  EXPECT_EQ(allowed_relay_url("http://relay.example.net/", "http://relay.example.net/", {}), std::nullopt);
}

}  // namespace
}  // namespace qm::sync_lan
