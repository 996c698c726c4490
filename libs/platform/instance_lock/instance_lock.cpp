#include "platform/instance_lock/instance_lock.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <span>
#include <thread>

#include <fmt/format.h>
#include <spdlog/logger.h>

#include "base/bytes.h"
#include "base/log.h"
#include "base/private_files.h"
#include "base/thread_name.h"
#include "core/crypto/sha256.h"
#include "os/instance_locks.h"

namespace qm::platform {

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kInstanceLockTarget = "quillmere_platform_windows::instance_lock";
constexpr std::string_view kInstanceThreadName = "quillmere-single-instance";
constexpr std::size_t kMaxHandOverBytes = 1 << 20;
constexpr char kHandOverAnswer = 'k';
constexpr milliseconds kReadLimit{2000};
constexpr milliseconds kRetry{20};

milliseconds left_until(Clock::time_point deadline) {
  return std::max(milliseconds(1), std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
}

// The working folder, then each argument, each ended by a NUL (no part holds one).
std::string encode_launch(const SecondLaunch& launch) {
  std::string body = launch.working_folder;
  body.push_back('\0');
  for (const std::string& argument : launch.arguments) {
    body.append(argument.c_str());
    body.push_back('\0');
  }
  return body;
}

SecondLaunch decode_launch(std::string_view body) {
  SecondLaunch launch;
  bool first = true;
  while (!body.empty()) {
    const std::size_t end = body.find('\0');
    const std::string_view part = body.substr(0, end);
    if (first) {
      launch.working_folder = std::string(part);
      first = false;
    } else {
      launch.arguments.emplace_back(part);
    }
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
  }
  return launch;
}

// What the folder's holder writes into the lock file: "process <id>\nendpoint <name>\n" (the
// name empty when it has none).
struct LockNote {
  std::int64_t process = 0;
  std::string endpoint;
};

std::string note_text(std::int64_t process, std::string_view endpoint) {
  return fmt::format("process {}\nendpoint {}\n", process, endpoint);
}

// None until the whole note is there (the holder writes it just after it took the lock).
std::optional<LockNote> parse_note(std::string_view text) {
  constexpr std::string_view kProcess = "process ";
  constexpr std::string_view kEndpoint = "\nendpoint ";
  if (!text.starts_with(kProcess) || !text.ends_with('\n')) return std::nullopt;
  const std::size_t endpoint_at = text.find(kEndpoint);
  if (endpoint_at == std::string_view::npos) return std::nullopt;
  LockNote note;
  const std::string_view number = text.substr(kProcess.size(), endpoint_at - kProcess.size());
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), note.process);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  const std::string_view endpoint = text.substr(endpoint_at + kEndpoint.size());
  note.endpoint = std::string(endpoint.substr(0, endpoint.size() - 1));
  if (note.endpoint.find('\n') != std::string::npos) return std::nullopt;
  return note;
}

bool send_launch(os::LocalConnection& connection, const SecondLaunch& launch, Clock::time_point deadline) {
  const std::string body = encode_launch(launch);
  if (body.size() > kMaxHandOverBytes) return false;
  const auto size = static_cast<std::uint32_t>(body.size());
  char answer = 0;
  return connection.send_all(std::string_view(reinterpret_cast<const char*>(&size), sizeof size), left_until(deadline)) &&
         connection.send_all(body, left_until(deadline)) &&
         connection.receive_exactly(std::span(&answer, 1), left_until(deadline)) && answer == kHandOverAnswer;
}

enum class Offer { kTaken, kNoAnswer, kStranger };

// Offers the launch to the listener of `endpoint`, only when it runs as this user. `retry`: the
// name is known to be held, so a refused connection is a listener that does not listen yet.
Offer offer_launch(os::InstanceLocks& system, const std::string& endpoint, const SecondLaunch& launch,
                   Clock::time_point deadline, bool retry, std::vector<std::string>& warnings) {
  while (true) {
    auto connection = system.connect(endpoint);
    if (!connection) {
      if (retry && connection.error() == ECONNREFUSED && Clock::now() + kRetry < deadline) {
        std::this_thread::sleep_for(kRetry);
        continue;
      }
      return Offer::kNoAnswer;
    }
    auto peer = (*connection)->peer();
    if (!peer) {
      warnings.push_back(fmt::format("the single-instance name's holder could not be checked ({}): this start "
                                     "hands nothing to it",
                                     std::strerror(peer.error())));
      return Offer::kStranger;
    }
    if (peer->user_id != system.user_id()) {
      warnings.push_back(fmt::format("the single-instance name is held by process {} of another user (uid {}): this "
                                     "start hands nothing to it",
                                     peer->process_id, peer->user_id));
      return Offer::kStranger;
    }
    return send_launch(**connection, launch, deadline) ? Offer::kTaken : Offer::kNoAnswer;
  }
}

// The note of the folder's holder, waiting while it is being written; none when it never is.
std::optional<LockNote> read_holder_note(os::InstanceLocks& system, const fs::path& file, Clock::time_point deadline) {
  while (true) {
    if (auto note = parse_note(system.read_note(file))) return note;
    if (Clock::now() + kRetry >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kRetry);
  }
}

