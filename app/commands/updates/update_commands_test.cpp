#include "app/commands/updates/updates_commands.h"

#include "app/updates/testing/updates_fixture.h"
#include "app/state/platform_services.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_registry.h"
#include "platform/autostart/autostart_entry.h"
#include "core/store/update_check.h"
#include "os/system_errors.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

using UpdateCommandsTest = UpdatesTest;

TEST_F(UpdateCommandsTest, AnswersIdleAndTheChannelBeforeAnyCheck) {
  EXPECT_EQ(answer_text("update_status"), R"({"state":"idle"})");
  EXPECT_EQ(answer_text("app_capabilities"), R"({"channel":"beta"})");
  managed_ = true;
  EXPECT_EQ(answer_text("app_capabilities"), R"({"channel":"beta"})");
  EXPECT_TRUE(update_events().empty());
}

TEST_F(UpdateCommandsTest, TheCapabilitiesNameTheDesktopsAutostartEntryOnlyWhereTheSwitchWritesOne) {
  state_->platform = std::make_shared<PlatformServices>();
  state_->platform->autostart = std::make_shared<const platform::AutostartEntry>(desktop_.registry(), desktop_.processes());
  EXPECT_EQ(answer_text("app_capabilities"), R"({"channel":"beta"})");
  state_->platform->autostart = std::make_shared<const platform::AutostartEntry>(
      desktop_.registry(), desktop_.processes(), platform::XdgAutostart("/home/u/.config/autostart"));
  EXPECT_EQ(answer_text("app_capabilities"),
            R"({"channel":"beta","desktopAutostart":"/home/u/.config/autostart/quillmere.desktop"})");
}

TEST_F(UpdateCommandsTest, TheCapabilitiesSayTheDesktopOnlyOnALinuxX11Desktop) {
  state_->platform = std::make_shared<PlatformServices>();
  EXPECT_EQ(answer_text("app_capabilities"), R"({"channel":"beta"})");
  state_->platform->x11_desktop = true;
  EXPECT_EQ(answer_text("app_capabilities"), R"({"channel":"beta","desktop":"x11"})");
}

TEST_F(UpdateCommandsTest, UpdatesTheAdministratorManagesAreOff) {
  offer("1.9.0", update_package_of(100, 1));
  managed_ = true;
  EXPECT_EQ(answer_text("update_status"), R"({"state":"off"})");
  EXPECT_EQ(answer_text("update_check"), R"({"state":"off"})");
  EXPECT_EQ(task_check(), UpdateStatus::off());
  EXPECT_EQ(answer_text("update_download"), R"({"state":"off"})");
  EXPECT_EQ(answer_text("update_restart"), "error: no update downloaded");
  EXPECT_TRUE(update_events().empty());
  EXPECT_TRUE(server_->asked().empty()) << "no request reaches the server";
  // The policy is read at every use: once it goes, checks run again.
  managed_ = false;
  EXPECT_EQ(answer_text("update_check"), R"({"state":"available","version":"1.9.0"})");
}

TEST_F(UpdateCommandsTest, ASystemPackageDoesNotUpdateItself) {
  offer("1.9.0", update_package_of(100, 1));
  updates_ = make_updates(InstallKind::kSystemPackage);
  EXPECT_EQ(current_update_status(*updates_), UpdateStatus::off());
  EXPECT_EQ(task_check(), UpdateStatus::off());
  EXPECT_TRUE(update_events().empty());
  EXPECT_TRUE(server_->asked().empty());
}

TEST_F(UpdateCommandsTest, ACheckOffersALaterReleaseAndKeepsItsSuccess) {
  offer("1.9.0-beta", update_package_of(100, 1));
  EXPECT_EQ(answer_text("update_check"), R"({"state":"available","version":"1.9.0-beta"})");
  EXPECT_EQ(update_events(), (std::vector<std::string>{R"({"state":"checking"})",
                                                        R"({"state":"available","version":"1.9.0-beta"})"}));
  EXPECT_EQ(answer_text("update_status"), R"({"state":"available","version":"1.9.0-beta"})");
  EXPECT_EQ(updates_->check_record.get().last_success, kStoreCommandNow);
  auto row = read_update_check(*state_->store);
  ASSERT_TRUE(row && *row);
  EXPECT_EQ(**row, (UpdateCheckRow{kStoreCommandNow, kStoreCommandNow}));
  EXPECT_TRUE(updates_->last_check());

  // The next check finds nothing newer: the offer is withdrawn.
  offer("1.8.0", update_package_of(100, 1));
  EXPECT_EQ(answer_text("update_check"), R"({"state":"idle"})");
  EXPECT_FALSE(updates_->pending());
}

