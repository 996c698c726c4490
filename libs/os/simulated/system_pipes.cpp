#include "os/simulated/system_pipes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>

#include "base/expected_macros.h"
#include "os/simulated/os_root.h"
#include "os/system_errors.h"

namespace qm::os {

namespace {

constexpr std::string_view kPipePrefix = "\\\\.\\pipe\\";
constexpr int kPipeBacklog = 64;

// A file descriptor owned once.
class PipeFd {
 public:
  PipeFd() = default;
  explicit PipeFd(int fd) : fd_(fd) {}
  PipeFd(PipeFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  PipeFd& operator=(PipeFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~PipeFd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::uint32_t pipe_error_of(int error) {
  switch (error) {
    case ENOENT:
    case ECONNREFUSED:
      return kErrorFileNotFound;
    case EACCES:
    case EPERM:
    case ELOOP:
      return kErrorAccessDenied;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case ENOMEM:
    case ENOBUFS:
      return kErrorNotEnoughMemory;
    case ENAMETOOLONG:
      return kErrorFilenameExcedRange;
    case EAGAIN:
      return kErrorPipeBusy;
    case EPIPE:
    case ECONNRESET:
      return kErrorNoData;
    default:
      return kErrorGenFailure;
  }
}

// The socket's file name: what follows "\\.\pipe\", a plain name.
std::optional<std::string> pipe_socket_name(std::string_view pipe_name) {
  if (!pipe_name.starts_with(kPipePrefix)) return std::nullopt;
  std::string_view name = pipe_name.substr(kPipePrefix.size());
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return std::nullopt;
  return std::string(name);
}

// The socket's address through the open folder, so that no link on the folder's path is
// followed after it was checked, and a long folder path still fits an address.
std::expected<sockaddr_un, std::uint32_t> pipe_address_in(int folder, const std::string& name, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
  if (path.size() >= sizeof(address.sun_path)) return std::unexpected(kErrorFilenameExcedRange);
  std::memcpy(address.sun_path, path.data(), path.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return address;
}

std::expected<std::uint32_t, std::uint32_t> pipe_peer_of(int fd, uid_t* uid = nullptr) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
    return std::unexpected(pipe_error_of(errno));
  if (uid) *uid = credentials.uid;
  return static_cast<std::uint32_t>(credentials.pid);
}

class PipeSocketConnection final : public PipeConnection {
 public:
  PipeSocketConnection(PipeFd fd, std::uint32_t peer) : fd_(std::move(fd)), peer_(peer) {}

  std::expected<std::size_t, std::uint32_t> read(std::span<std::uint8_t> into) override {
    while (true) {
      const ssize_t n = ::recv(fd_.get(), into.data(), into.size(), 0);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      if (errno == ECONNRESET) return 0;  // the other end went: the pipe's end
      return std::unexpected(pipe_error_of(errno));
    }
  }

  std::expected<std::size_t, std::uint32_t> write(std::span<const std::uint8_t> bytes) override {
    while (true) {
      const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      return std::unexpected(pipe_error_of(errno));
    }
  }

  std::expected<std::uint32_t, std::uint32_t> peer_process_id() const override { return peer_; }

  void disconnect() override { ::shutdown(fd_.get(), SHUT_RDWR); }

 private:
  PipeFd fd_;
  std::uint32_t peer_;
};

// The bound socket of one name, shared by its instances; the socket file goes with it.
struct PipeListener {
  PipeFd folder;
  std::string name;
  PipeFd socket;
  ino_t inode = 0;

  ~PipeListener() {
    struct stat now {};
    if (::fstatat(folder.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == inode)
      ::unlinkat(folder.get(), name.c_str(), 0);
  }
};

class PipeSocketInstance final : public PipeInstance {
 public:
  explicit PipeSocketInstance(std::shared_ptr<PipeListener> listener)
      : listener_(std::move(listener)), cancel_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  std::expected<std::unique_ptr<PipeConnection>, std::uint32_t> connect_named_pipe() override {
    if (spent_) return std::unexpected(kErrorInvalidHandle);
    if (!cancel_) return std::unexpected(kErrorNotEnoughMemory);
    while (true) {
      pollfd ready[2] = {{listener_->socket.get(), POLLIN, 0}, {cancel_.get(), POLLIN, 0}};
      if (::poll(ready, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(pipe_error_of(errno));
      }
      if (ready[1].revents != 0) return std::unexpected(kErrorOperationAborted);
      if (ready[0].revents == 0) continue;
      PipeFd client(::accept4(listener_->socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client) {
        // Another instance took the client, or the client went before it was taken.
        if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) continue;
        return std::unexpected(pipe_error_of(errno));
      }
      uid_t uid = 0;
      auto pid = pipe_peer_of(client.get(), &uid);
      // Only the user's own processes reach the folder; one that got in otherwise is not served.
      if (pid && uid != ::geteuid()) continue;
      // The instance keeps the bound socket until it goes, so that the server's next instance
      // shares it and no client waiting behind this one finds the name gone.
      spent_ = true;
      return std::unique_ptr<PipeConnection>(
          std::make_unique<PipeSocketConnection>(std::move(client), pid.value_or(0)));
    }
  }

  void cancel() override {
    const std::uint64_t one = 1;
    if (cancel_) (void)!::write(cancel_.get(), &one, sizeof one);
  }

 private:
  std::shared_ptr<PipeListener> listener_;
  PipeFd cancel_;
  bool spent_ = false;
};

}  // namespace

std::filesystem::path pipe_folder(const std::filesystem::path& root) {
  const char* own_root = std::getenv("QUILLMERE_OS_ROOT");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!(own_root && *own_root) && runtime && *runtime == '/' && root == os_root())
    return std::filesystem::path(runtime) / "quillmere-pipes";
  return root / "pipes";
}

struct SystemPipes::Shared {
  std::filesystem::path folder;
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<PipeListener>> listeners;

  // The folder, made when missing, as a descriptor: a link, another user's folder or anything but
  // a folder is refused; rights wider than the user's are narrowed.
  std::expected<PipeFd, std::uint32_t> open_folder() {
    std::error_code ignored;
    std::filesystem::create_directories(folder.parent_path(), ignored);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(pipe_error_of(errno));
    PipeFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return std::unexpected(errno == ENOTDIR ? kErrorAccessDenied : pipe_error_of(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(pipe_error_of(errno));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return std::unexpected(kErrorAccessDenied);
    if ((info.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) return std::unexpected(kErrorAccessDenied);
    return fd;
  }

  // Binds the name: a stale socket is removed first; a live one, or anything that is no socket,
  // keeps the name from us.
  std::expected<std::shared_ptr<PipeListener>, std::uint32_t> bind_name(const std::string& name) {
    QM_ASSIGN_OR_RETURN(PipeFd dir, open_folder());
    socklen_t length = 0;
    QM_ASSIGN_OR_RETURN(const sockaddr_un address, pipe_address_in(dir.get(), name, length));
    struct stat existing {};
    if (::fstatat(dir.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISSOCK(existing.st_mode)) return std::unexpected(kErrorAccessDenied);
      PipeFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
      if (!probe) return std::unexpected(pipe_error_of(errno));
      if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0 || errno != ECONNREFUSED)
        return std::unexpected(kErrorAccessDenied);
      if (::unlinkat(dir.get(), name.c_str(), 0) != 0 && errno != ENOENT) return std::unexpected(kErrorAccessDenied);
    }
    auto listener = std::make_shared<PipeListener>();
    listener->socket = PipeFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener->socket) return std::unexpected(pipe_error_of(errno));
    if (::bind(listener->socket.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0)
      return std::unexpected(errno == EADDRINUSE ? kErrorAccessDenied : pipe_error_of(errno));
    struct stat bound {};
    if (::fstatat(dir.get(), name.c_str(), &bound, AT_SYMLINK_NOFOLLOW) != 0)
      return std::unexpected(pipe_error_of(errno));
    listener->inode = bound.st_ino;
    listener->name = name;
    listener->folder = std::move(dir);
    (void)::fchmodat(listener->folder.get(), name.c_str(), 0600, 0);
    if (::listen(listener->socket.get(), kPipeBacklog) != 0) return std::unexpected(pipe_error_of(errno));
    return listener;
  }
};

SystemPipes::SystemPipes(std::filesystem::path folder) : shared_(std::make_shared<Shared>()) {
  shared_->folder = std::move(folder);
}

SystemPipes::~SystemPipes() = default;

const std::filesystem::path& SystemPipes::folder() const { return shared_->folder; }

std::expected<std::unique_ptr<PipeInstance>, std::uint32_t> SystemPipes::create_named_pipe(std::string_view name,
                                                                                           bool first_instance) {
  const std::optional<std::string> file = pipe_socket_name(name);
  if (!file) return std::unexpected(kErrorInvalidParameter);
  std::lock_guard lock(shared_->mutex);
  std::shared_ptr<PipeListener> listener = shared_->listeners[*file].lock();
  if (listener && first_instance) return std::unexpected(kErrorAccessDenied);
  if (!listener) {
    auto bound = shared_->bind_name(*file);
    if (!bound) return std::unexpected(bound.error());
    listener = std::move(*bound);
    shared_->listeners[*file] = listener;
  }
  return std::unique_ptr<PipeInstance>(std::make_unique<PipeSocketInstance>(std::move(listener)));
}

std::expected<std::unique_ptr<PipeConnection>, std::uint32_t> SystemPipes::open_pipe(std::string_view name) {
  const std::optional<std::string> file = pipe_socket_name(name);
  if (!file) return std::unexpected(kErrorInvalidParameter);
  QM_ASSIGN_OR_RETURN(PipeFd dir, shared_->open_folder());
  socklen_t length = 0;
  QM_ASSIGN_OR_RETURN(const sockaddr_un address, pipe_address_in(dir.get(), *file, length));
  struct stat existing {};
  if (::fstatat(dir.get(), file->c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(pipe_error_of(errno));
  if (!S_ISSOCK(existing.st_mode)) return std::unexpected(kErrorAccessDenied);
  PipeFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(pipe_error_of(errno));
  while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    if (errno != EINTR) return std::unexpected(pipe_error_of(errno));
  }
  QM_ASSIGN_OR_RETURN(const std::uint32_t server, pipe_peer_of(fd.get()));
  return std::unique_ptr<PipeConnection>(std::make_unique<PipeSocketConnection>(std::move(fd), server));
}

std::expected<std::string, std::uint32_t> SystemPipes::process_image_path(std::uint32_t process_id) {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/" + std::to_string(process_id) + "/exe", error);
  if (error) {
    return std::unexpected(error == std::errc::no_such_file_or_directory || error == std::errc::no_such_process
                               ? kErrorInvalidParameter
                               : kErrorAccessDenied);
  }
  return path.string();
}

}  // namespace qm::os
