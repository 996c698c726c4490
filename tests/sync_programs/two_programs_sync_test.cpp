// Two whole programs on one machine, each with a data folder and a desktop of its own, in a
// network namespace of the test's own: they find each other over mDNS on loopback, pair with the
// shown code and sync a copied text over QUIC; after an unpairing the other's next dial is
// refused. Paired programs that cannot find each other sync through a relay. Each program is the
// end-to-end host (the real start-up over the loopback shell), driven by the sync page's own
// commands over its bridge. Each test ends only the processes it started, by their ids.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/private_loopback.h"
#include "testing/temp_env.h"
#include "tests/support/program_process.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using testing::file_text;

std::optional<fs::path> e2e_host() {
  auto program = testing::quillmere_program();
  if (!program) return std::nullopt;
  // app/startup/quillmere → tests/e2e/quillmere-e2e-host of the same build tree.
  const fs::path host = program->parent_path().parent_path().parent_path() / "tests" / "e2e" / "quillmere-e2e-host";
  return fs::exists(host) ? std::optional(host) : std::nullopt;
}

// The page side of a window's bridge: a WebSocket client that invokes commands and waits for
// their answers (events in between are passed over).
class Bridge {
 public:
  ~Bridge() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool open(std::uint16_t port, const std::string& token, const std::string& window) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    const std::string self = "127.0.0.1:" + std::to_string(port);
    const std::string head = "GET /bridge?window=" + window + "&token=" + token + " HTTP/1.1\r\nHost: " + self +
                             "\r\nOrigin: http://" + self +
                             "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    if (!send_all(head)) return false;
    while (buffer_.find("\r\n\r\n") == std::string::npos)
      if (!fill(10s)) return false;
    const bool upgraded = buffer_.starts_with("HTTP/1.1 101");
    buffer_.erase(0, buffer_.find("\r\n\r\n") + 4);
    return upgraded;
  }

  // The answer of one command: {"ok", "value"} or {"ok": false, "error"}; null when none came
  // within `limit`.
  ordered_json invoke(const std::string& command, const ordered_json& args, std::chrono::milliseconds limit = 60s) {
    const int id = ++last_id_;
    if (!send_text(ordered_json{{"kind", "invoke"}, {"id", id}, {"command", command}, {"args", args}}.dump()))
      return nullptr;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      auto text = next_text(until);
      if (!text) return nullptr;
      auto message = ordered_json::parse(*text, nullptr, false);
      if (message.is_object() && message.value("kind", "") == "answer" && message.value("id", 0) == id) return message;
    }
    return nullptr;
  }

 private:
  bool send_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // A client's frames are masked.
  bool send_text(const std::string& text) {
    std::string frame{'\x81'};
    if (text.size() < 126) {
      frame += static_cast<char>(0x80 | text.size());
    } else {
      frame += static_cast<char>(0x80 | 126);
      frame += static_cast<char>(text.size() >> 8);
      frame += static_cast<char>(text.size() & 0xff);
    }
    std::array<char, 4> mask{};
    for (char& m : mask) m = static_cast<char>(random_());
    frame.append(mask.begin(), mask.end());
    for (std::size_t i = 0; i < text.size(); ++i) frame += static_cast<char>(text[i] ^ mask[i % 4]);
    return send_all(frame);
  }
  bool fill(std::chrono::milliseconds limit) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  bool have(std::size_t bytes, std::chrono::steady_clock::time_point until) {
    while (buffer_.size() < bytes) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left <= 0ms || !fill(left)) return false;
    }
    return true;
  }
  // The next text message from the server (whose frames are not masked).
  std::optional<std::string> next_text(std::chrono::steady_clock::time_point until) {
    std::string message;
    for (;;) {
      if (!have(2, until)) return std::nullopt;
      const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(buffer_[i]); };
      const bool fin = byte(0) & 0x80;
      const int opcode = byte(0) & 0x0f;
      std::uint64_t length = byte(1) & 0x7f;
      std::size_t at = 2;
      if (length == 126 || length == 127) {
        const std::size_t count = length == 126 ? 2 : 8;
        if (!have(at + count, until)) return std::nullopt;
        length = 0;
        for (std::size_t i = 0; i < count; ++i) length = (length << 8) | byte(at + i);
        at += count;
      }
      if (!have(at + length, until)) return std::nullopt;
      std::string payload = buffer_.substr(at, length);
      buffer_.erase(0, at + length);
      if (opcode == 8) return std::nullopt;
      if (opcode == 9 || opcode == 10) continue;
      message += payload;
      if (fin) return message;
    }
  }

  int fd_ = -1;
  int last_id_ = 0;
  std::string buffer_;
  std::mt19937 random_{std::random_device{}()};
};

// One running program: its folders, the FIFO that is its standard input (closing it ends the
// program) and its bridge. It may be started again on the same folders.
class Program {
 public:
  explicit Program(std::string name) : name_(std::move(name)) {}
  ~Program() { stop(); }

