#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "app/shell/shell.h"

namespace qm::app {

struct AppConfiguration;

struct LoopbackShellOptions {
  // Opens an address the pages may open; unset, such requests fail.
  std::function<std::expected<void, std::string>(std::string_view address)> open_address;
  // The opener's stand-in, told what the program had opened: "link" with the link, or "folder"
  // with the file's URI for a file to show in its folder (a file that does not exist is refused
  // first). Unset, the shell has no opener.
  std::function<std::expected<void, std::string>(std::string_view kind, std::string_view value)> opened;
  // The user of the save dialog: the chosen path, or none to close it. Unset, every dialog closes.
  std::function<std::optional<std::filesystem::path>(const SaveFileDialog& dialog)> save_dialog;
  // The user of the open dialog, alike.
  std::function<std::optional<std::filesystem::path>(const OpenFileDialog& dialog)> open_dialog;
  // The user of the folder picker, alike.
  std::function<std::optional<std::filesystem::path>(const FolderDialog& dialog)> folder_dialog;
};

// The window shell for end-to-end tests of the real front end in a browser: it serves the
// embedded pages on 127.0.0.1 under the page policy and carries the bridge over a WebSocket that
// only the run's own pages may open (Host, Origin, and a 256-bit token of the run). Built only
// into test programs, never into the product.
class LoopbackShell final : public Shell {
 public:
  // Starts serving; `config` must outlive the shell.
  static std::expected<std::unique_ptr<LoopbackShell>, std::string> start(const AppConfiguration& config,
                                                                         LoopbackShellOptions options = {});
  ~LoopbackShell() override;
  LoopbackShell(const LoopbackShell&) = delete;
  LoopbackShell& operator=(const LoopbackShell&) = delete;

  void set_invoke_handler(InvokeHandler handler);

  std::uint16_t port() const;
  const std::string& token() const;
  // The address a browser opens to show the page of `window`, token included.
  std::string page_address(std::string_view window) const;

  std::expected<void, std::string> emit(const EventTarget& target, std::string_view event,
                                        const nlohmann::ordered_json& payload) override;
  std::expected<void, std::string> request_exit(int code) override;
  // On the shell's own event-loop thread, which the test transport starts for the program's
  // window work.
  std::expected<void, std::string> post(std::function<void()> job) override;
  void mirror_window(std::string_view label, const WindowLook& look) override;
  // The opener and the save dialog as the options script them; any thread.
  std::expected<void, std::string> open_link(std::string_view link) override;
  std::expected<void, std::string> show_in_folder(const std::filesystem::path& file) override;
  std::optional<std::filesystem::path> save_file_dialog(const SaveFileDialog& dialog) override;
  std::optional<std::filesystem::path> open_file_dialog(const OpenFileDialog& dialog) override;
  std::optional<std::filesystem::path> folder_dialog(const FolderDialog& dialog) override;
  // The code of the first exit request; none when `limit` passes first.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit) const;

  struct Impl;

 private:
  explicit LoopbackShell(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::app
