// The host program as the browser starts it: its own executable with the extension's origin as
// its first argument, standard input and output on pipes of the test's, which plays the browser.
// The desktop program is the real one over a desktop of the test's own. The cases of the host's
// own ends hold the program stopped (SIGSTOP, by its id) while the host does what the case looks
// at: the pipe still takes the host into its queue, and the program answers only once it runs
// again. The conversation's case finds the host as a browser does, through the registration.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/utf16.h"
#include "core/crypto/sha256.h"
#include "platform/native_host/native_host.h"
#include "os/pipes.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/system_pipes.h"
#include "testing/temp_env.h"
#include "tests/support/program_process.h"

extern char** environ;

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::file_text;
using testing::wait_for_exit;

// One start of the host program by the test's "browser".
class BrowserStartedHost {
 public:
  BrowserStartedHost(const fs::path& host, const fs::path& error_file, const std::vector<std::string>& arguments) {
    if (::pipe2(input_, O_CLOEXEC) != 0 || ::pipe2(output_, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input_[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output_[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(host.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, host.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The browser keeps its own ends only.
    close_fd(input_[0]);
    close_fd(output_[1]);
  }
  ~BrowserStartedHost() {
    close_fd(input_[1]);
    close_fd(output_[0]);
    if (pid_ > 0 && !exit_code_) (void)wait_for_exit(pid_, 5s);
  }
  BrowserStartedHost(const BrowserStartedHost&) = delete;
  BrowserStartedHost& operator=(const BrowserStartedHost&) = delete;

  pid_t pid() const { return pid_; }
  // One frame of the extension: its length in the machine's order, then the body.
  void say(std::string_view body) {
    const auto size = static_cast<std::uint32_t>(body.size());
    std::string frame(reinterpret_cast<const char*>(&size), 4);
    frame += body;
    write_input(frame);
  }
  // One frame towards the extension; none when the host's output ended.
  std::optional<std::string> heard() {
    std::uint32_t size = 0;
    if (!read_exactly(reinterpret_cast<char*>(&size), 4)) return std::nullopt;
    std::string body(size, '\0');
    if (!read_exactly(body.data(), size)) return std::nullopt;
    return body;
  }
  void write_input(std::string_view bytes) { ASSERT_EQ(::write(input_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // The browser closes the port.
  void close_input() { close_fd(input_[1]); }
  // Until the host has read everything the browser wrote; false when `limit` passed first.
  bool wait_until_input_read(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int queued = 0;
    while (::ioctl(input_[1], FIONREAD, &queued) == 0 && queued > 0) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::yield();
    }
    return queued == 0;
  }
  std::optional<int> exit_code(std::chrono::milliseconds limit) {
    if (!exit_code_) exit_code_ = wait_for_exit(pid_, limit);
    return *exit_code_;
  }
  // What the host wrote to the browser, once it ended.
  std::string output() {
    std::string out;
    char chunk[4096];
    for (ssize_t n; (n = ::read(output_[0], chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<std::size_t>(n));
    return out;
  }

 private:
  bool read_exactly(char* into, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::read(output_[0], into, size);
      if (n <= 0) return false;
      into += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  static void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int input_[2] = {-1, -1};
  int output_[2] = {-1, -1};
  pid_t pid_ = -1;
  std::optional<std::optional<int>> exit_code_;
};

class HostProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    auto found = testing::quillmere_program();
    if (!found) GTEST_SKIP() << "the program is not built beside the tests";
    program_ = *found;
    host_ = program_.parent_path() / "quillmere-browser-host";
    if (!fs::exists(host_)) GTEST_SKIP() << "the host program is not built beside the program";
  }
  void TearDown() override {
    if (desktop_program_ > 0) {
      ::kill(desktop_program_, SIGCONT);
      ::kill(desktop_program_, SIGTERM);
      EXPECT_EQ(wait_for_exit(desktop_program_, 30s), 0) << file_text(log());
    }
  }

  fs::path log() const { return env_.data_dir() / "logs" / "quillmere.log"; }
  fs::path host_errors() const { return env_.local_app_data().parent_path() / "host-stderr.txt"; }
  std::unique_ptr<BrowserStartedHost> start_host(std::vector<std::string> arguments) {
    return std::make_unique<BrowserStartedHost>(host_, host_errors(), arguments);
  }
  // The desktop program, started and ready (its pipe server listens by then).
  void start_desktop_program() {
    desktop_program_ = testing::spawn_program(
        program_, testing::ProgramStart{.arguments = {},
                                        .display = false,
                                        .standard_output = {},
                                        .standard_error = env_.local_app_data().parent_path() / "stderr.txt",
                                        .environment = {},
                                        .updates = false});
    ASSERT_GT(desktop_program_, 0);
    ASSERT_TRUE(testing::wait_for_file_text(log(), "][INFO][quillmere_lib::startup] ready", 60s)) << file_text(log());
  }
  // The same, then stopped.
  void start_stopped_desktop_program() {
    start_desktop_program();
    if (HasFatalFailure()) return;
    ASSERT_EQ(::kill(desktop_program_, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(desktop_program_, &status, WUNTRACED), desktop_program_);
    ASSERT_TRUE(WIFSTOPPED(status));
  }

  testing::TempEnv env_;
  fs::path program_;
  fs::path host_;
  pid_t desktop_program_ = -1;
};

// That a missing pipe is not waited for is shown by the connect's own test.
TEST_F(HostProgram, WithoutTheDesktopProgramItSaysSo) {
  auto host = start_host({"chrome-extension://abc/"});
  ASSERT_GT(host->pid(), 0);
  EXPECT_EQ(host->exit_code(10s), 1);
  EXPECT_EQ(file_text(host_errors()), "quillmere-browser-host: Quillmere not reachable (NotFound)\n");
  EXPECT_EQ(host->output(), "");
}

// Another program took the name first (this test): the host says nothing to it.
TEST_F(HostProgram, APipeServedByAnotherProgramIsRefused) {
  os::SystemPipes pipes(os::pipe_folder(env_.os_root()));
  auto instance = pipes.create_named_pipe(os::browser_pipe_name(os::kSignedInUserSid, os::kSignedInSessionId), true);
  ASSERT_TRUE(instance) << instance.error();
  auto host = start_host({"chrome-extension://abc/"});
  EXPECT_EQ(host->exit_code(10s), 1);
  EXPECT_EQ(file_text(host_errors()), "quillmere-browser-host: Quillmere not reachable (PermissionDenied)\n");
}

TEST_F(HostProgram, EndsCleanlyWhenTheBrowserClosesThePortOrTheDesktopProgramClosesThePipe) {
  start_stopped_desktop_program();
  if (HasFatalFailure()) return;
  {
    // The host checks the stopped program's file, introduces itself into the pipe's queue and
    // reads the browser's input, which ends.
    auto host = start_host({"chrome-extension://abc/", "--parent-window=0"});
    ASSERT_GT(host->pid(), 0);
    host->close_input();
    EXPECT_EQ(host->exit_code(10s), 0);
    EXPECT_EQ(file_text(host_errors()), "");
    EXPECT_EQ(host->output(), "");
  }
  {
    // The host reads a frame's length only once its introduction is out; it waits for the body
    // when the program runs again and closes the pipe between the host's frames.
    auto host = start_host({"chrome-extension://abc/"});
    ASSERT_GT(host->pid(), 0);
    host->write_input(std::string("\x10\x00\x00\x00", 4));
    ASSERT_TRUE(host->wait_until_input_read(10s));
    ASSERT_EQ(::kill(desktop_program_, SIGCONT), 0);
    EXPECT_EQ(host->exit_code(10s), 0);
    EXPECT_EQ(file_text(host_errors()), "");
    EXPECT_EQ(host->output(), "");
  }
}

// The browser's road: Chrome's key names the manifest, the manifest names the host program and
// the origin it is started with; the extension says hello through it and is welcomed.
TEST_F(HostProgram, ABrowserFindsTheHostThroughTheRegistrationAndTheExtensionIsWelcomed) {
  start_desktop_program();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(testing::wait_for_file_text(log(), "browser extension: host app.quillmere.browser registered", 10s))
      << file_text(log());

  std::optional<std::string> manifest_path;
  {
    os::Desktop desktop(env_.os_root());  // reads the hive the program wrote
    auto value = desktop.registry().value(os::kHkeyCurrentUser,
                                          "Software\\Google\\Chrome\\NativeMessagingHosts\\app.quillmere.browser", "");
    ASSERT_TRUE(value);
    std::string text = utf8_from_utf16(utf16_from_le_bytes(value->data));
    while (!text.empty() && text.back() == '\0') text.pop_back();
    manifest_path = text;
  }
  EXPECT_EQ(fs::path(*manifest_path), env_.data_dir() / "browser" / "app.quillmere.browser.json");
  const auto manifest = nlohmann::json::parse(file_text(*manifest_path));
  EXPECT_EQ(manifest["type"], "stdio");
  const fs::path host = manifest["path"].get<std::string>();
  EXPECT_TRUE(fs::equivalent(host, host_));
  const std::string origin = manifest["allowed_origins"][0].get<std::string>();

  // The browser: a launcher named "chrome.exe" (a copy of the shell) that starts the host and
  // waits for it, so the host's browser is a process of that name.
  const fs::path launcher = env_.local_app_data().parent_path() / "chrome.exe";
  fs::copy_file("/bin/sh", launcher);
  auto started = std::make_unique<BrowserStartedHost>(
      launcher, host_errors(), std::vector<std::string>{"-c", "\"$0\" \"$1\"; exit $?", host.string(), origin});
  ASSERT_GT(started->pid(), 0);
  const auto said = std::chrono::steady_clock::now();
  started->say(R"({"type":"hello","protocol":1,"minProtocol":1,"extensionVersion":"2.1","capabilities":[]})");
  auto welcome = started->heard();
  ASSERT_TRUE(welcome);
  const auto json = nlohmann::json::parse(*welcome);
  EXPECT_EQ(json["type"], "welcome");
  EXPECT_EQ(json["protocol"], 1);
  EXPECT_EQ(json["capabilities"], nlohmann::json::array());
  RecordProperty("hello_to_welcome_ms",
                 std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - said).count()));

  // The new connection gets the excluded websites; excluding one in the browser saves it and
  // sends the changed list back.
  EXPECT_EQ(started->heard(), R"({"type":"prefs","excludedSites":[]})");
  started->say(R"({"type":"excludeSite","domain":"Example.COM","excluded":true})");
  EXPECT_EQ(started->heard(), R"({"type":"prefs","excludedSites":["example.com"]})");
  const std::string settings = file_text(env_.data_dir() / "settings.json");
  EXPECT_NE(settings.find(R"("example.com")"), std::string::npos);
  EXPECT_NE(settings.find(R"("chrome.exe")"), std::string::npos) << "the browser is noted under its key: " << settings;
  started->close_input();
  EXPECT_EQ(started->exit_code(10s), 0) << file_text(host_errors());
  EXPECT_TRUE(testing::wait_for_file_text(log(), "browser extension: a browser disconnected", 10s)) << file_text(log());
  EXPECT_NE(file_text(log()).find("a browser connected (extension 2.1, protocol 1)"), std::string::npos);
}

// Debian's Chromium, headless, starts the host for an extension that calls connectNative, with a
// manifest as the registration writes it in the profile's "NativeMessagingHosts". The extension
// is a test's own (Quillmere's key is not at hand, so its identifier cannot be had): Chromium
// starts the host for it, and the desktop program refuses it as another extension's.
TEST_F(HostProgram, HeadlessChromiumStartsTheHostForAnExtensionThatConnects) {
  const fs::path chromium = "/usr/bin/chromium";
  if (!fs::exists(chromium)) GTEST_SKIP() << "no chromium";
  start_desktop_program();
  if (HasFatalFailure()) return;

  const fs::path root = env_.local_app_data().parent_path();
  const fs::path extension = root / "extension";
  const fs::path profile = root / "chromium-profile";
  fs::create_directories(extension);
  fs::create_directories(profile / "NativeMessagingHosts");
  auto write = [](const fs::path& path, const std::string& text) {
    ASSERT_TRUE(write_file_atomic(path, std::string_view(text))) << path;
  };
  // An unpacked extension's identifier: the first 16 bytes of its folder's SHA-256, as letters a to p.
  std::string id;
  const Sha256Digest digest = sha256(as_bytes(extension.string()));
  for (std::uint8_t byte : std::span(digest).first(16)) {
    id += static_cast<char>('a' + (byte >> 4));
    id += static_cast<char>('a' + (byte & 0xF));
  }
  write(extension / "manifest.json",
                           R"({"manifest_version":3,"name":"connects","version":"1.0","permissions":["nativeMessaging"],)"
                           R"("background":{"service_worker":"worker.js"}})");
  write(extension / "worker.js",
                           "const port = chrome.runtime.connectNative('app.quillmere.browser');\n"
                           "port.postMessage({type: 'hello', protocol: 1, minProtocol: 1, extensionVersion: '1.0'});\n");
  write(profile / "NativeMessagingHosts" / "app.quillmere.browser.json",
                           platform::native_host_manifest_json("app.quillmere.browser", host_,
                                                               {"chrome-extension://" + id + "/"}));

  const std::vector<std::string> arguments = {chromium.string(), "--headless=new", "--no-sandbox", "--disable-gpu",
                                              "--no-first-run", "--disable-crash-reporter", "--user-data-dir=" + profile.string(),
                                              "--load-extension=" + extension.string(),
                                              "--disable-extensions-except=" + extension.string(), "about:blank"};
  std::vector<char*> argv;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);  // its own group, ended by its id
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (root / "chromium.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t browser = -1;
  ASSERT_EQ(posix_spawn(&browser, chromium.c_str(), &actions, &attributes, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);

  const bool refused = testing::wait_for_file_text(
      log(), "a connection ended: the host was started for an extension that is not Quillmere's", 60s);
  ::kill(-browser, SIGTERM);
  if (!wait_for_exit(browser, 20s)) ::kill(-browser, SIGKILL);
  // Its helpers (and the host it started) go with it.
  for (const auto until = std::chrono::steady_clock::now() + 20s;
       ::kill(-browser, 0) == 0 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(refused) << file_text(log()) << file_text(root / "chromium.txt");
}

}  // namespace
}  // namespace qm
