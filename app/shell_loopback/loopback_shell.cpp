#include "app/shell_loopback/loopback_shell.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/assets/served_file.h"
#include "app/configuration/app_configuration.h"
#include "app/shell_channel/page_channel.h"
#include "app/shell_loopback/loopback_checks.h"
#include "app/shell_loopback/server/loopback_server.h"
#include "app/shell_loopback/loopback_windows.h"
#include "base/log.h"

namespace qm::app {

namespace {

constexpr std::string_view kLogTarget = "quillmere_lib::shell::loopback";

std::vector<std::string> window_labels(const AppConfiguration& config) {
  std::vector<std::string> out;
  for (const auto& w : config.windows) out.emplace_back(w.label);
  return out;
}

// The test transport's event loop: posted jobs run in order on a thread of its own until the
// shell goes; what is still queued then is dropped unrun.
class JobLoop {
 public:
  JobLoop() : thread_([this] { run(); }) {}
  ~JobLoop() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  std::expected<void, std::string> post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      if (ended_) return std::unexpected(std::string("the event loop has ended"));
      jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
    return {};
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return ended_ || !jobs_.empty(); });
      if (ended_) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool ended_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace

struct LoopbackShell::Impl {
  Impl(LoopbackShell& shell, const AppConfiguration& config, LoopbackShellOptions options)
      : opened(std::move(options.opened)),
        save_dialog(std::move(options.save_dialog)),
        open_dialog(std::move(options.open_dialog)),
        folder_dialog(std::move(options.folder_dialog)),
        config(config),
        token(make_loopback_token()),
        labels(window_labels(config)),
        windows(config.windows),
        channel(shell, config.permissions, config.version_text,
                PageChannelHost{
                    // A connection is one page: its number is the page's generation.
                    .deliver = [this](const PageRef& page, std::string m) { server.send(page.generation, std::move(m)); },
                    .window_operation =
                        [this](std::string_view window, ShellOperation op, const json::Node& args, Resolver r) {
                          windows.run(window, op, args, std::move(r));
                        },
                    .open_address = std::move(options.open_address),
                }),
        server(
            LoopbackHandlers{
                .http = [this](const std::string& host, const std::string& method,
                               const std::string& resource) { return serve(host, method, resource); },
                .accept = [this](const std::string& host, const std::string& origin,
                                 const std::string& resource) { return accept(host, origin, resource); },
                .opened = [this](std::uint64_t id, const std::string& window) { open(id, window); },
                .message = [this](std::uint64_t id, const std::string& text) { receive(id, text); },
                .closed = [this](std::uint64_t id) { close(id); },
            }) {}

  // Pages are served only under our own address; they hold nothing secret, the bridge does.
  HttpAnswer serve(const std::string& host, const std::string& method, const std::string& resource) {
    if (!loopback_host_allowed(host, server.port())) return HttpAnswer{403, "text/plain", {}, "forbidden"};
    if (method != "GET") return HttpAnswer{405, "text/plain", {}, "method not allowed"};
    auto file = serve_asset(config.front_end.assets, resource, config.security.page_policy);
    if (!file) return HttpAnswer{500, "text/plain", {}, file.error()};
    HttpAnswer answer{200, std::string(file->content_type), {}, std::string(file->body.begin(), file->body.end())};
    if (file->policy) answer.headers.emplace_back("Content-Security-Policy", std::string(*file->policy));
    return answer;
  }

  std::string accept(const std::string& host, const std::string& origin, const std::string& resource) {
    const bool host_ok = loopback_host_allowed(host, server.port());
    const bool origin_ok = loopback_origin_allowed(origin, server.port());
    auto window = loopback_bridge_window(resource, token, labels);
    if (host_ok && origin_ok && window) return *window;
    log::get(kLogTarget).warn("a bridge connection was refused: host {}, origin {}, token and window {}",
                              host_ok ? "ours" : "foreign", origin_ok ? "ours" : "foreign", window ? "right" : "wrong");
    return {};
  }

  // Server thread, as the receiving side of every connection.
  void open(std::uint64_t id, const std::string& window) {
    pages[id] = window;
    channel.page_loaded({window, id});
  }
  void receive(std::uint64_t id, const std::string& text) {
    auto it = pages.find(id);
    // The handshake checked Host, Origin and token: every connected page is of our own origin.
    if (it != pages.end()) channel.receive({it->second, id}, true, text);
  }
  void close(std::uint64_t id) {
    auto it = pages.find(id);
    if (it == pages.end()) return;
    channel.page_gone({it->second, id});
    pages.erase(it);
  }

