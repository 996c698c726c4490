#include "app/configuration/page_permissions.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/configuration/external_links.h"

namespace qm::app {
namespace {

// The links the pages build from the configured addresses: the help site's pages and anchors,
// the feedback page with its query, the release notes at a version's anchor, the manual downloads.
std::vector<std::string> addresses_the_pages_open(const ExternalLinks& links) {
  std::vector<std::string> out;
  for (std::string_view base : {links.help_base.de, links.help_base.en}) {
    out.push_back(std::string(base));
    out.push_back(fmt::format("{}/clips#help-pin-clip", base));
    out.push_back(fmt::format("{}/feedback?v=0.2.3&os=Windows+11", base));
  }
  for (std::string_view base : {links.changelog_base.de, links.changelog_base.en})
    out.push_back(fmt::format("{}#v0-2-3", base));
  out.push_back(std::string(links.manual_download.stable));
  out.push_back(std::string(links.manual_download.beta));
  out.push_back(fmt::format("https://{}/", links.site_host));
  out.push_back(fmt::format("https://{}/quillmere-setup.exe", links.download_host));
  return out;
}

TEST(PagePermissions, HelpChangelogFeedbackAndManualDownloadLinksCanBeOpened) {
  const PagePermissions permissions = page_permissions(kExternalLinks);
  for (const auto& address : addresses_the_pages_open(kExternalLinks))
    EXPECT_TRUE(may_open_address(permissions, address)) << address;
}

TEST(PagePermissions, LinksOnHostsBeyondSiteAndDownloadHostAreCoveredToo) {
  ExternalLinks links = kExternalLinks;
  links.help_base = {"https://help.example.org/de", "https://help.example.org/en"};
  links.changelog_base = {"https://notes.example.org/de", "https://NOTES.example.org/en"};
  links.manual_download = {"https://files.example.org/stable/", "https://files.example.org/beta/"};
  const PagePermissions permissions = page_permissions(links);
  const std::vector<std::string> want = {"https://quillmere.app/*", "https://download.quillmere.app/*",
                                         "https://help.example.org/*", "https://notes.example.org/*",
                                         "https://files.example.org/*"};
  EXPECT_EQ(permissions.open_address_patterns, want);
  for (const auto& address : addresses_the_pages_open(links))
    EXPECT_TRUE(may_open_address(permissions, address)) << address;
}

TEST(PagePermissions, AddressesOutsideThePatternsAreNotOpened) {
  const PagePermissions permissions = page_permissions(kExternalLinks);
  const char* refused[] = {
      "http://quillmere.app/",                    // not https
      "mailto:help@quillmere.app",
      "tel:+4930123456",
      "https://quillmere.app.example.com/",       // a host that merely begins like ours
      "https://example.com/?https://quillmere.app/",
      "https://quillmere.app@example.com/",       // a user name before another host
      "https://quillmere.app:8443/",              // a port
      "https://quillmere.app\\@example.com/",     // a backslash some openers read as a slash
      "https://quillmere.app/ x",
      "https://quillmere.app/\n",
      "https:///quillmere.app/",
      "file:///etc/passwd",
      "",
  };
  for (const char* address : refused) EXPECT_FALSE(may_open_address(permissions, address)) << address;
  EXPECT_TRUE(may_open_address(permissions, "HTTPS://Quillmere.App/Help"));
  EXPECT_TRUE(may_open_address(permissions, "https://quillmere.app"));
}

TEST(PagePermissions, ShellCallsAreCheckedForWindowAndOperation) {
  const PagePermissions permissions = page_permissions(kExternalLinks);
  struct Case {
    const char* window;
    const char* command;
    std::optional<ShellOperation> want;
    const char* error;
  };
  const Case cases[] = {
      {"popup", "plugin:window|start_dragging", ShellOperation::WindowStartDragging, ""},
      {"settings", "plugin:event|listen", ShellOperation::EventListen, ""},
      {"queue", "plugin:opener|open_url", ShellOperation::OpenAddress, ""},
      {"notice", "plugin:app|version", ShellOperation::AppVersion, ""},
      {"settings", "plugin:webview|edit", ShellOperation::ViewEdit, ""},
      {"main", "plugin:app|version", std::nullopt, "the window `main` may not call `plugin:app|version`"},
      {"popup", "plugin:tray|new", std::nullopt, "`plugin:tray|new` is not allowed for the pages"},
      {"popup", "plugin:window|create", std::nullopt, "`plugin:window|create` is not allowed for the pages"},
  };
  for (const auto& c : cases) {
    auto got = check_shell_call(permissions, c.window, c.command);
    if (c.want) {
      ASSERT_TRUE(got) << c.command << ": " << got.error();
      EXPECT_EQ(*got, *c.want) << c.command;
    } else {
      ASSERT_FALSE(got) << c.command;
      EXPECT_EQ(got.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace qm::app
