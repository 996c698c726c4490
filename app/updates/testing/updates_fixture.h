#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/testing/store_command_fixture.h"
#include "app/updates/testing/scripted_update_server.h"
#include "app/updates/update_road.h"
#include "app/updates/updates.h"
#include "core/updates/testing/update_signing.h"
#include "core/updates/updater.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "platform/updates/process_installer_start.h"
#include "runtime/task.h"

namespace qm::app {

inline constexpr const char* kManifestAt = "updates.example/beta/latest.json";
inline constexpr const char* kPackageAt = "updates.example/quillmere.bin";

inline Bytes update_package_of(std::size_t size, std::uint8_t seed) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 31);
  return out;
}

inline Bytes manifest_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The update road and its commands over the real dispatcher, the real updater and signatures (a key made for
// the test), the installer started through the simulated system, and the update server behind
// the updater's port.
class UpdatesTest : public StoreCommandTest {
 protected:
  UpdatesTest() {
    desktop_.processes().add_launcher([this](std::string_view application) -> std::optional<std::uint32_t> {
      order_.push_back("installer");
      os::ProgramStart program;
      program.image_path = std::string(application);
      return desktop_.processes().start_program(program);
    });
    updates_ = make_updates(InstallKind::kInstaller);
    shell_.state().manage(updates_);
  }

  std::shared_ptr<Updates> make_updates(InstallKind kind, const std::function<void(UpdatesParts&)>& adjust = {}) {
    UpdaterConfig config;
    config.manifest_url = std::string("https://") + kManifestAt;
    config.running_version = "1.8.0";
    config.public_key = signer_.public_key_file();
    auto installer = std::make_shared<platform::ProcessInstallerStart>(desktop_.processes(), env_.data_dir() / "updates");
    UpdatesParts parts;
    parts.updater = std::make_shared<const Updater>(config, server_, installer);
    parts.install_kind = kind;
    parts.policy_updates_managed = [this] { return managed_.load(); };
    parts.end_program = [this] {
      order_.push_back("end");
      (void)shell_.request_exit(0);
    };
    if (adjust) adjust(parts);
    return std::make_shared<Updates>(std::move(parts));
  }

  // The server offers `version` with this package and signature (by default the right one).
  void offer(const std::string& version, const Bytes& package, std::optional<std::string> signature = std::nullopt) {
    const std::string manifest = R"({"version":")" + version + R"(","platforms":{"linux-x86_64":{"url":"https://)" +
                                 kPackageAt + R"(","signature":")" + signature.value_or(signer_.sign(version, package)) +
                                 R"("}}})";
    server_->reply(kManifestAt, {200, manifest.size(), {manifest_bytes(manifest)}});
    server_->reply(kPackageAt, {200, package.size(), {package}});
  }

  // The "update:changed" payloads since the last look.
  std::vector<std::string> update_events() {
    std::vector<std::string> out;
    const auto delivered = shell_.delivered();
    for (std::size_t i = seen_; i < delivered.size(); ++i) {
      if (delivered[i].event == "update:changed") out.push_back(delivered[i].payload);
      else ADD_FAILURE() << "unexpected event " << delivered[i].event;
    }
    seen_ = delivered.size();
    return out;
  }

  UpdateRoad road() { return {&shell_, &runtime_, state_, updates_}; }
  // The check as the background task runs it.
  UpdateStatus task_check() {
    std::promise<UpdateStatus> done;
    auto check = [](UpdateRoad road, std::promise<UpdateStatus>& done) -> runtime::Task<void> {
      done.set_value(co_await check_for_update(std::move(road), false));
    };
    EXPECT_TRUE(runtime::spawn(runtime_, check(road(), done)));
    return done.get_future().get();
  }

  std::string answer_text(const std::string& command) {
    const Answer answer = run(command, ordered_json::object());
    return (answer.ok ? "" : "error: ") + answer.text;
  }

  os::Desktop desktop_{env_.os_root()};
  ::qm::testing::UpdateSigningKey signer_ = ::qm::testing::UpdateSigningKey::generate();
  std::shared_ptr<ScriptedUpdateServer> server_ = std::make_shared<ScriptedUpdateServer>();
  std::shared_ptr<Updates> updates_;
  std::atomic<bool> managed_{false};
  std::vector<std::string> order_;
  std::size_t seen_ = 0;
};

}  // namespace qm::app
