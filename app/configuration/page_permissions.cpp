#include "app/configuration/page_permissions.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/configuration/window_definition.h"
#include "base/quoted_text.h"

namespace qm::app {

const std::vector<ShellOperationName> kShellOperationNames = {
    {"plugin:app|version", ShellOperation::AppVersion},
    {"plugin:event|listen", ShellOperation::EventListen},
    {"plugin:event|unlisten", ShellOperation::EventUnlisten},
    {"plugin:opener|open_url", ShellOperation::OpenAddress},
    {"plugin:window|close", ShellOperation::WindowClose},
    {"plugin:window|hide", ShellOperation::WindowHide},
    {"plugin:window|show", ShellOperation::WindowShow},
    {"plugin:window|inner_size", ShellOperation::WindowInnerSize},
    {"plugin:window|outer_size", ShellOperation::WindowOuterSize},
    {"plugin:window|is_maximized", ShellOperation::WindowIsMaximized},
    {"plugin:window|is_visible", ShellOperation::WindowIsVisible},
    {"plugin:window|maximize", ShellOperation::WindowMaximize},
    {"plugin:window|unmaximize", ShellOperation::WindowUnmaximize},
    {"plugin:window|toggle_maximize", ShellOperation::WindowToggleMaximize},
    {"plugin:window|minimize", ShellOperation::WindowMinimize},
    {"plugin:window|set_focus", ShellOperation::WindowSetFocus},
    {"plugin:window|set_position", ShellOperation::WindowSetPosition},
    {"plugin:window|set_size", ShellOperation::WindowSetSize},
    {"plugin:window|start_dragging", ShellOperation::WindowStartDragging},
    {"plugin:window|theme", ShellOperation::WindowTheme},
    {"plugin:webview|edit", ShellOperation::ViewEdit},
};

std::optional<ShellOperation> find_shell_operation(std::string_view command) {
  for (const auto& entry : kShellOperationNames)
    if (entry.command == command) return entry.operation;
  return std::nullopt;
}

PagePermissions page_permissions(const ExternalLinks& links) {
  PagePermissions p;
  p.windows.assign(kWindowLabels.begin(), kWindowLabels.end());
  for (const auto& entry : kShellOperationNames) p.operations.push_back(entry.operation);
  // The two hosts first, then every other host an address of the links names: a link the pages
  // offer (help, feedback, release notes, manual download) is always one they may open.
  std::vector<std::string> hosts = {std::string(links.site_host), std::string(links.download_host)};
  for (std::string_view address : named_addresses(links))
    if (auto host = https_host(address); host && std::ranges::find(hosts, *host) == hosts.end())
      hosts.push_back(*host);
  for (const auto& host : hosts) p.open_address_patterns.push_back(fmt::format("https://{}/*", host));
  return p;
}

std::expected<ShellOperation, std::string> check_shell_call(const PagePermissions& permissions,
                                                            std::string_view window, std::string_view command) {
  if (std::ranges::find(permissions.windows, window) == permissions.windows.end())
    return std::unexpected(fmt::format("the window `{}` may not call {}", window, quote(command)));
  const auto operation = find_shell_operation(command);
  if (!operation || std::ranges::find(permissions.operations, *operation) == permissions.operations.end())
    return std::unexpected(fmt::format("{} is not allowed for the pages", quote(command)));
  return *operation;
}

bool may_open_address(const PagePermissions& permissions, std::string_view address) {
  const bool odd = std::ranges::any_of(address, [](char c) {
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '\\';
  });
  if (odd) return false;
  const auto host = https_host(address);
  if (!host) return false;
  return std::ranges::any_of(permissions.open_address_patterns,
                             [&](const std::string& pattern) { return pattern == fmt::format("https://{}/*", *host); });
}

}  // namespace qm::app
