#include "app/commands/library/library_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/library/unmask_with_consent.h"
#include "app/commands/testing/store_command_fixture.h"
#include "core/settings/settings_store.h"
#include "core/store/clips/masking.h"
#include "os/consent.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_accounts.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_consent.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

// The real consent prompt over the simulated desktop's verifier, as the program wires it.
class ClipUnmaskTest : public StoreCommandTest {
 protected:
  ClipUnmaskTest() {
    state_->settings = std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", AppSettings{});
    state_->verify_user_presence = [this](std::optional<std::uint64_t> owner, std::string_view message) {
      if (before_answer_) before_answer_();
      return platform::verify_user_presence({desktop_.threads(), desktop_.windows(), desktop_.monitors(),
                                             desktop_.com(), desktop_.consent(), desktop_.accounts()},
                                            owner.value_or(0), message);
    };
    desktop_.consent().set_hello_availability(os::kAvailabilityAvailable);
  }
  // A masked clip; its id.
  std::string masked(const std::string& text, std::optional<std::string> title = std::nullopt) {
    const std::string id = clip(text);
    if (title) {
      EXPECT_EQ(value("clip_set_title", {{"id", id}, {"title", *title}}), true);
    }
    EXPECT_EQ(value("clip_mask", {{"id", id}}), true);
    take_events();
    return id;
  }
  void language(UiLanguage language) {
    ASSERT_TRUE(state_->settings->update_settings([&](AppSettings& s) { s.language = language; }));
  }
  ordered_json unmask(const std::string& id) { return value("clip_unmask", {{"id", id}}); }
  std::string last_message() {
    const auto requests = desktop_.consent().hello_requests();
    return requests.empty() ? "<no prompt>" : requests.back().message;
  }

  os::Desktop desktop_{env_.os_root()};
  std::function<void()> before_answer_;
};

TEST_F(ClipUnmaskTest, TheUsersAnswerDecides) {
  const std::string c = masked("hidden words");
  desktop_.consent().answer_hello(os::kVerificationCanceled);
  EXPECT_EQ(unmask(c), "declined");
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(integer("SELECT visibility FROM clips WHERE id = ?", c), 1);

  desktop_.consent().answer_hello(os::kVerificationVerified);
  EXPECT_EQ(unmask(c), "unmasked");
  EXPECT_EQ(take_events(), std::vector<std::string>{"clips:changed"});
  EXPECT_EQ(integer("SELECT visibility + 10 * user_unmasked FROM clips WHERE id = ?", c), 10);
  EXPECT_EQ(value("query_clips", {{"query", {{"search", "hidden"}}}}).size(), 1u);

  // Visible now: no prompt at all.
  const std::size_t asked = desktop_.consent().hello_requests().size();
  EXPECT_EQ(unmask(c), "notMasked");
  EXPECT_EQ(desktop_.consent().hello_requests().size(), asked);
  EXPECT_TRUE(take_events().empty());
}

TEST_F(ClipUnmaskTest, NoWayToAskIsUnavailable) {
  const std::string c = masked("hidden");
  desktop_.consent().set_hello_availability(os::kAvailabilityDeviceNotPresent);
  desktop_.consent().answer_credentials(os::CredentialAnswer::fail(8));  // the dialog cannot be shown
  EXPECT_EQ(unmask(c), "unavailable");
  state_->verify_user_presence = nullptr;
  EXPECT_EQ(unmask(c), "unavailable");
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(integer("SELECT visibility FROM clips WHERE id = ?", c), 1);
}

TEST_F(ClipUnmaskTest, ThePromptNamesTheClipInTheSettingsLanguage) {
  const std::string titled = masked("a", "Bank \"PIN\"");
  const std::string untitled = masked("b");
  struct Case {
    UiLanguage language;
    const std::string* clip;
    std::string message;
  };
  const Case cases[] = {
      {UiLanguage::En, &titled, "Quillmere wants to unmask \u201cBank \"PIN\"\u201d."},
      {UiLanguage::En, &untitled, "Quillmere wants to unmask a clip."},
      {UiLanguage::De, &titled, "Quillmere m\u00f6chte die Zensierung von \u201eBank \"PIN\"\u201c aufheben."},
      {UiLanguage::De, &untitled, "Quillmere m\u00f6chte die Zensierung eines Clips aufheben."},
  };
  for (const auto& c : cases) {
    language(c.language);
    desktop_.consent().answer_hello(os::kVerificationCanceled);
    EXPECT_EQ(unmask(*c.clip), "declined");
    EXPECT_EQ(last_message(), c.message);
  }
}

TEST_F(ClipUnmaskTest, TheMainWindowOwnsThePromptWhenThereIsOne) {
  const std::string c = masked("x");
  // Without a main window the prompt still shows.
  desktop_.consent().answer_hello(os::kVerificationCanceled);
  EXPECT_EQ(unmask(c), "declined");
  EXPECT_EQ(desktop_.consent().hello_requests().size(), 1u);

  ASSERT_TRUE(desktop_.windows().register_class(
      {"Test.Main", 0, [this](os::Hwnd h, std::uint32_t m, std::uint64_t w, std::int64_t l) {
         return desktop_.windows().def_window_proc(h, m, w, l);
       }}));
  const os::Hwnd main = *desktop_.windows().create_window({.ex_style = 0, .class_name = "Test.Main", .title = "",
                                                           .style = os::kWsPopup | os::kWsVisible, .x = 100,
                                                           .y = 100, .width = 800, .height = 600});
  shell_.set_window_handle("settings", main);
  std::optional<std::uint64_t> owner;
  before_answer_ = [&] { owner = shell_.window_handle("settings"); };
  desktop_.consent().answer_hello(os::kVerificationVerified);
  EXPECT_EQ(unmask(c), "unmasked");
  EXPECT_EQ(owner, main);
}

TEST_F(ClipUnmaskTest, AClipDeletedWhileThePromptIsOpenIsNotMasked) {
  const std::string c = masked("going away");
  before_answer_ = [&] { exec("DELETE FROM clips WHERE id = ?", c); };
  desktop_.consent().answer_hello(os::kVerificationVerified);
  EXPECT_EQ(unmask(c), "notMasked");
  before_answer_ = nullptr;
  EXPECT_EQ(run("clip_unmask", {{"id", c}}), Answer::failure("clip not found"));
  EXPECT_EQ(run("clip_unmask", {{"id", "x"}}), Answer::failure("invalid clip id x"));
  EXPECT_TRUE(take_events().empty());
}

TEST_F(ClipUnmaskTest, ARulesMaskIsLiftedAfterConsent) {
  const std::string c = clip("masked by a rule");
  const std::vector<Id> ids{*Id::parse(c)};
  ASSERT_TRUE(mask_by_rule(*state_->store, ids, MaskedBy{MaskedBy::Rule{"a rule"}}));
  desktop_.consent().answer_hello(os::kVerificationVerified);
  EXPECT_EQ(unmask(c), "unmasked");
  EXPECT_EQ(integer("SELECT visibility FROM clips WHERE id = ?", c), 0);
}

}  // namespace
}  // namespace qm::app
