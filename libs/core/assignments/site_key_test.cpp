#include <gtest/gtest.h>

#include "core/assignments/site_key.h"

namespace qm {
namespace {

using Opt = std::optional<std::string>;

TEST(SiteKey, NormalizeTable) {
  struct Case {
    std::string input;
    Opt key;
  };
  const Case cases[] = {
      {"Example.COM", "example.com"},
      {"  example.com\t", "example.com"},
      {"https://www.example.com/path?q=1#frag", "example.com"},
      {"http://user:pw@Mail.example.org:8080/inbox", "mail.example.org"},
      {"example.com:8443", "example.com"},
      {"example.com.", "example.com"},
      {"www.www.example.com", "example.com"},
      {"www.", "www"},
      {"exa mple.com", std::nullopt},
      {"b\xC3\xBC"
       "cher.de",
       std::nullopt},
      {"xn--bcher-kva.de", "xn--bcher-kva.de"},
      {"ftp://example.com", std::nullopt},
      {"chrome://settings", std::nullopt},
      {"https://", std::nullopt},
      {"https://[2001:db8::1]:443/x", "2001:db8::1"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {std::string(200, 'a'), std::string(200, 'a')},
      {std::string(201, 'a'), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_site_key(c.input), c.key) << c.input;
}

TEST(SiteKey, HostOfUrlNeedsAScheme) {
  struct Case {
    std::string input;
    Opt host;
  };
  const Case cases[] = {
      {"example.com", std::nullopt},
      {"HTTPS://WWW.Example.com", "example.com"},
      {"https://www.", "www"},
      {"https://www./", "www"},
      {"https://.../", std::nullopt},
      {"https://www.www.example.com", "www.example.com"},
      {" https://example.com", std::nullopt},
      {"https://a@b@c.example/", "c.example"},
      {"https://[::1", "::1"},
      {"https://ex_ample.com", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(host_of_url(c.input), c.host) << c.input;
}

}  // namespace
}  // namespace qm