  // The log of its latest start, from DEBUG up.
  fs::path log() const { return root() / ("stderr-" + std::to_string(starts_) + ".txt"); }
  std::string name() const { return name_; }
  // The folder of its test's own files.
  fs::path root() const { return env_.local_app_data().parent_path(); }

  // `environment`: "NAME=value" entries on top of the test's (its sync switches).
  bool start(const fs::path& host, std::vector<std::string> environment = {}) {
    ++starts_;
    const std::string n = std::to_string(starts_);
    const fs::path out = root() / ("stdout-" + n + ".txt"), input = root() / ("stdin-" + n);
    if (::mkfifo(input.c_str(), 0600) != 0) return false;
    // Open before the start: the child opens its end before it runs the program, and an open of
    // a FIFO waits for the other end, while the start waits for the child.
    input_ = ::open(input.c_str(), O_RDWR | O_CLOEXEC);
    if (input_ < 0) return false;
    environment.push_back("LOCALAPPDATA=" + env_.local_app_data().string());
    environment.push_back("QUILLMERE_OS_ROOT=" + env_.os_root().string());
    pid_ = testing::spawn_program(host, testing::ProgramStart{.arguments = {"--debug-log"},
                                                              .display = false,
                                                              .standard_output = out,
                                                              .standard_error = log(),
                                                              .environment = std::move(environment),
                                                              .updates = false},
                                  input);
    if (pid_ <= 0) return false;
    if (!testing::wait_for_file_text(out, "\n", 90s)) return false;
    const std::string text = file_text(out);
    const auto hello = ordered_json::parse(text.substr(0, text.find('\n')), nullptr, false);
    if (!hello.is_object() || !hello["pages"].is_object() || hello["pages"].empty()) return false;
    bridge_ = std::make_unique<Bridge>();
    return bridge_->open(hello["port"].get<std::uint16_t>(), hello["token"].get<std::string>(),
                         hello["pages"].begin().key());
  }

  // A command's value; a failed call fails the test and answers null.
  ordered_json call(const std::string& command, const ordered_json& args = ordered_json::object()) {
    const ordered_json answer = bridge_ ? bridge_->invoke(command, args) : ordered_json();
    EXPECT_TRUE(answer.is_object() && answer.value("ok", false)) << name_ << " " << command << ": " << answer.dump();
    return answer.is_object() ? answer.value("value", ordered_json()) : ordered_json();
  }

  // What another program on this program's desktop copies.
  bool copy(const std::string& text) {
    const std::string line = ordered_json{{"copy", text}}.dump() + "\n";
    return ::write(input_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }

  // Closes its input, which ends it; the exit code, or none when it was killed (by its id).
  std::optional<int> stop() {
    bridge_.reset();
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    if (pid_ <= 0) return std::nullopt;
    const pid_t pid = std::exchange(pid_, -1);
    return testing::wait_for_exit(pid, 30s);
  }

 private:
  std::string name_;
  testing::TempEnv env_;
  int starts_ = 0;
  pid_t pid_ = -1;
  int input_ = -1;
  std::unique_ptr<Bridge> bridge_;
};

// The tests' relay program (on 127.0.0.1 only), ended by its id.
class RelayProgram {
 public:
  ~RelayProgram() { stop(); }

  // Its URL once it listens, with its certificate written to `certificate`; none when it did not
  // start.
  std::optional<std::string> start(const fs::path& certificate) {
    const fs::path out = certificate.parent_path() / "relay.txt";
    pid_ = testing::spawn_program(QM_TEST_RELAY_PROGRAM,
                                  testing::ProgramStart{.arguments = {"--certificate", certificate.string()},
                                                        .display = false,
                                                        .standard_output = out,
                                                        .standard_error = certificate.parent_path() / "relay-errors.txt",
                                                        .environment = {},
                                                        .updates = false});
    if (pid_ <= 0 || !testing::wait_for_file_text(out, "\n", 60s)) return std::nullopt;
    const std::string text = file_text(out);
    const std::string line = text.substr(0, text.find('\n'));
    if (!line.starts_with("relay ")) return std::nullopt;
    return line.substr(6);
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    (void)testing::wait_for_exit(std::exchange(pid_, -1), 10s);
  }

