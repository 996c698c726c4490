#include "platform/browser_pipe/browser_pipe.h"

#include "os/pipes.h"
#include "os/processes.h"
#include "os/session.h"
#include "os/system_errors.h"

namespace qm::platform {

std::string PipeFailure::text() const { return os::system_error_text(code); }

bool PipeFailure::cancelled() const { return code == os::kErrorOperationAborted; }

BrowserPipeConnection::BrowserPipeConnection(std::unique_ptr<os::PipeConnection> connection)
    : connection_(std::move(connection)) {}

BrowserPipeConnection::~BrowserPipeConnection() = default;

std::expected<std::size_t, std::string> BrowserPipeConnection::read_some(std::span<std::uint8_t> into) {
  auto got = connection_->read(into);
  if (!got) return std::unexpected(os::system_error_text(got.error()));
  return *got;
}

std::expected<std::size_t, std::string> BrowserPipeConnection::write_some(std::span<const std::uint8_t> bytes) {
  auto took = connection_->write(bytes);
  if (!took) return std::unexpected(os::system_error_text(took.error()));
  return *took;
}

std::expected<void, std::string> BrowserPipeConnection::flush() { return {}; }

std::expected<std::uint32_t, PipeFailure> BrowserPipeConnection::client_process_id() const {
  auto id = connection_->peer_process_id();
  if (!id) return std::unexpected(PipeFailure{id.error()});
  return *id;
}

void BrowserPipeConnection::disconnect() { connection_->disconnect(); }

BrowserPipeInstance::BrowserPipeInstance(std::unique_ptr<os::PipeInstance> instance) : instance_(std::move(instance)) {}

BrowserPipeInstance::~BrowserPipeInstance() = default;

std::expected<std::unique_ptr<BrowserPipeConnection>, PipeFailure> BrowserPipeInstance::connect() {
  auto connected = instance_->connect_named_pipe();
  if (!connected) return std::unexpected(PipeFailure{connected.error()});
  return std::make_unique<BrowserPipeConnection>(std::move(*connected));
}

void BrowserPipeInstance::cancel() { instance_->cancel(); }

std::expected<std::string, PipeFailure> user_sid_string(os::Processes& processes) {
  auto sid = os::own_user_sid(processes);
  if (!sid) return std::unexpected(PipeFailure{sid.error()});
  return std::move(*sid);
}

std::expected<std::string, PipeFailure> session_pipe_name(const BrowserPipeSystem& system) {
  auto sid = user_sid_string(system.processes);
  if (!sid) return std::unexpected(sid.error());
  return os::browser_pipe_name(*sid, system.session.session_id());
}

std::expected<std::unique_ptr<BrowserPipeInstance>, PipeFailure> create_pipe_instance(const BrowserPipeSystem& system,
                                                                                      std::string_view name,
                                                                                      bool first) {
  auto instance = system.pipes.create_named_pipe(name, first);
  if (!instance) return std::unexpected(PipeFailure{instance.error()});
  return std::make_unique<BrowserPipeInstance>(std::move(*instance));
}

std::expected<std::string, PipeFailure> process_image_path(const BrowserPipeSystem& system, std::uint32_t process_id) {
  auto path = system.pipes.process_image_path(process_id);
  if (!path) return std::unexpected(PipeFailure{path.error()});
  return std::move(*path);
}

}  // namespace qm::platform