void serve_one(os::LocalConnection& connection, std::uint32_t user_id, const SecondLaunchHandler& handler) {
  auto& logger = log::get(kInstanceLockTarget);
  auto peer = connection.peer();
  if (!peer || peer->user_id != user_id) {
    logger.warn("a hand-over from another user's process was refused");
    return;
  }
  std::uint32_t size = 0;
  if (!connection.receive_exactly(std::span(reinterpret_cast<char*>(&size), sizeof size), kReadLimit) ||
      size > kMaxHandOverBytes) {
    logger.warn("a second start's hand-over could not be read");
    return;
  }
  std::string body(size, '\0');
  if (!connection.receive_exactly(body, kReadLimit)) {
    logger.warn("a second start's hand-over could not be read");
    return;
  }
  handler(decode_launch(body));
  (void)connection.send_all(std::string_view(&kHandOverAnswer, 1), kReadLimit);
}

}  // namespace

std::string single_instance_name(std::uint32_t user_id, const fs::path& data_dir) {
  const std::string folder = fs::absolute(data_dir).lexically_normal().string();
  const Sha256Digest digest = sha256(as_bytes(folder));
  return "Quillmere-single-instance-" + std::to_string(user_id) + "-" + hex_lower(ByteView(digest.data(), 16));
}

InstanceClaim claim_instance(os::InstanceLocks& system, const fs::path& data_dir, const SecondLaunch& launch,
                             milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  InstanceClaim claim;
  const std::string name = single_instance_name(system.user_id(), data_dir);

  // The hand-over endpoint: the usual name, or, when a process that does not hold this folder
  // keeps it, one of this process's own that the lock file names.
  std::unique_ptr<os::LocalListener> listener;
  std::string endpoint;
  std::string unanswered;  // an endpoint already offered the launch in vain
  auto listened = system.listen(name);
  if (listened) {
    listener = std::move(*listened);
    endpoint = name;
  } else if (listened.error() == EADDRINUSE) {
    if (offer_launch(system, name, launch, deadline, true, claim.warnings) == Offer::kTaken) {
      claim.outcome = InstanceClaimOutcome::kHandedOver;
      return claim;
    }
    unanswered = name;
    const std::string own = name + "-" + std::to_string(system.process_id());
    if (auto second = system.listen(own)) {
      listener = std::move(*second);
      endpoint = own;
    } else {
      claim.warnings.push_back(fmt::format("second starts cannot reach this instance: {}", std::strerror(second.error())));
    }
  } else {
    claim.warnings.push_back(fmt::format("the single-instance lock could not be created: {}", std::strerror(listened.error())));
  }

  // The folder's lock decides who writes it.
  const fs::path file = data_dir / kInstanceLockFile;
  if (auto made = create_private_folder(data_dir); !made) {
    claim.warnings.push_back(fmt::format("the data folder's lock could not be taken: {}; this start runs without it",
                                         made.error().message()));
    claim.lock = std::make_unique<InstanceLock>(system, nullptr, std::move(listener));
    return claim;
  }
  auto locked = system.lock_file(file);
  if (locked) {
    if (!(*locked)->write_note(note_text(system.process_id(), endpoint))) {
      claim.warnings.push_back("the data folder's lock file could not name this instance: a second start through "
                               "another path will not find it");
    }
    claim.lock = std::make_unique<InstanceLock>(system, std::move(*locked), std::move(listener));
    return claim;
  }
  if (locked.error() != EWOULDBLOCK) {
    claim.warnings.push_back(fmt::format("the data folder's lock could not be taken: {}; this start runs without it",
                                         std::strerror(locked.error())));
    claim.lock = std::make_unique<InstanceLock>(system, nullptr, std::move(listener));
    return claim;
  }

  // Another process writes the folder: hand over to it where its note says it listens.
  listener.reset();
  claim.outcome = InstanceClaimOutcome::kHeldElsewhere;
  const std::optional<LockNote> note = read_holder_note(system, file, deadline);
  if (!note) return claim;
  claim.holder = note->process;
  if (!note->endpoint.empty() && note->endpoint != unanswered &&
      offer_launch(system, note->endpoint, launch, deadline, false, claim.warnings) == Offer::kTaken) {
    claim.outcome = InstanceClaimOutcome::kHandedOver;
  }
  return claim;
}

InstanceLock::InstanceLock(os::InstanceLocks& system, std::unique_ptr<os::FileLock> folder,
                           std::unique_ptr<os::LocalListener> listener)
    : system_(system), folder_(std::move(folder)), listener_(std::move(listener)) {}

InstanceLock::~InstanceLock() { stop_serving(); }

void InstanceLock::serve(SecondLaunchHandler handler) {
  if (!listener_ || server_.joinable()) return;
  server_ = std::jthread([this, handler = std::move(handler)] {
    set_current_thread_name(kInstanceThreadName);
    const std::uint32_t user_id = system_.user_id();
    while (std::unique_ptr<os::LocalConnection> connection = listener_->accept()) {
      serve_one(*connection, user_id, handler);
    }
  });
}

void InstanceLock::stop_serving() {
  if (!server_.joinable()) return;
  listener_->stop();
  server_.join();
}

}  // namespace qm::platform
