#include "platform/site_icons/resolve_icon_url.h"

#include <gtest/gtest.h>

#include "platform/site_icons/icon_links.h"

namespace qm::platform {
namespace {

TEST(ResolveIconUrl, AcceptsOnlyHttpsOnTheWebsitesOwnHosts) {
  const struct {
    std::string site, base, reference;
    std::optional<IconUrl> url;
  } cases[] = {
      {"example.com", "example.com", "/favicon.png", IconUrl{"example.com", "/favicon.png"}},
      {"example.com", "www.example.com", "  /a.ico?v=2#top ", IconUrl{"www.example.com", "/a.ico?v=2"}},
      {"example.com", "example.com", "HTTPS://CDN.Example.com/i.png", IconUrl{"cdn.example.com", "/i.png"}},
      {"example.com", "example.com", "https://example.com", IconUrl{"example.com", "/"}},
      {"www.example.com", "www.example.com", "https://example.com/i.png", IconUrl{"example.com", "/i.png"}},
      {"www.example.com", "www.example.com", "https://static.example.com/i.png",
       IconUrl{"static.example.com", "/i.png"}},
      {"example.com", "example.com", "https://example.com:443/i.png", IconUrl{"example.com", "/i.png"}},
      {"example.com", "example.com", "https://example.com:8443/i.png", std::nullopt},
      {"example.com", "example.com", "https://user@example.com/i.png", std::nullopt},
      {"example.com", "example.com", "http://example.com/i.png", std::nullopt},
      {"example.com", "example.com", "//example.com/i.png", std::nullopt},
      {"example.com", "example.com", "i.png", std::nullopt},
      {"example.com", "example.com", "javascript:alert(1)", std::nullopt},
      {"example.com", "example.com", "data:image/png;base64,AAAA", std::nullopt},
      {"example.com", "example.com", "https://evil.com/i.png", std::nullopt},
      {"example.com", "example.com", "https://notexample.com/i.png", std::nullopt},
      {"example.com", "example.com", "https://.example.com/i.png", std::nullopt},
      {"example.com", "example.com", "https://example.com.evil.com/i.png", std::nullopt},
      {"example.com", "example.com", "https://127.0.0.1/i.png", std::nullopt},
      {"example.com", "example.com", "/a b.png", std::nullopt},
      {"example.com", "example.com", "/a\tb.png", std::nullopt},
      {"example.com", "example.com", "/a\u00a0b.png", std::nullopt},
      {"example.com", "example.com", "/a\u0085b.png", std::nullopt},
      {"example.com", "example.com", "/a\x7f" "b.png", std::nullopt},
      {"example.com", "example.com", "/" + std::string(1'023, 'a'), IconUrl{"example.com", "/" + std::string(1'023, 'a')}},
      {"example.com", "example.com", "/" + std::string(1'024, 'a'), std::nullopt},
      {"example.com", "example.com", "/caf\u00e9.png", IconUrl{"example.com", "/caf\u00e9.png"}},
      // Below a public suffix every host is its own site: only the site's own host counts.
      {"www.co.uk", "www.co.uk", "https://www.co.uk/i.png", IconUrl{"www.co.uk", "/i.png"}},
      {"www.co.uk", "www.co.uk", "https://shop.co.uk/i.png", std::nullopt},
      {"www.co.uk", "www.co.uk", "https://co.uk/i.png", std::nullopt},
      {"co.uk", "co.uk", "https://shop.co.uk/i.png", std::nullopt},
      {"www.github.io", "www.github.io", "https://someone.github.io/i.png", std::nullopt},
      {"someone.github.io", "someone.github.io", "https://cdn.someone.github.io/i.png",
       IconUrl{"cdn.someone.github.io", "/i.png"}},
      {"shop.co.uk", "shop.co.uk", "https://img.shop.co.uk/i.png", IconUrl{"img.shop.co.uk", "/i.png"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolve_icon_url(c.site, c.base, c.reference), c.url) << c.site << " " << c.reference;
}

TEST(JoinRelativePath, ResolvesDotSegmentsWithinThePagesFolder) {
  const struct {
    std::string page, reference, path;
  } cases[] = {
      {"/dir/sub/index.html", "../a/./b.ico", "/dir/a/b.ico"},
      {"/dir/sub/index.html?x=/y/z", "i.png", "/dir/sub/i.png"},
      {"/dir/sub/#frag/x", "i.png", "/dir/sub/i.png"},
      {"/", "../../../i.png", "/i.png"},
      {"/a/b", ".", "/a/"},
      {"/a/b", "..", "/"},
      {"/a/b/c", "x/..", "/a/b/"},
      {"/a/", "i.png?v=../1", "/a/i.png?v=../1"},
      {"/a/", "./i.png", "/a/i.png"},
      {"/a/", "", "/a/"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_relative_path(c.page, c.reference), c.path) << c.page << " " << c.reference;
}

std::vector<IconCandidate> candidates(std::string_view page, std::string_view page_path = "/") {
  return find_icon_candidates(as_bytes(page), "example.com", "example.com", page_path);
}

TEST(FindIconCandidates, ReadsTheLinksOfTheHead) {
  const struct {
    std::string what;
    std::string page;
    std::vector<IconCandidate> found;
  } cases[] = {
      {"a shortcut icon", R"h(<head><link rel="shortcut icon" href="/i.ico"></head>)h", {{0, "example.com", "/i.ico"}}},
      {"icons before touch icons",
       R"h(<link rel=apple-touch-icon href=/t.png><LINK REL='ICON' HREF='/i.png'><link rel="apple-touch-icon-precomposed" href="/p.png">)h",
       {{0, "example.com", "/i.png"}, {1, "example.com", "/t.png"}, {1, "example.com", "/p.png"}}},
      {"other relations", R"h(<link rel="mask-icon" href="/m.png"><link rel="icon-precomposed" href="/x.png"><link href="/n.png"><link rel="stylesheet" href="/s.css">)h", {}},
      {"svg by type or name",
       R"h(<link rel=icon type="image/SVG+xml" href="/a.png"><link rel=icon href="/b.svg"><link rel=icon href="/c.SVG?v=1"><link rel=icon href="/d.png">)h",
       {{0, "example.com", "/d.png"}}},
      {"the first attribute counts", R"h(<link rel=icon href="/first.png" href="/second.png" rel=stylesheet>)h",
       {{0, "example.com", "/first.png"}}},
      {"entities, spaces, self-closing", R"h(<link rel="icon" href=" /i.png?a=1&amp;b=2 "/>)h",
       {{0, "example.com", "/i.png?a=1&b=2"}}},
      {"references that are refused",
       R"h(<link rel=icon href="javascript:alert(1)"><link rel=icon href="http://example.com/h.png"><link rel=icon href="https://evil.com/e.png"><link rel=icon href="data:image/png;base64,AA"><link rel=icon href=""><link rel=icon>)h",
       {{0, "example.com", "/"}}},
      {"protocol-relative", R"h(<link rel=icon href="//cdn.example.com/c.png">)h", {{0, "cdn.example.com", "/c.png"}}},
      {"the same icon twice, and no more than three",
       R"h(<link rel=icon href=/1.png><link rel=icon href="https://example.com/1.png"><link rel=icon href=/2.png><link rel=icon href=/3.png><link rel=icon href=/4.png>)h",
       {{0, "example.com", "/1.png"}, {0, "example.com", "/2.png"}, {0, "example.com", "/3.png"}}},
      {"links after the head", R"h(<head></head><link rel=icon href=/late.png>)h", {}},
      {"links in the body", R"h(<link rel=icon href=/early.png><body><link rel=icon href=/late.png>)h",
       {{0, "example.com", "/early.png"}}},
      {"a link without its end", R"h(<link rel=icon href=/a.png><link rel=icon href=/b.png)h", {{0, "example.com", "/a.png"}}},
      {"an unclosed quote", R"h(<link rel="icon href=/a.png>)h", {}},
      {"an unclosed quote in the href", R"h(<link rel=icon href="/a.png>)h", {{0, "example.com", "/a.png"}}},
      {"an equals sign where a name belongs", R"h(<link =rel icon href=/a.png>)h", {}},
      {"invalid UTF-8 and NULs", std::string("<link rel=icon href=\"/a\xff.png\"><link rel=icon href=\"/b") + '\0' +
                                     ".png\"><link rel=icon href=\"/c.png\">",
       {{0, "example.com", "/a\xef\xbf\xbd.png"}, {0, "example.com", "/c.png"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(candidates(c.page), c.found) << c.what;

  EXPECT_EQ(candidates(R"h(<link rel=icon href="../a/./b.ico">)h", "/dir/sub/index.html"),
            (std::vector<IconCandidate>{{0, "example.com", "/dir/a/b.ico"}}));
  std::string many;
  for (int i = 0; i < 10'000; ++i) many += "<link rel=icon href=/same.png>";
  EXPECT_EQ(candidates(many), (std::vector<IconCandidate>{{0, "example.com", "/same.png"}}));
}

}  // namespace
}  // namespace qm::platform
