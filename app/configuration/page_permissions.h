#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/configuration/external_links.h"

namespace qm::app {

// The window shell's own operations a page may ask for, besides the program's commands.
enum class ShellOperation : std::uint8_t {
  AppVersion,
  EventListen,
  EventUnlisten,
  OpenAddress,
  WindowClose,
  WindowHide,
  WindowShow,
  WindowInnerSize,
  WindowOuterSize,
  WindowIsMaximized,
  WindowIsVisible,
  WindowMaximize,
  WindowUnmaximize,
  WindowToggleMaximize,
  WindowMinimize,
  WindowSetFocus,
  WindowSetPosition,
  WindowSetSize,
  WindowStartDragging,
  WindowTheme,
  // A text field's Cut, Copy or Paste run by the window's web view, which reaches the system
  // clipboard as its own Edit menu would; the page's script may not.
  ViewEdit,
};

// Shell operations travel as invokes whose command starts with this prefix; the program's own
// commands never do.
inline constexpr std::string_view kShellCallPrefix = "plugin:";

struct ShellOperationName {
  std::string_view command;
  ShellOperation operation;
};

// Every operation the shell knows, by the command a page sends for it.
extern const std::vector<ShellOperationName> kShellOperationNames;

inline bool is_shell_call(std::string_view command) { return command.starts_with(kShellCallPrefix); }
std::optional<ShellOperation> find_shell_operation(std::string_view command);

// Which shell operations the pages may call: the same for all four windows, and only for pages of
// the program's own origin (pages of other origins get no answer at all).
struct PagePermissions {
  std::vector<std::string_view> windows;
  std::vector<ShellOperation> operations;
  // "https://" + host + "/*" for every host the external links name.
  std::vector<std::string> open_address_patterns;
};

PagePermissions page_permissions(const ExternalLinks& links);

// The operation a page's shell call asks for, or the error the page gets when it may not.
std::expected<ShellOperation, std::string> check_shell_call(const PagePermissions& permissions,
                                                            std::string_view window, std::string_view command);

// Whether the pages may open `address` in the user's browser: an "https://" address on a host of
// one of the patterns, with no user name or port, and nothing a browser would read otherwise
// (white space, control characters, backslashes).
bool may_open_address(const PagePermissions& permissions, std::string_view address);

}  // namespace qm::app