TEST_F(UpdateCommandsTest, AFailedCheckIsFailedForTheUserAndQuietForTheTask) {
  ::qm::testing::LogCapture log;
  // Nothing known: the user sees "failed", the task "idle".
  EXPECT_EQ(answer_text("update_check"), R"({"state":"failed"})");
  EXPECT_EQ(update_events(), (std::vector<std::string>{R"({"state":"checking"})", R"({"state":"failed"})"}));
  EXPECT_EQ(task_check(), UpdateStatus::idle());
  EXPECT_EQ(update_events(), (std::vector<std::string>{R"({"state":"checking"})", R"({"state":"idle"})"}));
  EXPECT_TRUE(log.contains("looking for an update failed: Could not resolve hostname"));
  EXPECT_EQ(updates_->check_record.get().last_success, kNeverChecked) << "a failed check is no success";

  // While "available" is shown, a failure keeps it on screen.
  offer("1.9.0", update_package_of(100, 1));
  EXPECT_EQ(answer_text("update_check"), R"({"state":"available","version":"1.9.0"})");
  (void)update_events();
  server_->reply(kManifestAt, {503, 0, {}});
  EXPECT_EQ(answer_text("update_check"), R"({"state":"failed"})");
  EXPECT_EQ(update_events(), (std::vector<std::string>{R"({"state":"checking"})",
                                                        R"({"state":"available","version":"1.9.0"})"}));
  EXPECT_EQ(task_check(), UpdateStatus::available("1.9.0"));
  EXPECT_EQ(answer_text("update_status"), R"({"state":"available","version":"1.9.0"})");
}

TEST_F(UpdateCommandsTest, AManifestWithoutThisPlatformIsIdle) {
  const std::string manifest = R"({"version":"2.0.0","platforms":{"windows-x86_64":{"url":"https://u.example/a","signature":"c2ln"}}})";
  server_->reply(kManifestAt, {200, std::nullopt, {manifest_bytes(manifest)}});
  EXPECT_EQ(answer_text("update_check"), R"({"state":"idle"})");
}

TEST_F(UpdateCommandsTest, BadManifestsEndAsFailedAndNeverInstall) {
  std::string huge = R"({"version":"9.0.0","pad":")" + std::string(10 * 1024 * 1024, 'a') + "\"}";
  const std::string plain_http =
      R"({"version":"9.0.0","platforms":{"linux-x86_64":{"url":"http://updates.example/quillmere.bin","signature":"c2ln"}}})";
  for (const std::string& text : {std::string("not json"), huge, std::string(R"({"version":"1.2"})"),
                                  std::string(R"({"version":"01.2.3","platforms":{}})"),
                                  std::string(R"({"version":"1.2.3-","platforms":{}})"), plain_http}) {
    server_->reply(kManifestAt, {200, std::nullopt, {manifest_bytes(text)}});
    EXPECT_EQ(answer_text("update_check"), R"({"state":"failed"})") << text.substr(0, 60);
    EXPECT_FALSE(updates_->pending());
  }
  EXPECT_EQ(answer_text("update_restart"), "error: no update downloaded");
  EXPECT_TRUE(desktop_.processes().create_calls().empty());
}

TEST_F(UpdateCommandsTest, ASecondCheckAtOnceAnswersChecking) {
  offer("1.9.0", update_package_of(100, 1));
  server_->hold_next();
  auto first = shell_.invoke("settings", "update_check", ordered_json::object());
  server_->wait_until_held();
  EXPECT_EQ(answer_text("update_check"), R"({"state":"checking"})");
  EXPECT_EQ(answer_text("update_download"), R"({"state":"checking"})") << "nothing is pending yet";
  server_->release();
  auto answered = first.wait();
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->text, R"({"state":"available","version":"1.9.0"})");
  EXPECT_EQ(server_->asked(), (std::vector<std::string>{kManifestAt}));
}

