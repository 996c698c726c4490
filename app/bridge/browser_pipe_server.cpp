#include "app/bridge/browser_pipe_server.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/bridge/bridge_record.h"
#include "app/bridge/bridge_state.h"
#include "base/log.h"
#include "base/thread_name.h"
#include "browser_protocol/identity.h"

namespace qm::app {

struct BrowserPipeServer::State {
  State(std::shared_ptr<BridgeRecord> r, BridgeParts p) : record(std::move(r)), parts(std::move(p)) {}

  std::shared_ptr<BridgeRecord> record;
  BridgeParts parts;
  std::string pipe_name;
  std::string expected_host;

  std::mutex mutex;
  std::condition_variable woken;
  bool started = false;
  bool stopping = false;
  std::unique_ptr<platform::BrowserPipeInstance> listening;  // under `mutex`
  std::thread thread;

  // The end of the server for a reason: the flag cleared, the listening instance let go, one
  // warning.
  void stopped_by(const std::string& reason) {
    record->pipe_served = false;
    {
      std::lock_guard lock(mutex);
      listening.reset();
    }
    bridge_log().warn("browser extension: the pipe stopped: {}", reason);
  }

  // Makes `next` the listening instance and hands back the one a client connected to; none when
  // the server is stopping (the new one is then called off at once).
  void replace_listening(std::unique_ptr<platform::BrowserPipeInstance> next) {
    std::lock_guard lock(mutex);
    if (stopping) next->cancel();
    listening = std::move(next);
  }

  // Whether the client is the host program beside this one; nothing is logged either way, so
  // a stream of foreign clients cannot fill the log.
  bool is_host_program(const platform::BrowserPipeConnection& connection) const {
    auto pid = connection.client_process_id();
    if (!pid) return false;
    auto path = platform::process_image_path(*parts.system, *pid);
    return path && browser_protocol::same_path(*path, expected_host);
  }

  void hand_on(std::unique_ptr<platform::BrowserPipeConnection> connection) {
    if (parts.run_connection) {
      parts.run_connection(std::move(connection), parts.app_version);
      return;
    }
    connection->disconnect();
  }

  // Waits for clients until the server stops. A failed wait is not the end of the server (a
  // moment without file descriptors would otherwise switch the browser off for the run): it is
  // logged and tried again after a rest.
  void serve() {
    set_current_thread_name("browser-pipe");
    while (true) {
      platform::BrowserPipeInstance* instance = nullptr;
      {
        std::lock_guard lock(mutex);
        if (stopping || !listening) return;
        instance = listening.get();
      }
      auto connected = instance->connect();
      if (!connected) {
        if (connected.error().cancelled()) return;
        bridge_log().warn("browser extension: waiting for the host program failed, trying again: {}",
                          connected.error().text());
        std::unique_lock lock(mutex);
        if (woken.wait_for(lock, parts.accept_retry, [this] { return stopping; })) return;
        continue;
      }
      auto next = platform::create_pipe_instance(*parts.system, pipe_name, false);
      if (!next) return stopped_by(next.error().text());
      replace_listening(std::move(*next));
      std::unique_ptr<platform::BrowserPipeConnection> connection = std::move(*connected);
      if (!is_host_program(*connection)) {
        connection->disconnect();
        continue;
      }
      hand_on(std::move(connection));
    }
  }
};

BrowserPipeServer::BrowserPipeServer(std::shared_ptr<BridgeRecord> record, BridgeParts parts)
    : state_(std::make_shared<State>(std::move(record), std::move(parts))) {}

BrowserPipeServer::~BrowserPipeServer() { stop(); }

bool BrowserPipeServer::start() {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    if (s.started || s.stopping) return false;
    s.started = true;
  }
  if (!s.parts.system) {
    s.stopped_by("the system's pipes are not available");
    return false;
  }
  auto own = s.parts.own_program_path ? s.parts.own_program_path()
                                      : std::expected<std::string, std::string>(std::unexpected("no program path"));
  if (!own) {
    s.stopped_by(own.error());
    return false;
  }
  s.expected_host = browser_protocol::expected_host_path(*own);
  auto name = platform::session_pipe_name(*s.parts.system);
  if (!name) {
    s.stopped_by(name.error().text());
    return false;
  }
  s.pipe_name = std::move(*name);
  // Another program serving the name (a second start in the session, or one that took the name
  // first) keeps it: this one never shares it.
  auto first = platform::create_pipe_instance(*s.parts.system, s.pipe_name, true);
  if (!first) {
    s.stopped_by(first.error().text());
    return false;
  }
  s.replace_listening(std::move(*first));
  s.record->pipe_served = true;
  s.thread = std::thread([state = state_] { state->serve(); });
  return true;
}

void BrowserPipeServer::stop() {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
    if (s.listening) s.listening->cancel();
  }
  s.woken.notify_all();
  if (s.thread.joinable()) s.thread.join();
  std::lock_guard lock(s.mutex);
  s.listening.reset();
}

}  // namespace qm::app
