#pragma once

// The program started over a simulated desktop as it starts itself, for the settings commands'
// tests: the real command table, store, settings file and hotkeys. The runtime the commands run
// on is the test's own and ends before the desktop does.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/settings/settings_payload.h"
#include "app/shell/headless_shell.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"
#include "core/settings/settings_store.h"
#include "core/store/clips/capture.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/sqlite_clip_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "runtime/runtime.h"
#include "tests/support/started_program.h"

namespace qm::app {

class StartedProgramTest : public StartedProgram {
 protected:
  using ordered_json = nlohmann::ordered_json;

  void SetUp() override {
    desktop_.processes().set_own_image_path("C:\\Program Files\\Quillmere\\Quillmere.exe");
  }

  void start() {
    start_program();
    if (HasFatalFailure()) return;
    apply_ = shell_.state().find<SettingsApplyRecord>();
    ASSERT_TRUE(apply_);
    shell_.run_posted();
  }

  std::optional<Answer> invoke(std::string_view command, const ordered_json& args = ordered_json::object()) {
    auto answer = shell_.invoke("settings", std::string(command), args).wait();
    shell_.run_posted();
    return answer;
  }
  ordered_json ok(std::string_view command, const ordered_json& args = ordered_json::object()) {
    auto answer = invoke(command, args);
    EXPECT_TRUE(answer && answer->ok) << command << " " << args.dump() << ": " << (answer ? answer->text : "no answer");
    return answer && answer->ok ? ordered_json::parse(answer->text) : ordered_json();
  }
  // The error text of a call that must fail.
  std::string error(std::string_view command, const ordered_json& args = ordered_json::object()) {
    auto answer = invoke(command, args);
    EXPECT_TRUE(answer && !answer->ok) << command << " " << args.dump() << " succeeded";
    return answer ? answer->text : "<no answer>";
  }
  // A text clip as capture stores it; its id.
  Id text_clip(const std::string& text, TimeMs at = 1'714'514'400'000) {
    CapturedClip c;
    c.content = to_bytes(text);
    c.source_app = "Notepad";
    auto out = insert_captured_clip(*state_->store, c, at);
    EXPECT_TRUE(out) << out.error().text();
    return out ? out->clip.id : Id();
  }
  AppSettings settings() const { return state_->settings->current_settings(); }

  std::shared_ptr<SettingsApplyRecord> apply_;
};

}  // namespace qm::app
