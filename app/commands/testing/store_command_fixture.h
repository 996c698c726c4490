#pragma once

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "core/crypto/content_cipher.h"
#include "core/store/clips/capture.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/clips/save_new_clip.h"
#include "core/store/db/query.h"
#include "core/store/library/collections.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/runtime.h"
#include "testing/temp_env.h"

namespace qm::app {

inline constexpr TimeMs kStoreCommandNow = 1'714'514'400'000;  // 2024-04-30T22:00:00Z

class StoreCommandClock final : public Clock {
 public:
  TimeMs now_ms() const override { return kStoreCommandNow; }
};

// The real dispatcher and command table over a real store in a fresh data folder, with the
// library window open to see the events.
class StoreCommandTest : public ::testing::Test {
 protected:
  using ordered_json = nlohmann::ordered_json;

  StoreCommandTest() {
    std::filesystem::create_directories(env_.data_dir() / "blobs");
    state_->clock = std::make_shared<StoreCommandClock>();
    auto opened = open_store(env_.data_dir() / "quillmere.db", std::make_shared<ContentCipher>(MasterKey::random()),
                             state_->clock);
    EXPECT_TRUE(opened) << opened.error().text();
    state_->store = *opened;
    EXPECT_TRUE(state_->store->migrate_and_index());
    shell_.set_invoke_handler(
        [this](Invoke invoke) { return dispatch_command(std::move(invoke), program_command_table(), source_); });
    shell_.state().manage(state_);
    shell_.open_window("settings");
  }

  Answer run(const std::string& command, const ordered_json& args) {
    auto call = shell_.invoke("settings", command, args);
    auto answer = call.wait();
    EXPECT_TRUE(answer) << command << ": no answer";
    EXPECT_EQ(call.answer_count(), 1u) << command;
    return answer.value_or(Answer::failure("<no answer>"));
  }
  // The answer of a call that must succeed.
  ordered_json value(const std::string& command, const ordered_json& args) {
    Answer answer = run(command, args);
    EXPECT_TRUE(answer.ok) << command << " " << args.dump() << ": " << answer.text;
    return answer.ok ? ordered_json::parse(answer.text) : ordered_json();
  }
  // The events delivered since the last call, in order.
  std::vector<std::string> take_events() {
    std::vector<std::string> events;
    auto delivered = shell_.delivered();
    for (std::size_t i = seen_events_; i < delivered.size(); ++i) {
      EXPECT_EQ(delivered[i].payload, "null") << delivered[i].event;
      events.push_back(delivered[i].event);
    }
    seen_events_ = delivered.size();
    return events;
  }

  // A new form through the command; its id.
  std::string create(const std::string& name) {
    ordered_json form = value("form_create", {{"name", name}});
    take_events();
    return form.is_object() ? form["id"].get<std::string>() : "";
  }
  // A clip as capture stores it, copied from Notepad; its id.
  std::string captured(const std::string& content, ClipKind kind = ClipKind::Text, TimeMs at = kStoreCommandNow) {
    CapturedClip c;
    c.content = to_bytes(content);
    c.kind = kind;
    c.source_app = "Notepad";
    auto out = insert_captured_clip(*state_->store, c, at);
    EXPECT_TRUE(out) << out.error().text();
    return out ? id_text(out->clip.id) : "";
  }
  // A captured text clip, saved unless asked otherwise; its id.
  std::string clip(const std::string& text, bool saved = true) {
    std::string id = captured(text);
    if (saved && !id.empty()) {
      const Id ids[] = {*Id::parse(id)};
      EXPECT_TRUE(save_or_forget_many(*state_->store, ids, true));
    }
    return id;
  }
  // A text the user wrote in the library (a saved clip whose placeholders are filled); its id.
  std::string written(const std::string& text) {
    auto out = save_new_clip(*state_->store, text, std::nullopt, {}, false, std::nullopt, false);
    EXPECT_TRUE(out && *out);
    return out && *out ? id_text((*out)->id) : "";
  }
  std::int64_t integer(std::string_view sql, const std::string& id) {
    auto locked = state_->store->lock();
    auto count = run_count(locked.db(), sql, {SqlValue::text(id)});
    EXPECT_TRUE(count) << count.error().text();
    return count ? static_cast<std::int64_t>(*count) : -1;
  }
  // The 32-digit id in the hyphenated form: upper case in braces, or behind "urn:uuid:".
  static std::string hyphenated(const std::string& id, bool braced_upper) {
    std::string out = id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" + id.substr(16, 4) + "-" +
                      id.substr(20);
    if (!braced_upper) return "urn:uuid:" + out;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "{" + out + "}";
  }
  // Runs a statement with the id as its one parameter; the rows it changed.
  std::int64_t exec(std::string_view sql, const std::string& id) {
    auto locked = state_->store->lock();
    auto changed = run_changes(locked.db(), sql, {SqlValue::text(id)});
    EXPECT_TRUE(changed) << changed.error().text();
    return changed.value_or(-1);
  }
  std::int64_t revision(const std::string& form) { return integer("SELECT revision FROM forms WHERE id = ?", form); }
  bool saved(const std::string& clip) { return integer("SELECT saved FROM clips WHERE id = ?", clip) == 1; }
  // The form as `forms` lists it, or null.
  ordered_json listed(const std::string& id) {
    for (const auto& form : value("forms", ordered_json::object()))
      if (form["id"] == id) return form;
    return nullptr;
  }

  ::qm::testing::TempEnv env_;
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  runtime::Runtime runtime_{{.worker_threads = 2}};
  RuntimeSource source_ = [this]() -> runtime::Runtime& { return runtime_; };
  HeadlessShell shell_;
  std::size_t seen_events_ = 0;
};

}  // namespace qm::app
