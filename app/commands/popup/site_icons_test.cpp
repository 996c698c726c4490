#include "app/commands/popup/popup_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/program_commands.h"
#include "app/commands/testing/store_command_fixture.h"
#include "app/dispatch/dispatch.h"
#include "app/icons/icons_record.h"
#include "app/icons/install_icons.h"
#include "app/shell/headless_shell.h"
#include "base/base64.h"
#include "core/icons/app_icon_store.h"
#include "core/icons/site_icon_store.h"
#include "core/pictures/encode_png.h"
#include "core/store/clips/captured_clip.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_files.h"
#include "os/simulated/simulated_icons.h"
#include "platform/https_client/testing/loopback_https_server.h"
#include "platform/icons/shell_app_icon_extractor.h"
#include "platform/site_icons/https_site_icon_fetcher.h"

namespace qm::app {
namespace {

using platform::testing::LoopbackHttpsServer;
using platform::testing::ServedReply;

const std::string kFaviconPng = [] {
  const Bytes png = *encode_png(2, 2, Bytes(16, 200));
  return std::string(png.begin(), png.end());
}();

// The program's icons as the start installs them: the real symbol store fetching over HTTPS from
// a loopback website, the real icon cache extracting through the simulated desktop, and the popup's
// record handed both, behind the real dispatcher.
class IconCommandsTest : public StoreCommandTest {
 protected:
  IconCommandsTest() {
    server_.set_handler([](const platform::testing::SeenRequest& request) {
      if (request.host == "example.test" && request.path == "/favicon.ico")
        return ServedReply{200, {}, kFaviconPng, ServedReply::Body::kWhole};
      return ServedReply{404, {}, "", ServedReply::Body::kWhole};
    });
    os::ProgramIcon icon;
    icon.width = icon.height = 16;
    icon.bgra.assign(16 * 16 * 4, 0x80);
    desktop_.files().set_program_file("C:\\Windows\\notepad.exe", os::ProgramFile{1'700'000'000'000, icon});
    CapturedClip clip;
    clip.content = to_bytes("from notepad");
    clip.source_app = "Notepad";
    clip.source_exe = "C:\\Windows\\notepad.exe";
    EXPECT_TRUE(insert_captured_clip(*state_->store, clip, kStoreCommandNow));

    auto services = std::make_shared<PlatformServices>();
    platform::HttpsClientOptions options = platform::site_icon_client_options();
    options.test_routes = server_.routes();
    services->site_icon_fetcher = std::make_shared<platform::HttpsSiteIconFetcher>(options);
    services->app_icon_extractor =
        std::make_shared<const platform::ShellAppIconExtractor>(desktop_.icons(), desktop_.com(), desktop_.files());
    state_->platform = services;
    install_icons(shell_, *state_,
                  {env_.data_dir(), std::make_shared<ContentCipher>(MasterKey::random()), [this] { return allowed_.load(); }},
                  shell_.state());
    icons_ = shell_.state().find<IconsRecord>();
    shell_.open_window("popup");
  }
  ~IconCommandsTest() override { icons_->site_icons->stop(); }

  ordered_json domains(const std::string& command, ordered_json list) { return value(command, {{"domains", list}}); }
  std::size_t site_icon_events() const {
    std::size_t count = 0;
    for (const auto& delivered : shell_.delivered())
      if (delivered.event == "site-icons:changed" && delivered.window == "popup") count += delivered.payload == "false";
    return count;
  }

  os::Desktop desktop_{env_.os_root()};
  LoopbackHttpsServer server_{{"example.test"}};
  std::atomic<bool> allowed_{true};
  std::shared_ptr<IconsRecord> icons_;
};

TEST_F(IconCommandsTest, SiteIconsFetchesOverHttpsAndTheKeptOnesAnswerAfterwards) {
  EXPECT_EQ(domains("site_icons", ordered_json::array()), ordered_json::object());
  EXPECT_EQ(domains("site_icons_kept", {"example.test", "unknown.test"}), ordered_json::object());
  EXPECT_TRUE(server_.requests().empty());

  EXPECT_EQ(domains("site_icons", {"example.test", "Example.test", "127.0.0.1"}), ordered_json::object());
  icons_->site_icons->wait_for_loader();
  EXPECT_EQ(server_.request_lines(), std::vector<std::string>{"example.test /favicon.ico"});
  EXPECT_EQ(site_icon_events(), 1u);
  const std::string url = "data:image/png;base64," + base64_encode(as_bytes(kFaviconPng));
  EXPECT_EQ(domains("site_icons_kept", {"example.test", "example.test"}), (ordered_json{{"example.test", url}}));
  EXPECT_EQ(domains("site_icons", {"example.test"}), (ordered_json{{"example.test", url}}));
  icons_->site_icons->wait_for_loader();
  EXPECT_EQ(server_.requests().size(), 1u);  // kept for 30 days

  // Switched off: everything kept goes, and nothing is answered.
  allowed_ = false;
  EXPECT_EQ(domains("site_icons_kept", {"example.test"}), ordered_json::object());
  EXPECT_FALSE(std::filesystem::exists(env_.data_dir() / "site-icons"));
}

TEST_F(IconCommandsTest, ArgumentsAndMissingState) {
  const std::string prefix = "invalid args `domains` for command `site_icons`: ";
  EXPECT_EQ(run("site_icons", ordered_json::object()),
            Answer::failure(prefix + "command site_icons missing required key domains"));
  EXPECT_FALSE(run("site_icons_kept", {{"domains", "example.test"}}).ok);
  EXPECT_FALSE(run("site_icons", {{"domains", {1, 2}}}).ok);

  HeadlessShell bare;
  bare.set_invoke_handler(
      [this](Invoke invoke) { return dispatch_command(std::move(invoke), program_command_table(), source_); });
  auto call = bare.invoke("popup", "app_icons", ordered_json::object());
  EXPECT_EQ(call.wait(), Answer::failure("command app_icons needs the icons state, which is not registered yet"));
}

TEST_F(IconCommandsTest, AppIconsAnswersTheCachedIconsByKey) {
  // The start warmed the cache with the source program of the stored clip.
  const ordered_json icons = value("app_icons", ordered_json::object());
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_TRUE(icons["notepad"].get<std::string>().starts_with("data:image/png;base64,iVBORw0KGgo"));
  EXPECT_TRUE(std::filesystem::exists(env_.data_dir() / "icons" / AppIconStore::icon_file_name("notepad")));

  // A program without an icon is left out; the capture's seam asks through the shared state.
  state_->app_icon_for_process("Ghost", std::string("C:\\Apps\\ghost.exe"));
  desktop_.files().set_program_file("C:\\Apps\\Paint.exe", os::ProgramFile{1, std::nullopt});
  state_->app_icon_for_process(" Paint ", std::string("C:\\Apps\\Paint.exe"));
  const ordered_json after = value("app_icons", ordered_json::object());
  EXPECT_EQ(after.size(), 2u);
  EXPECT_FALSE(after.contains("ghost"));
  EXPECT_TRUE(after.contains("paint"));
}

}  // namespace
}  // namespace qm::app
