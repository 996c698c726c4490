#include "app/startup/library_wiring.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"
#include "app/windows/popup/popup_record.h"
#include "core/settings/settings_store.h"
#include "os/consent.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_consent.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

// The start's wiring: the library's and the popup's unmask ask through the desktop's verifier,
// and both answer by the same rule.
class LibraryWiringTest : public StoreCommandTest {
 protected:
  LibraryWiringTest() {
    state_->settings = std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", AppSettings{});
    wire_library(desktop_, state_, popup_.get());
    shell_.state().manage(popup_);
    shell_.open_window("popup");
    desktop_.consent().set_hello_availability(os::kAvailabilityAvailable);
  }
  ~LibraryWiringTest() override { shell_.state().manage_all(StateStore{}); }

  os::Desktop desktop_{env_.os_root()};
  std::shared_ptr<PopupRecord> popup_ = std::make_shared<PopupRecord>();
};

TEST_F(LibraryWiringTest, BothWindowsUnmaskThroughTheDesktopsPrompt) {
  ASSERT_TRUE(state_->verify_user_presence);
  ASSERT_TRUE(popup_->seams.unmask_consent_text);
  const std::string library = clip("from the library"), popup = clip("from the popup");
  for (const std::string& id : {library, popup}) ASSERT_EQ(value("clip_mask", {{"id", id}}), true);

  desktop_.consent().answer_hello(os::kVerificationVerified);
  EXPECT_EQ(value("clip_unmask", {{"id", library}}), "unmasked");
  desktop_.consent().answer_hello(os::kVerificationVerified);
  auto answer = shell_.invoke("popup", "popup_clip_unmask", ordered_json{{"id", popup}}).wait();
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, Answer::success("\"unmasked\""));
  const auto requests = desktop_.consent().hello_requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].message, "Quillmere m\u00f6chte die Zensierung eines Clips aufheben.");
  EXPECT_EQ(integer("SELECT COUNT(*) FROM clips WHERE visibility = 0 AND id = ?", popup), 1);
}

}  // namespace
}  // namespace qm::app
