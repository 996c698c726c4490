#include "core/updates/https_url.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(SplitHttpsUrl, TakesOnlyHttpsOnTheDefaultPort) {
  const struct {
    const char* url;
    const char* host;  // null: refused
    const char* path;
  } rows[] = {
      {"https://updates.example/beta/latest.json", "updates.example", "/beta/latest.json"},
      {"HTTPS://Updates.Example:443/a?b=c#frag", "updates.example", "/a?b=c"},
      {"https://updates.example", "updates.example", "/"},
      {"https://updates.example?x", "updates.example", "/?x"},
      {"http://updates.example/a", nullptr, nullptr},
      {"ftp://updates.example/a", nullptr, nullptr},
      {"https://updates.example:8443/a", nullptr, nullptr},
      {"https://user@updates.example/a", nullptr, nullptr},
      {"https:///a", nullptr, nullptr},
      {"https://updates.example/a b", nullptr, nullptr},
      {"https://[::1]/a", nullptr, nullptr},
      {"//updates.example/a", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& row : rows) {
    const auto split = split_https_url(row.url);
    if (row.host == nullptr) {
      ASSERT_FALSE(split) << row.url;
      EXPECT_EQ(split.error(), std::string("the URL \"") + row.url + "\" is not an HTTPS URL");
      continue;
    }
    ASSERT_TRUE(split) << row.url << ": " << split.error();
    EXPECT_EQ(*split, (HttpsTarget{row.host, row.path})) << row.url;
  }
}

}  // namespace
}  // namespace qm