 private:
  pid_t pid_ = -1;
};

// Calls `check` until it holds; false when `limit` passed first.
bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (check()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return check();
}

// The one device a program lists, when it lists exactly one.
std::optional<ordered_json> only_device(const ordered_json& view) {
  if (!view.is_object() || !view["devices"].is_array() || view["devices"].size() != 1) return std::nullopt;
  return view["devices"][0];
}

bool connected_over(Program& program, const std::string& path) {
  const auto device = only_device(program.call("sync_view"));
  return device && (*device)["status"] == "connected" && (*device)["path"] == path;
}

bool holds_text(Program& program, const std::string& text) {
  return program.call("query_clips", {{"query", {{"limit", 20}, {"offset", 0}}}}).dump().find(text) != std::string::npos;
}

// `first` offers, `second` joins with the code `first` shows, as the page does: the code is typed
// once the device showing it has been found. Both then list each other connected directly.
void pair(Program& first, Program& second) {
  const ordered_json offer = first.call("sync_begin_pairing");
  ASSERT_TRUE(offer["pairing"].is_object()) << offer.dump();
  const std::string code = offer["pairing"]["code"].get<std::string>();
  ASSERT_EQ(code.size(), 6u) << code;
  ASSERT_TRUE(eventually([&] { return second.call("sync_view")["showingCode"].size() == 1; }, 30s))
      << file_text(first.log()) << "\n" << file_text(second.log());
  second.call("sync_join_pairing", {{"code", code}});

  EXPECT_TRUE(eventually([&] { return connected_over(first, "direct"); }, 60s))
      << first.call("sync_view").dump() << "\n" << file_text(first.log());
  EXPECT_TRUE(eventually([&] { return connected_over(second, "direct"); }, 60s))
      << second.call("sync_view").dump() << "\n" << file_text(second.log());
}

// Null when the test can run here, else why it is skipped.
const char* cannot_run(const std::optional<fs::path>& host) {
  if (!host) return "the end-to-end host is not built beside the tests";
  if (::geteuid() != 0) return "needs root for a network namespace of its own";
  if (!testing::private_loopback()) return "no network namespace could be made here";
  return nullptr;
}

TEST(TwoPrograms, PairWithTheShownCodeSyncACopiedTextAndAfterUnpairingTheOtherIsRefused) {
  const auto host = e2e_host();
  if (const char* why = cannot_run(host)) GTEST_SKIP() << why;

  Program first("first"), second("second");
  ASSERT_TRUE(first.start(*host)) << file_text(first.log());
  ASSERT_TRUE(second.start(*host)) << file_text(second.log());
  pair(first, second);
  if (HasFatalFailure()) return;

  const std::string text = "Copied on the first program, a clip on the second";
  ASSERT_TRUE(first.copy(text));
  EXPECT_TRUE(eventually([&] { return holds_text(first, text); }, 30s)) << file_text(first.log());
  EXPECT_TRUE(eventually([&] { return holds_text(second, text); }, 60s))
      << file_text(first.log()) << "\n" << file_text(second.log());

  const auto paired = only_device(first.call("sync_view"));
  ASSERT_TRUE(paired);
  first.call("sync_unpair", {{"deviceId", (*paired)["id"]}});
  EXPECT_TRUE(eventually([&] { return !only_device(first.call("sync_view")); }, 10s));
  EXPECT_TRUE(testing::wait_for_file_text(second.log(), "a paired device could not be reached: the device is not paired", 90s))
      << file_text(second.log());

  EXPECT_EQ(first.stop(), 0) << file_text(first.log());
  EXPECT_EQ(second.stop(), 0) << file_text(second.log());
}

// Paired on loopback, then started again bound to every interface: the namespace has loopback
// only, which mDNS leaves out, so neither program finds the other and only the relay joins them.
TEST(TwoPrograms, PairedProgramsThatCannotFindEachOtherSyncACopiedTextThroughTheRelay) {
  const auto host = e2e_host();
  if (const char* why = cannot_run(host)) GTEST_SKIP() << why;

  Program first("first"), second("second");
  const fs::path certificate = first.root() / "relay.pem";
  RelayProgram relay;
  const auto url = relay.start(certificate);
  ASSERT_TRUE(url) << file_text(first.root() / "relay-errors.txt");
  const std::vector<std::string> relayed{"QUILLMERE_SYNC_RELAY=" + *url,
                                         "QUILLMERE_SYNC_RELAY_TRUST=" + certificate.string()};
  ASSERT_TRUE(first.start(*host, relayed)) << file_text(first.log());
  ASSERT_TRUE(second.start(*host, relayed)) << file_text(second.log());
  pair(first, second);
  if (HasFatalFailure()) return;
  EXPECT_EQ(first.stop(), 0) << file_text(first.log());
  EXPECT_EQ(second.stop(), 0) << file_text(second.log());

  auto unseen = relayed;
  unseen.push_back("QUILLMERE_SYNC_ADDRESS=0.0.0.0");
  ASSERT_TRUE(first.start(*host, unseen)) << file_text(first.log());
  ASSERT_TRUE(second.start(*host, unseen)) << file_text(second.log());
  EXPECT_TRUE(eventually([&] { return connected_over(first, "relay"); }, 60s))
      << first.call("sync_view").dump() << "\n" << file_text(first.log());
  EXPECT_TRUE(eventually([&] { return connected_over(second, "relay"); }, 60s))
      << second.call("sync_view").dump() << "\n" << file_text(second.log());

  const std::string text = "Copied on the second program, carried by the relay";
  ASSERT_TRUE(second.copy(text));
  EXPECT_TRUE(eventually([&] { return holds_text(first, text); }, 60s))
      << file_text(first.log()) << "\n" << file_text(second.log());
  EXPECT_TRUE(connected_over(first, "relay"));

  EXPECT_EQ(first.stop(), 0) << file_text(first.log());
  EXPECT_EQ(second.stop(), 0) << file_text(second.log());
}

}  // namespace
}  // namespace qm