TEST_F(UpdateCommandsTest, ADownloadPublishesWholePercentsThenReady) {
  const Bytes package = update_package_of(1000, 7);
  offer("1.9.0", package);
  server_->reply(kPackageAt, {200, 1000, {Bytes(package.begin(), package.begin() + 300),
                                          Bytes(package.begin() + 300, package.begin() + 600),
                                          Bytes(package.begin() + 600, package.end())}});
  ASSERT_EQ(answer_text("update_check"), R"({"state":"available","version":"1.9.0"})");
  (void)update_events();
  EXPECT_EQ(answer_text("update_download"), R"({"state":"ready","version":"1.9.0"})");
  EXPECT_EQ(update_events(), (std::vector<std::string>{
                                 R"({"state":"downloading","version":"1.9.0","percent":0})",
                                 R"({"state":"downloading","version":"1.9.0","percent":30})",
                                 R"({"state":"downloading","version":"1.9.0","percent":60})",
                                 R"({"state":"downloading","version":"1.9.0","percent":100})",
                                 R"({"state":"ready","version":"1.9.0"})",
                             }));
  // Ready: neither a download nor a check transfers anything more.
  const auto asked = server_->asked().size();
  EXPECT_EQ(answer_text("update_download"), R"({"state":"ready","version":"1.9.0"})");
  EXPECT_EQ(answer_text("update_check"), R"({"state":"ready","version":"1.9.0"})");
  EXPECT_EQ(server_->asked().size(), asked);
  EXPECT_TRUE(update_events().empty());
}

TEST_F(UpdateCommandsTest, WithoutALengthTheDownloadStaysAtZeroUntilReady) {
  const Bytes package = update_package_of(1000, 7);
  offer("1.9.0", package);
  server_->reply(kPackageAt, {200, std::nullopt, {Bytes(package.begin(), package.begin() + 500),
                                                  Bytes(package.begin() + 500, package.end())}});
  ASSERT_EQ(answer_text("update_check"), R"({"state":"available","version":"1.9.0"})");
  (void)update_events();
  EXPECT_EQ(answer_text("update_download"), R"({"state":"ready","version":"1.9.0"})");
  EXPECT_EQ(update_events(), (std::vector<std::string>{R"({"state":"downloading","version":"1.9.0","percent":0})",
                                                        R"({"state":"ready","version":"1.9.0"})"}));
}

TEST_F(UpdateCommandsTest, APackageWithoutAValidSignatureIsNotKept) {
  ::qm::testing::LogCapture log;
  const Bytes package = update_package_of(1000, 9);
  const auto stranger = ::qm::testing::UpdateSigningKey::generate();
  const struct {
    const char* what;
    std::string signature;
    const char* error;
  } rows[] = {
      {"another key", stranger.sign("1.9.0", package), "the signature was made by another key"},
      {"another version", signer_.sign("1.8.9", package), "the signature is for version 1.8.9, not 1.9.0"},
      {"damaged", signer_.sign("1.9.0", update_package_of(1000, 10)), "the signature does not match the package"},
  };
  for (const auto& row : rows) {
    offer("1.9.0", package, row.signature);
    ASSERT_EQ(answer_text("update_check"), R"({"state":"available","version":"1.9.0"})") << row.what;
    (void)update_events();
    EXPECT_EQ(answer_text("update_download"), std::string("error: ") + row.error) << row.what;
    EXPECT_EQ(update_events().back(), R"({"state":"available","version":"1.9.0"})") << row.what;
    EXPECT_TRUE(log.contains(std::string("downloading the update failed: ") + row.error)) << row.what;
    ASSERT_TRUE(updates_->pending());
    EXPECT_FALSE(updates_->pending()->package) << row.what;
    EXPECT_TRUE(updates_->pending()->recheck_before_download) << row.what;
  }
  EXPECT_EQ(answer_text("update_restart"), "error: no update downloaded");

  // The next download asks the server again; it now offers another version, properly signed.
  const Bytes fixed = update_package_of(800, 11);
  offer("1.9.1", fixed);
  const auto before = server_->asked().size();
  EXPECT_EQ(answer_text("update_download"), R"({"state":"ready","version":"1.9.1"})");
  EXPECT_EQ(server_->asked(), [&] {
    auto expected = server_->asked();
    expected.resize(before);
    expected.push_back(kManifestAt);
    expected.push_back(kPackageAt);
    return expected;
  }());
  const auto events = update_events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], R"({"state":"downloading","version":"1.9.0","percent":0})");
  EXPECT_EQ(events[1], R"({"state":"downloading","version":"1.9.1","percent":0})");
  EXPECT_EQ(events.back(), R"({"state":"ready","version":"1.9.1"})");
}