  // The opener and the save dialog as the options script them.
  std::function<std::expected<void, std::string>(std::string_view, std::string_view)> opened;
  std::function<std::optional<std::filesystem::path>(const SaveFileDialog&)> save_dialog;
  std::function<std::optional<std::filesystem::path>(const OpenFileDialog&)> open_dialog;
  std::function<std::optional<std::filesystem::path>(const FolderDialog&)> folder_dialog;
  const AppConfiguration& config;
  std::string token;
  std::vector<std::string> labels;
  LoopbackWindows windows;
  PageChannel channel;
  std::map<std::uint64_t, std::string> pages;  // server thread only
  LoopbackServer server;

  JobLoop jobs;
  mutable std::mutex exit_mutex;
  mutable std::condition_variable exit_requested;
  std::optional<int> exit_code;
};

std::expected<std::unique_ptr<LoopbackShell>, std::string> LoopbackShell::start(const AppConfiguration& config,
                                                                               LoopbackShellOptions options) {
  auto shell = std::unique_ptr<LoopbackShell>(new LoopbackShell(nullptr));
  shell->impl_ = std::make_unique<Impl>(*shell, config, std::move(options));
  if (std::string error = shell->impl_->server.start(); !error.empty())
    return std::unexpected(fmt::format("the loopback shell cannot listen: {}", error));
  return shell;
}

LoopbackShell::LoopbackShell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LoopbackShell::~LoopbackShell() { impl_->channel.close_events(); }

void LoopbackShell::set_invoke_handler(InvokeHandler handler) { impl_->channel.set_invoke_handler(std::move(handler)); }

std::uint16_t LoopbackShell::port() const { return impl_->server.port(); }

const std::string& LoopbackShell::token() const { return impl_->token; }

std::string LoopbackShell::page_address(std::string_view window) const {
  const WindowDefinition* definition = find_window_definition(impl_->config.windows, window);
  const std::string_view page = definition != nullptr ? definition->page : std::string_view("index.html");
  return fmt::format("http://127.0.0.1:{}/{}?window={}#token={}", port(), page, window, impl_->token);
}

std::expected<void, std::string> LoopbackShell::emit(const EventTarget& target, std::string_view event,
                                                     const nlohmann::ordered_json& payload) {
  auto sent = impl_->channel.emit(target, event, payload);
  event_sent(event);
  return sent;
}

std::expected<void, std::string> LoopbackShell::open_link(std::string_view link) {
  if (!impl_->opened) return Shell::open_link(link);
  return impl_->opened("link", link);
}

std::expected<void, std::string> LoopbackShell::show_in_folder(const std::filesystem::path& file) {
  if (!impl_->opened) return Shell::show_in_folder(file);
  std::error_code error;
  if (!std::filesystem::exists(file, error))
    return std::unexpected(fmt::format("the file {} cannot be shown: it does not exist", file.string()));
  return impl_->opened("folder", file_uri(file));
}

std::optional<std::filesystem::path> LoopbackShell::save_file_dialog(const SaveFileDialog& dialog) {
  return impl_->save_dialog ? impl_->save_dialog(dialog) : std::nullopt;
}

std::optional<std::filesystem::path> LoopbackShell::open_file_dialog(const OpenFileDialog& dialog) {
  return impl_->open_dialog ? impl_->open_dialog(dialog) : std::nullopt;
}

std::optional<std::filesystem::path> LoopbackShell::folder_dialog(const FolderDialog& dialog) {
  return impl_->folder_dialog ? impl_->folder_dialog(dialog) : std::nullopt;
}

std::expected<void, std::string> LoopbackShell::request_exit(int code) {
  {
    std::lock_guard lock(impl_->exit_mutex);
    if (!impl_->exit_code) impl_->exit_code = code;
  }
  impl_->exit_requested.notify_all();
  return {};
}

std::expected<void, std::string> LoopbackShell::post(std::function<void()> job) { return impl_->jobs.post(std::move(job)); }

void LoopbackShell::mirror_window(std::string_view label, const WindowLook& look) { impl_->windows.mirror(label, look); }

std::optional<int> LoopbackShell::wait_for_exit(std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->exit_mutex);
  impl_->exit_requested.wait_for(lock, limit, [&] { return impl_->exit_code.has_value(); });
  return impl_->exit_code;
}

}  // namespace qm::app
