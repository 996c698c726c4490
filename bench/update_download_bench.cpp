// The update download: a 50 MB package from a TLS server on 127.0.0.1 (openssl s_server) through
// the whole download road (the program's HTTPS client, the progress published as
// "update:changed", the cap and the signature test under a release key made for the run), beside
// its floor, a bare download of the same bytes over the same client into memory. Goal: at most 1.2x the floor, and at most 100 progress
// publications after the first "downloading".

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "app/updates/update_road.h"
#include "app/updates/updates.h"
#include "core/updates/updater.h"
#include "platform/https_client/https_client.h"
#include "platform/updates/https_update_server.h"
#include "runtime/runtime.h"
#include "runtime/task.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace qm;

constexpr std::size_t kPackageBytes = 50u * 1000 * 1000;
constexpr const char* kPackageUrl = "https://updates.test/quillmere-9.0.0.bin";

// A command's standard output, trailing line ends removed; empty when it failed.
std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (::pclose(pipe) != 0) return {};
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::uint16_t free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

bool accepts(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// The release as a release is made and served: signed by the release script with a key made for
// the run, served by `openssl s_server` on 127.0.0.1 with a certificate made for the run.
struct Served {
  fs::path folder = fs::temp_directory_path() /
                    ("quillmere-update-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::string public_key;
  std::string signature;
  std::string ca_pem;
  std::uint16_t port = free_loopback_port();
  pid_t server = -1;
  std::string failure;

  Served() {
    fs::create_directories(folder);
    std::string package(kPackageBytes, '\0');
    for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::ofstream(folder / "package.bin", std::ios::binary) << package;
    std::ofstream(folder / "quillmere-9.0.0.bin", std::ios::binary)
        << "HTTP/1.0 200 OK\r\nContent-Length: " << package.size() << "\r\n\r\n" << package;
    const std::string script = std::string(QM_SOURCE_DIR) + "/scripts/sign_release";
    const std::string at = folder.string();
    if (output_of(script + " new-key " + at).empty()) failure = "the release key could not be made";
    public_key = file_text(folder / "release-key.pub");
    while (!public_key.empty() && public_key.back() == '\n') public_key.pop_back();
    signature = output_of(script + " sign " + at + "/release-key.pem " + at + "/release-key.pub " + at + "/package.bin 9.0.0");
    if (signature.empty()) failure = "the package could not be signed";
    if (std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "
                     "/CN=updates.test -addext subjectAltName=DNS:updates.test -keyout " + at + "/key.pem -out " + at +
                     "/cert.pem 2>/dev/null").c_str()) != 0)
      failure = "the certificate could not be made";
    ca_pem = file_text(folder / "cert.pem");
    const std::string accept = "127.0.0.1:" + std::to_string(port);
    const char* argv[] = {"openssl", "s_server", "-quiet", "-HTTP", "-accept", accept.c_str(), "-cert", "cert.pem",
                          "-key", "key.pem", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, at.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&server, "openssl", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) server = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 500 && server > 0 && !accepts(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (server <= 0 || !accepts(port)) failure = "openssl s_server did not start";
  }
  ~Served() {
    if (server > 0) {
      ::kill(server, SIGTERM);
      ::waitpid(server, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  std::shared_ptr<const platform::HttpsClient> client() const {
    platform::HttpsTestRoutes routes{ca_pem, {"updates.test:443:127.0.0.1:" + std::to_string(port)}};
    return std::make_shared<const platform::HttpsClient>(platform::update_client_options("1.0.0", routes));
  }
};

Served& served() {
  static Served one;
  return one;
}

void update_download_road_50mb(benchmark::State& state) {
  Served& s = served();
  if (!s.failure.empty()) {
    state.SkipWithError(s.failure.c_str());
    return;
  }
  UpdaterConfig config;
  config.manifest_url = "https://updates.test/beta/latest.json";
  config.running_version = "1.0.0";
  config.public_key = s.public_key;
  app::UpdatesParts parts;
  parts.updater =
      std::make_shared<const Updater>(config, std::make_shared<platform::HttpsUpdateServer>(s.client()), nullptr);
  runtime::Runtime runtime{{.worker_threads = 2}};
  const ManifestRelease release{"9.0.0", kPackageUrl, s.signature};
  std::size_t publications = 0;
  for (auto _ : state) {
    state.PauseTiming();
    app::HeadlessShell shell;
    shell.open_window("settings");
    auto updates = std::make_shared<app::Updates>(parts);
    updates->set_pending(app::PendingUpdate{release, nullptr, false});
    const app::UpdateRoad road{&shell, &runtime, std::make_shared<app::AppState>(), updates};
    std::promise<std::expected<UpdateStatus, std::string>> done;
    auto download = [](app::UpdateRoad road, std::promise<std::expected<UpdateStatus, std::string>>& done)
        -> runtime::Task<void> { done.set_value(co_await app::download_update(std::move(road))); };
    state.ResumeTiming();
    if (!runtime::spawn(runtime, download(road, done))) state.SkipWithError("the runtime refused the download");
    const auto answer = done.get_future().get();
    state.PauseTiming();
    if (!answer || answer->state != UpdateStatus::State::kReady) {
      state.SkipWithError(answer ? "the download did not end ready" : answer.error().c_str());
      break;
    }
    // Every "downloading" but the first is a progress publication.
    publications = 0;
    for (const auto& event : shell.delivered()) publications += event.payload.find("\"downloading\"") != std::string::npos;
    publications -= 1;
    state.ResumeTiming();
  }
  state.counters["progress_publications"] = static_cast<double>(publications);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageBytes));
}
BENCHMARK(update_download_road_50mb)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void bare_download_50mb_floor(benchmark::State& state) {
  Served& s = served();
  if (!s.failure.empty()) {
    state.SkipWithError(s.failure.c_str());
    return;
  }
  const auto client = s.client();
  for (auto _ : state) {
    Bytes body;
    auto head = client->get("updates.test", "/quillmere-9.0.0.bin", [&](const platform::HttpsHead& response, ByteView chunk) {
      if (body.empty() && response.content_length) body.reserve(*response.content_length);
      body.insert(body.end(), chunk.begin(), chunk.end());
      return true;
    });
    if (!head || body.size() != kPackageBytes) {
      state.SkipWithError("the bare download failed");
      break;
    }
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageBytes));
}
BENCHMARK(bare_download_50mb_floor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