TEST_F(UpdateCommandsTest, AReleaseWithdrawnBeforeTheRetryIsNotDownloaded) {
  const Bytes package = update_package_of(100, 9);
  offer("1.9.0", package, signer_.sign("1.9.0", update_package_of(100, 10)));
  ASSERT_EQ(answer_text("update_check"), R"({"state":"available","version":"1.9.0"})");
  ASSERT_EQ(answer_text("update_download"), "error: the signature does not match the package");
  (void)update_events();
  offer("1.8.0", package);  // the server took 1.9.0 back
  const auto before = server_->asked().size();
  EXPECT_EQ(answer_text("update_download"), R"({"state":"idle"})");
  EXPECT_EQ(update_events(), (std::vector<std::string>{R"({"state":"downloading","version":"1.9.0","percent":0})",
                                                        R"({"state":"idle"})"}));
  EXPECT_EQ(server_->asked().size(), before + 1) << "only the manifest was asked";
  EXPECT_FALSE(updates_->pending());

  // A retry whose check fails still downloads the release already offered.
  offer("1.9.0", package, signer_.sign("1.9.0", update_package_of(100, 10)));
  ASSERT_EQ(answer_text("update_check"), R"({"state":"available","version":"1.9.0"})");
  ASSERT_TRUE(answer_text("update_download").starts_with("error: "));
  server_->reply(kPackageAt, {200, package.size(), {package}});
  server_->forget(kManifestAt);
  updates_->change_pending([&](PendingUpdate& update) { update.release.signature = signer_.sign("1.9.0", package); });
  EXPECT_EQ(answer_text("update_download"), R"({"state":"ready","version":"1.9.0"})");
}

TEST_F(UpdateCommandsTest, RestartNeedsADownloadedUpdate) {
  EXPECT_EQ(answer_text("update_restart"), "error: no update downloaded");
  offer("1.9.0", update_package_of(100, 1));
  ASSERT_EQ(answer_text("update_check"), R"({"state":"available","version":"1.9.0"})");
  (void)update_events();
  EXPECT_EQ(answer_text("update_restart"), "error: no update downloaded");
  EXPECT_TRUE(update_events().empty());
  ASSERT_TRUE(updates_->pending()) << "what was pending stays pending";
  EXPECT_EQ(answer_text("update_download"), R"({"state":"ready","version":"1.9.0"})");
  EXPECT_TRUE(order_.empty());
}

TEST_F(UpdateCommandsTest, TheInstallerStartsBeforeTheProgramEnds) {
  const Bytes package = update_package_of(4096, 3);
  offer("1.9.0", package);
  ASSERT_EQ(answer_text("update_check"), R"({"state":"available","version":"1.9.0"})");
  ASSERT_EQ(answer_text("update_download"), R"({"state":"ready","version":"1.9.0"})");
  EXPECT_EQ(answer_text("update_restart"), "null");
  EXPECT_EQ(order_, (std::vector<std::string>{"installer", "end"}));
  EXPECT_EQ(shell_.exit_code(), 0);
  const auto calls = desktop_.processes().create_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].command_line, "\"" + calls[0].application + "\" --passive");
}

TEST_F(UpdateCommandsTest, AFailedInstallerStartKeepsTheProgramAndThePackage) {
  ::qm::testing::LogCapture log;
  offer("1.9.0", update_package_of(100, 3));
  ASSERT_EQ(answer_text("update_check"), R"({"state":"available","version":"1.9.0"})");
  ASSERT_EQ(answer_text("update_download"), R"({"state":"ready","version":"1.9.0"})");
  (void)update_events();
  desktop_.processes().set_start_failure(os::kErrorAccessDenied);
  const std::string error = "the installer could not be started: " + os::system_error_text(os::kErrorAccessDenied);
  EXPECT_EQ(answer_text("update_restart"), "error: " + error);
  EXPECT_TRUE(log.contains("installing the update failed: " + error));
  EXPECT_TRUE(order_.empty()) << "the program goes on";
  EXPECT_FALSE(shell_.exit_code());
  EXPECT_EQ(answer_text("update_status"), R"({"state":"ready","version":"1.9.0"})");
  EXPECT_TRUE(update_events().empty());
  desktop_.processes().set_start_failure(std::nullopt);
  EXPECT_EQ(answer_text("update_restart"), "null");
  EXPECT_EQ(order_, (std::vector<std::string>{"installer", "end"}));
}

}  // namespace
}  // namespace qm::app
