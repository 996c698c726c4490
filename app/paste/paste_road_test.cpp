// The main road as the user walks it, over a real start on the simulated desktop: the hotkey
// opens the popup over an editor, a clip is chosen, the popup hides, the editor pastes the clip
// and the clipboard gets its earlier content back.
#include <chrono>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/capture/run_end_notes.h"
#include "app/paste/paste_record.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "app/windows/popup/popup_record.h"
#include "core/capture/capture_host.h"
#include "core/keys/hotkey.h"
#include "core/settings/settings_store.h"
#include "core/store/clips/marks.h"
#include "core/store/clips/save_new_clip.h"
#include "core/crypto/blob_files.h"
#include "core/pictures/encode_png.h"
#include "core/pictures/picture_file_name.h"
#include "core/placeholders/local_moment.h"
#include "os/simulated/simulated_system_shell.h"
#include "app/paste/install_paste.h"
#include "app/paste/picture_paste.h"
#include "base/atomic_file.h"
#include "core/store/sqlite_clip_store.h"
#include "os/simulated/clipboard_content.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "os/virtual_keys.h"
#include "os/window_constants.h"
#include "platform/hotkey/hotkey_slot.h"
#include "platform/key_capture/key_capture.h"
#include "runtime/runtime.h"
#include "tests/support/started_program.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

constexpr std::uint32_t kPasteRoadVkV = 0x56;

class PasteRoadTest : public StartedProgram {
 public:
  void SetUp() override {
    start_program(SettingsAtStart::Left);
    if (HasFatalFailure()) return;
    popup_ = records_->find<PopupRecord>();
    host_ = records_->find<CaptureRecord>()->host;
    popup_->seams.show_toast = [this](std::string_view key) {
      std::lock_guard lock(toasts_mutex_);
      toasts_.emplace_back(key);
    };
    ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.hotkey = "Ctrl+Alt+V"; }));
    ASSERT_EQ(state_->platform->hotkeys.popup->hotkey_set_binding(*parse_hotkey("Ctrl+Alt+V")),
              platform::HotkeyOutcome::Registered);
    const std::vector<Hotkey> chords{*parse_hotkey("Ctrl+Alt+V")};
    popup_->key_capture->set_passing_chords(chords);
    editor_ = editor_window("C:\\Program Files\\Editor\\editor.exe", os::kIntegrityMedium, &text_);
    desktop_.windows().user_activates(text_);
  }

  // Another program's editor: a main window with a text area that pastes at its caret.
  os::Hwnd editor_window(std::string image, std::uint32_t integrity, os::Hwnd* text_area) {
    os::ProgramStart start;
    start.image_path = std::move(image);
    start.integrity = integrity;
    const std::uint32_t pid = desktop_.processes().start_program(start);
    const os::Hwnd main =
        desktop_.windows().create_foreign_window({.process_id = pid, .class_name = "Editor", .title = "notes.txt"});
    *text_area = desktop_.windows().create_foreign_window(
        {.process_id = pid,
         .thread_id = desktop_.windows().get_window_thread_process_id(main).thread_id,
         .class_name = "Edit",
         .title = "",
         .style = os::kWsVisible | 0x40000000,
         .rect = {110, 140, 890, 690},
         .parent = main});
    desktop_.input().paste_on_ctrl_v(*text_area, [this] { return desktop_.clipboard().text_of_another_program(); });
    return main;
  }

  void open_popup() {
    desktop_.input().press_chord({os::kVkLControl, os::kVkLMenu}, kPasteRoadVkV);
    settle();
    ASSERT_TRUE(popup_on_screen());
  }
  bool popup_on_screen() { return desktop_.windows().is_window_visible(*shell_.window_handle("popup")); }
  std::optional<Answer> invoke(std::string_view command, ordered_json args) {
    auto answer = shell_.invoke("popup", std::string(command), args).wait();
    settle();
    return answer;
  }
  // The answer's JSON text, or its error text.
  std::string answer_of(std::string_view command, ordered_json args) {
    auto answer = invoke(command, std::move(args));
    if (!answer) return "<no answer>";
    return answer->ok ? answer->text : "error: " + answer->text;
  }
  std::string paste(const Clip& clip, std::optional<bool> plain = std::nullopt) {
    ordered_json args{{"id", id_text(clip.id)}};
    if (plain) args["plain"] = *plain;
    return answer_of("paste_clip", args);
  }

  void other_program_copies(std::vector<os::ClipboardData> formats) {
    ASSERT_TRUE(desktop_.clipboard().copy({.window = editor_, .formats = std::move(formats)}));
  }
  Clip captured(std::string text, std::optional<RichParts> rich = std::nullopt) {
    CapturedClip clip;
    clip.content = Bytes(text.begin(), text.end());
    clip.source_app = "Text Editor";
    clip.source_process = "editor.exe";
    clip.rich = std::move(rich);
    clip.size_bytes = text.size();
    auto stored = state_->store->insert_captured(std::move(clip));
    EXPECT_TRUE(stored);
    return stored->clip;
  }
  Clip written(std::string text) {
    auto stored = save_new_clip(*state_->store, text, std::nullopt, {}, false, std::nullopt, false);
    EXPECT_TRUE(stored && *stored);
    return **stored;
  }
  // A picture clip with its stored file, titled or not.
  Clip picture(const Bytes& png, std::optional<std::string> title = std::nullopt, bool masked = false) {
    auto blob = state_->blob_files->write_blob(Id::random_v4(), png);
    EXPECT_TRUE(blob);
    CapturedClip clip;
    const std::string info = fmt::format(R"({{"width":2,"height":2,"format":"PNG","hash":"{}"}})", png.size() + counter_++);
    clip.content = Bytes(info.begin(), info.end());
    clip.kind = ClipKind::Image;
    clip.blob_path = *blob;
    clip.masked = masked;
    clip.size_bytes = png.size();
    auto stored = state_->store->insert_captured(std::move(clip));
    EXPECT_TRUE(stored);
    if (title) {
      EXPECT_TRUE(set_title(*state_->store, stored->clip.id, title));
    }
    return stored->clip;
  }
  // An Explorer window on a real folder with the focus in its items, in front.
  os::Hwnd explorer_on(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const os::Hwnd window = desktop_.shell().open_explorer_window(folder);
    desktop_.windows().user_activates(desktop_.shell().explorer_parts(window)->items);
    return window;
  }
  std::string untitled_name(const Clip& clip, bool english) {
    const LocalMoment at = local_moment(clip.created_at);
    return picture_file_name(std::nullopt,
                             {at.date.year, at.date.month, at.date.day, at.seconds_of_day / 3600,
                              at.seconds_of_day % 3600 / 60},
                             english);
  }
  static Bytes png_of_two_pixels() {
    const Bytes rgba{255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255, 255, 255, 255, 255};
    return *encode_png(2, 2, rgba);
  }
  static Bytes file_bytes(const std::filesystem::path& file) {
    auto read = read_file(file);
    return read ? *read : Bytes{};
  }
  void restore_setting(bool on) {
    ASSERT_TRUE(state_->settings->update_settings([on](AppSettings& s) { s.restore_clipboard_after_paste = on; }));
  }
  std::optional<std::string> clipboard_text() { return desktop_.clipboard().text_of_another_program(); }
  std::string pasted() { return desktop_.input().text_pasted(text_); }
  std::vector<std::string> toasts() {
    std::lock_guard lock(toasts_mutex_);
    return toasts_;
  }
  std::size_t events(std::string_view name) { return StartedProgram::events(name, "popup").size(); }

  std::shared_ptr<PopupRecord> popup_;
  std::shared_ptr<CaptureHost> host_;
  os::Hwnd editor_ = 0;
  os::Hwnd text_ = 0;
  std::size_t counter_ = 0;
  std::mutex toasts_mutex_;
  std::vector<std::string> toasts_;
};

TEST_F(PasteRoadTest, AChosenClipGoesIntoTheEditorAndTheEarlierClipboardComesBack) {
  restore_setting(true);
  other_program_copies({os::unicode_text_data("what the user copied")});
  const Clip clip = captured("Dear Ms. Novak,", RichParts{.rtf = Bytes{'{', '}'}, .html = std::nullopt});
  open_popup();

  EXPECT_EQ(paste(clip), "\"pasted\"");
  EXPECT_EQ(pasted(), "Dear Ms. Novak,") << "exactly the clip's text";
  EXPECT_FALSE(popup_on_screen());
  EXPECT_EQ(desktop_.windows().get_foreground_window(), editor_);
  EXPECT_EQ(clipboard_text(), "what the user copied");
  EXPECT_FALSE(popup_->pasting_into_target.load());
  EXPECT_TRUE(toasts().empty());
  auto stored = state_->store->get_clip(clip.id);
  ASSERT_TRUE(stored && *stored);
  EXPECT_TRUE((*stored)->last_pasted_at) << "the paste is recorded";
  EXPECT_NE(host_->current_clip(), clip.id) << "the clipboard holds the earlier content again";
}

TEST_F(PasteRoadTest, WithoutRestoringTheClipStaysOnTheClipboardWithItsFormats) {
  restore_setting(false);
  other_program_copies({os::unicode_text_data("earlier")});
  const Clip clip = captured("formatted", RichParts{.rtf = Bytes{'{', '\\', 'b', '}'}, .html = std::nullopt});
  const std::uint32_t rtf = desktop_.clipboard().register_clipboard_format("Rich Text Format");

  open_popup();
  EXPECT_EQ(paste(clip), "\"pasted\"");
  EXPECT_EQ(clipboard_text(), "formatted");
  EXPECT_TRUE(desktop_.clipboard().block_of(rtf)) << "with its rich formats";
  EXPECT_EQ(host_->current_clip(), clip.id) << "the clipboard now holds the clip's stored text";
  // Pasted clips are kept from the cloud clipboard unless the user hands them over.
  const std::uint32_t cloud = desktop_.clipboard().register_clipboard_format("CanUploadToCloudClipboard");
  const std::uint32_t history = desktop_.clipboard().register_clipboard_format("CanIncludeInClipboardHistory");
  EXPECT_TRUE(desktop_.clipboard().block_of(cloud));
  EXPECT_FALSE(desktop_.clipboard().block_of(history));
  CapturedClip secret;
  secret.content = to_bytes("hunter2");
  secret.masked = true;
  const Clip masked = state_->store->insert_captured(std::move(secret)).value().clip;
  open_popup();
  EXPECT_EQ(paste(masked), "\"pasted\"");
  EXPECT_TRUE(desktop_.clipboard().block_of(cloud) && desktop_.clipboard().block_of(history))
      << "a masked clip is kept out of both";

  // A plain paste always restores, then puts the clip back with its formats.
  other_program_copies({os::unicode_text_data("earlier again")});
  open_popup();
  EXPECT_EQ(paste(clip, true), "\"pasted\"");
  EXPECT_EQ(pasted(), "formattedhunter2formatted");
  EXPECT_EQ(clipboard_text(), "formatted");
  EXPECT_TRUE(desktop_.clipboard().block_of(rtf));

  // With the setting on the plain paste leaves the earlier content.
  restore_setting(true);
  other_program_copies({os::unicode_text_data("kept")});
  open_popup();
  EXPECT_EQ(paste(clip, true), "\"pasted\"");
  EXPECT_EQ(clipboard_text(), "kept");
}

TEST_F(PasteRoadTest, ATextPasteAlwaysPutsTheEarlierContentBack) {
  restore_setting(false);
  other_program_copies({os::unicode_text_data("earlier")});
  open_popup();
  EXPECT_EQ(answer_of("paste_text", ordered_json{{"text", "UPPER"}, {"sourceClipId", nullptr}}), "\"pasted\"");
  EXPECT_EQ(pasted(), "UPPER");
  EXPECT_EQ(clipboard_text(), "earlier");

  // The clip it was made from goes on the clipboard after it, as the setting keeps pasted clips.
  const Clip source = captured("upper");
  open_popup();
  EXPECT_EQ(answer_of("paste_text", ordered_json{{"text", "UPPER"}, {"sourceClipId", id_text(source.id)}}),
            "\"pasted\"");
  EXPECT_EQ(clipboard_text(), "upper");
}

TEST_F(PasteRoadTest, TwoPastesStartedAtOnceRunOneAfterTheOther) {
  restore_setting(true);
  other_program_copies({os::unicode_text_data("earlier")});
  const Clip first = captured("first;");
  const Clip second = captured("second;");
  open_popup();
  auto a = shell_.invoke("popup", "paste_clip", ordered_json{{"id", id_text(first.id)}});
  auto b = shell_.invoke("popup", "paste_clip", ordered_json{{"id", id_text(second.id)}});
  auto answer_a = a.wait();
  auto answer_b = b.wait();
  ASSERT_TRUE(answer_a && answer_b);
  EXPECT_EQ(answer_a->text, "\"pasted\"");
  EXPECT_EQ(answer_b->text, "\"pasted\"");
  const std::string both = pasted();
  EXPECT_TRUE(both == "first;second;" || both == "second;first;") << both;
  EXPECT_EQ(clipboard_text(), "earlier") << "the second saved what the first had put back";
}

TEST_F(PasteRoadTest, PlaceholdersFillOnlyInClipsTheUserWrote) {
  const Clip copied = captured("due {Date}");
  ASSERT_TRUE(state_->store->set_pinned(copied.id, true));
  open_popup();
  EXPECT_EQ(paste(copied), "\"pasted\"");
  EXPECT_EQ(pasted(), "due {Date}") << "a captured clip keeps its braces";

  // Written at 23:30 UTC; two hours east of UTC it is the next day already.
  const char* zone = std::getenv("TZ");
  const std::optional<std::string> old_zone = zone ? std::optional<std::string>(zone) : std::nullopt;
  setenv("TZ", "EET-2", 1);
  tzset();
  const TimeMs evening = 1'772'667'000'000;  // 2026-03-04 23:30 UTC
  clock_->hold_back(system_now_ms() - evening);
  const Clip mine = written("due {Date}");
  open_popup();
  EXPECT_EQ(paste(mine), "\"pasted\"");
  EXPECT_EQ(pasted(), "due {Date}due 2026-03-05");
  clock_->hold_back(0);
  if (old_zone) setenv("TZ", old_zone->c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST_F(PasteRoadTest, WhereThePasteCannotGoTheClipStaysOnTheClipboardWithItsToast) {
  const Clip clip = captured("clip");
  // The popup opened over a program with higher rights: the keys would not reach it.
  os::Hwnd admin_text = 0;
  const os::Hwnd admin = editor_window("C:\\Program Files\\Admin\\admin.exe", os::kIntegrityHigh, &admin_text);
  desktop_.windows().user_activates(admin_text);
  open_popup();
  EXPECT_EQ(paste(clip), "\"clipboardSetOnly\"");
  EXPECT_EQ(clipboard_text(), "clip");
  EXPECT_EQ(desktop_.input().text_pasted(admin_text), "");

  desktop_.windows().user_activates(text_);
  open_popup();
  desktop_.windows().destroy_foreign_window(editor_);  // the target closes before the choice
  EXPECT_EQ(paste(clip), "\"clipboardSetOnly\"");

  // The popup was opened while its target refuses to come back.
  os::Hwnd other_text = 0;
  editor_window("C:\\Program Files\\Other\\other.exe", os::kIntegrityMedium, &other_text);
  desktop_.windows().user_activates(other_text);
  open_popup();
  popup_->paste_target.set(admin);
  desktop_.windows().refuse_next_foreground(10);
  EXPECT_EQ(paste(clip), "\"clipboardSetOnly\"");

  EXPECT_EQ(toasts(), (std::vector<std::string>{"toast.pasteElevated", "toast.copied", "toast.pasteElevatedSwitch"}));
  EXPECT_EQ(host_->current_clip(), clip.id);
}

TEST_F(PasteRoadTest, ASticyPopupStaysAndTakesTheKeysBackAfterThePaste) {
  const Clip clip = captured("sticky");
  open_popup();
  ASSERT_TRUE(invoke("popup_set_sticky", ordered_json{{"sticky", true}}));
  const std::size_t keys_before = events("popup:keys");
  EXPECT_EQ(paste(clip), "\"pasted\"");
  EXPECT_EQ(pasted(), "sticky");
  EXPECT_TRUE(popup_on_screen());
  EXPECT_GT(events("popup:keys"), keys_before + 1) << "the hide and the paste's end both tell the page";
}

TEST_F(PasteRoadTest, ClipIdsInAnyFormAndClipsThatAreGone) {
  const Clip clip = captured("by any id");
  open_popup();
  std::string upper = id_text(clip.id);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(answer_of("paste_clip", ordered_json{{"id", upper}}), "\"pasted\"");
  const std::string hex = id_text(clip.id);
  const std::string hyphens = fmt::format("{}-{}-{}-{}-{}", hex.substr(0, 8), hex.substr(8, 4), hex.substr(12, 4),
                                          hex.substr(16, 4), hex.substr(20));
  open_popup();
  EXPECT_EQ(answer_of("paste_clip", ordered_json{{"id", hyphens}, {"plain", nullptr}}), "\"pasted\"");
  EXPECT_EQ(pasted(), "by any idby any id");

  EXPECT_EQ(answer_of("paste_clip", ordered_json{{"id", "abc"}}), "error: invalid clip id abc");
  EXPECT_EQ(answer_of("paste_text", ordered_json{{"text", "x"}, {"sourceClipId", "abc"}}),
            "error: invalid clip id abc");
  EXPECT_EQ(answer_of("paste_clip", ordered_json{{"id", id_text(Id::random_v4())}}), "error: clip not found");
  EXPECT_EQ(answer_of("paste_clip", ordered_json{{"id", 7}}).rfind("error: invalid args `id` for command `paste_clip`", 0),
            0u);
  EXPECT_EQ(pasted(), "by any idby any id") << "nothing more was pasted";
}

TEST_F(PasteRoadTest, APictureChosenOverAFolderBecomesAPngFileThere) {
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.language = UiLanguage::En; }));
  const std::filesystem::path folder = env_.data_dir().parent_path() / "Pictures";
  const Bytes png = png_of_two_pixels();
  const Clip plan = picture(png, "Plan: Q1/Q2?");
  const Clip notes = picture(png, "notes. . .");
  const Clip untitled = picture(png, "...");
  explorer_on(folder);
  for (const Clip& clip : {plan, notes, untitled, untitled, untitled}) {
    open_popup();
    EXPECT_EQ(paste(clip), "\"pasted\"");
  }
  const std::string name = untitled_name(untitled, true);
  for (const std::string& file : {std::string("Plan_ Q1_Q2_.png"), std::string("notes.png"), name + ".png",
                                 name + " (2).png", name + " (3).png"})
    EXPECT_EQ(file_bytes(folder / file), png) << file;
  EXPECT_TRUE(toasts().empty()) << "a picture pasted as a file needs no toast";
  EXPECT_TRUE(desktop_.input().injected_keys().empty() ||
              std::ranges::none_of(desktop_.input().injected_keys(), [](const auto& k) { return k.vk == kPasteRoadVkV; }))
      << "no keys were sent";
  EXPECT_TRUE(log_.has(spdlog::level::info, "a picture was pasted as a file"));

  // German wording on the desktop's own folder.
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.language = UiLanguage::De; }));
  const os::Hwnd desk = desktop_.shell().desktop_window();
  desktop_.windows().user_activates(desktop_.shell().explorer_parts(desk)->items);
  open_popup();
  EXPECT_EQ(paste(untitled), "\"pasted\"");
  const auto desktop_folder = *desktop_.shell().sh_get_known_folder_path(os::KnownFolder::kDesktop, 0);
  EXPECT_EQ(file_bytes(std::filesystem::path(desktop_folder) / (untitled_name(untitled, false) + ".png")), png);
}

TEST_F(PasteRoadTest, APictureGoesTheOrdinaryWayWhereNoFileMayBeWritten) {
  const std::filesystem::path folder = env_.data_dir().parent_path() / "Shots";
  const Bytes png = png_of_two_pixels();
  const os::Hwnd explorer = explorer_on(folder);
  const Clip masked = picture(png, "secret", true);
  open_popup();
  EXPECT_EQ(paste(masked), "\"pasted\"") << "pasted with the keys instead";

  // The address bar has the focus: no folder.
  const Clip plain = picture(png, "plain");
  desktop_.windows().user_activates(desktop_.shell().explorer_parts(explorer)->address);
  open_popup();
  EXPECT_EQ(paste(plain), "\"pasted\"");

  // The setting is off.
  desktop_.windows().user_activates(desktop_.shell().explorer_parts(explorer)->items);
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.paste_pictures_as_files = false; }));
  open_popup();
  EXPECT_EQ(paste(plain), "\"pasted\"");

  // The file cannot be made: nothing of it stays, and the ordinary paste follows.
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.paste_pictures_as_files = true; }));
  std::filesystem::create_directories(folder / "plain.png.tmp");
  open_popup();
  EXPECT_EQ(paste(plain), "\"pasted\"");
  EXPECT_TRUE(log_.contains("a picture could not be pasted as a file: "));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
      << "only the obstacle is there";
}

TEST_F(PasteRoadTest, CtrlVInAFolderWritesTheClipboardsPicture) {
  const std::filesystem::path folder = env_.data_dir().parent_path() / "Drop";
  const os::Hwnd explorer = explorer_on(folder);
  const Bytes png = png_of_two_pixels();
  auto record = records_->find<PasteRecord>();

  // The clipboard holds files beside the picture: nothing is written.
  other_program_copies({os::png_data(png), os::files_data({"C:\\a.txt"})});
  picture_paste_worker(record, explorer);
  EXPECT_TRUE(std::filesystem::is_empty(folder));

  other_program_copies({os::png_data(png)});
  picture_paste_worker(record, explorer);
  picture_paste_worker(record, editor_);  // no folder there
  ASSERT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
  const auto written = std::filesystem::directory_iterator(folder)->path();
  EXPECT_EQ(written.extension(), ".png");
  EXPECT_EQ(file_bytes(written), png);

  // The keyboard hook reports Ctrl+V in the folder the Explorer watch names: a worker of its own.
  ASSERT_TRUE(popup_->key_capture->start_key_capture());
  popup_->key_capture->set_picture_window(explorer);
  desktop_.input().press_chord({os::kVkLControl}, kPasteRoadVkV);
  // Key capture's worker hands the report on by itself: wait (bounded) until it did.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (record->picture_workers.started() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  record->picture_workers.join_all();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
}

TEST_F(PasteRoadTest, ACopyHidesThePopupAndShowsTheCardOnTheRow) {
  auto record = records_->find<PasteRecord>();
  std::vector<std::pair<std::optional<std::uint64_t>, core::ScreenRect>> cards;
  record->notices.show_copy_confirmation = [&](std::optional<std::uint64_t> popup, core::ScreenRect rect) {
    cards.emplace_back(popup, rect);
  };
  const Clip clip = captured("copied, not pasted");
  open_popup();
  const os::Hwnd popup = *shell_.window_handle("popup");
  const os::Point inner = desktop_.windows().client_to_screen(popup, {0, 0}).value();
  EXPECT_EQ(answer_of("copy_clip", ordered_json{{"id", id_text(clip.id)},
                                                {"anchor", {{"x", 10}, {"y", 40}, {"width", 100}, {"height", 20}}}}),
            "true");
  EXPECT_FALSE(popup_on_screen());
  EXPECT_EQ(desktop_.windows().get_foreground_window(), editor_) << "the foreground handed back";
  EXPECT_EQ(clipboard_text(), "copied, not pasted");
  EXPECT_EQ(pasted(), "") << "nothing pasted";
  EXPECT_EQ(host_->current_clip(), clip.id);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].first, popup);
  EXPECT_EQ(cards[0].second, (core::ScreenRect{inner.x + 10 - 34, inner.y + 40 - 30, 168, 80}));

  // A text made from the clip names no clip the clipboard holds; an array anchor reads alike.
  open_popup();
  EXPECT_EQ(answer_of("copy_text", ordered_json{{"text", "COPIED"}, {"sourceClipId", id_text(clip.id)},
                                                {"anchor", {10, 40, 100, 20}}}),
            "true");
  EXPECT_EQ(clipboard_text(), "COPIED");
  EXPECT_EQ(host_->current_clip(), std::nullopt);
  EXPECT_EQ(host_->capture_status(), std::nullopt) << "a ready text is no stored clip's content";
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[1].second, cards[0].second);
  EXPECT_TRUE(toasts().empty());
}

// The card through the start's own wiring: the notice window shows it on the row, letting clicks
// through, without taking the focus from the editor.
TEST_F(PasteRoadTest, ACopyShowsItsCardInTheNoticeWindowOnTheRow) {
  const Clip clip = captured("copied for the card");
  open_popup();
  const os::Hwnd popup = *shell_.window_handle("popup");
  const os::Hwnd notice = *shell_.window_handle("notice");
  const os::Point inner = desktop_.windows().client_to_screen(popup, {0, 0}).value();
  EXPECT_EQ(answer_of("copy_clip", ordered_json{{"id", id_text(clip.id)},
                                                {"anchor", {{"x", 10}, {"y", 40}, {"width", 100}, {"height", 20}}}}),
            "true");
  settle();
  std::vector<std::string> copied;
  for (const auto& d : shell_.delivered())
    if (d.event == "notice:copied" && d.window == "notice") copied.push_back(d.payload);
  ASSERT_EQ(copied.size(), 1u) << "the card's event reaches the notice page";
  EXPECT_TRUE(desktop_.windows().is_window_visible(notice));
  EXPECT_EQ(desktop_.windows().get_window_rect(notice).value(),
            (os::Rect{inner.x + 10 - 34, inner.y + 40 - 30, inner.x + 10 - 34 + 168, inner.y + 40 - 30 + 80}));
  EXPECT_TRUE(desktop_.windows().snapshot(notice)->ex_style & os::kWsExTransparent);
  EXPECT_EQ(desktop_.windows().get_foreground_window(), editor_);
}

TEST_F(PasteRoadTest, AStickyPopupConfirmsTheCopyItselfAndAFailedCopySaysSo) {
  auto record = records_->find<PasteRecord>();
  std::size_t cards = 0;
  record->notices.show_copy_confirmation = [&](std::optional<std::uint64_t>, core::ScreenRect) { ++cards; };
  const Clip clip = captured("sticky copy");
  open_popup();
  ASSERT_TRUE(invoke("popup_set_sticky", ordered_json{{"sticky", true}}));
  EXPECT_EQ(answer_of("copy_clip", ordered_json{{"id", id_text(clip.id)}, {"anchor", nullptr}}), "true");
  EXPECT_TRUE(popup_on_screen());
  EXPECT_EQ(cards, 0u);
  ASSERT_TRUE(invoke("popup_set_sticky", ordered_json{{"sticky", false}}));

  other_program_copies({os::unicode_text_data("before")});
  const auto status = host_->published_status();
  desktop_.clipboard().fail_next(os::ClipboardCall::kSetData, 5, 20);
  EXPECT_EQ(answer_of("copy_text", ordered_json{{"text", "lost"}}), "false");
  EXPECT_FALSE(popup_on_screen());
  EXPECT_EQ(cards, 0u);
  EXPECT_EQ(host_->published_status(), status) << "a failed write leaves the status";
  EXPECT_TRUE(log_.contains("copying to the clipboard failed: "));
  EXPECT_EQ(toasts(), (std::vector<std::string>{"toast.copied", "toast.copyFailed"}));

  EXPECT_EQ(answer_of("copy_clip", ordered_json{{"id", id_text(Id::random_v4())}}), "error: clip not found");
  EXPECT_EQ(answer_of("copy_clip", ordered_json{{"id", id_text(clip.id)}, {"anchor", {{"x", 1}}}}).rfind(
                "error: invalid args `anchor` for command `copy_clip`", 0),
            0u);
}

TEST_F(PasteRoadTest, ResolutionGivesPicturesFilesAndMaskedClipsAsTheyAreToBePasted) {
  auto record = records_->find<PasteRecord>();
  const auto resolve = [&](const Clip& clip, bool with_formats = true) {
    auto resolved = resolve_clip_text(*record, clip.id, with_formats);
    EXPECT_TRUE(resolved && *resolved);
    return **resolved;
  };
  // A picture whose file is gone pastes its description.
  const Clip shot = picture(png_of_two_pixels());
  std::filesystem::remove(state_->blob_files->resolve(*shot.blob_path).value());
  EXPECT_EQ(resolve(shot).content, PasteContent(paste_content::Text{"2 \u00D7 2 \u00B7 PNG"}));
  EXPECT_FALSE(resolve(shot).source.stored_text_unchanged);

  CapturedClip files;
  const std::string list = R"(["C:\\a.txt","C:\\b.txt"])";
  files.content = Bytes(list.begin(), list.end());
  files.kind = ClipKind::Files;
  const Clip listed = state_->store->insert_captured(std::move(files)).value().clip;
  EXPECT_EQ(resolve(listed).content, PasteContent(paste_content::Files{{"C:\\a.txt", "C:\\b.txt"}}));

  // A masked clip pastes its real text; only the clipboard may not name it afterwards.
  CapturedClip secret;
  secret.content = to_bytes("hunter2");
  secret.masked = true;
  const Clip masked = state_->store->insert_captured(std::move(secret)).value().clip;
  const ResolvedClip real = resolve(masked);
  EXPECT_EQ(real.content, PasteContent(paste_content::Text{"hunter2"}));
  EXPECT_EQ(real.source, (PasteSource{.clip = masked.id, .stored_text_unchanged = false, .from_stored_clip = true}));

  // Unsaved: the braces as stored, with the clip's formats; plain: without them.
  const RichParts rich{.rtf = Bytes{'{', '}'}, .html = std::nullopt};
  const Clip braces = captured("on {Date}", rich);
  EXPECT_EQ(resolve(braces).content, PasteContent(paste_content::Rich{"on {Date}", rich}));
  EXPECT_EQ(resolve(braces, false).content, PasteContent(paste_content::Text{"on {Date}"}));
  EXPECT_TRUE(resolve(braces).source.stored_text_unchanged);
}

TEST_F(PasteRoadTest, TheClipboardPlaceholderStandsForTheProgramsOwnCopyOfAClip) {
  auto record = records_->find<PasteRecord>();
  const Clip signature = written("Kind regards, Ann");
  open_popup();
  ASSERT_EQ(answer_of("copy_clip", ordered_json{{"id", id_text(signature.id)}}), "true");
  const Clip letter = written("{Clipboard} / {Clipboard} / {Zwischenablage}");
  const std::size_t opens = desktop_.clipboard().open_attempts().size();
  auto resolved = resolve_clip_text(*record, letter.id, true);
  ASSERT_TRUE(resolved && *resolved);
  EXPECT_EQ((*resolved)->content,
            PasteContent(paste_content::Text{"Kind regards, Ann / Kind regards, Ann / Kind regards, Ann"}));
  EXPECT_EQ((*resolved)->source.clipboard_clip, signature.id);
  EXPECT_FALSE((*resolved)->source.stored_text_unchanged);
  EXPECT_EQ(desktop_.clipboard().open_attempts().size(), opens + 1) << "the clipboard is read once";

  // Another program's copy the program does not know of leaves the placeholder unfilled.
  host_->set_current_clip(std::nullopt);
  other_program_copies({os::unicode_text_data("Kind regards, Ann")});
  auto unfilled = resolve_clip_text(*record, letter.id, true);
  ASSERT_TRUE(unfilled && *unfilled);
  EXPECT_EQ((*unfilled)->source.clipboard_clip, std::nullopt);
  EXPECT_EQ(state_->clipboard_text(), std::nullopt) << "the lists read the same rule";
}

// The paste asks what has the focus in the program in front: a file of a folder window takes no
// text, so a text clip chosen there gives its toast and no keys; the editor's own edit box still
// takes it.
TEST_F(PasteRoadTest, ATextClipChosenOverAFileOfAFolderWindowIsNotTyped) {
  const Clip clip = captured("Dear Ms. Novak,");
  const os::Hwnd folder = explorer_on(env_.data_dir().parent_path() / "Documents");
  os::AutomationNode file;
  file.control_type = os::kUiaListItemControlType;
  file.name = "report.docx";
  os::AutomationNode items;
  items.control_type = os::kUiaListControlType;
  items.children = {file};
  os::AutomationNode root;
  root.children = {items};
  desktop_.automation().set_window_tree(folder, root);
  ASSERT_TRUE(desktop_.automation().focus_element(folder, "report.docx"));
  open_popup();
  EXPECT_EQ(paste(clip), "\"failed\"");
  EXPECT_EQ(toasts(), (std::vector<std::string>{"toast.noTextTarget"}));
  EXPECT_TRUE(std::ranges::none_of(desktop_.input().injected_keys(), [](const auto& k) { return k.vk == kPasteRoadVkV; }))
      << "no keys were sent";
  EXPECT_TRUE(log_.has(spdlog::level::info, "paste focus: NotText (control type 50007)"));

  os::AutomationNode edit;
  edit.control_type = os::kUiaEditControlType;
  edit.class_name = "Edit";
  edit.name = "notes";
  edit.native_window = text_;
  desktop_.automation().set_window_tree(editor_, [&] {
    os::AutomationNode main;
    main.children = {edit};
    return main;
  }());
  ASSERT_TRUE(desktop_.automation().focus_element(editor_, "notes"));
  desktop_.windows().user_activates(text_);
  open_popup();
  EXPECT_EQ(paste(clip), "\"pasted\"");
  EXPECT_EQ(pasted(), "Dear Ms. Novak,");
  EXPECT_TRUE(log_.has(spdlog::level::info, "paste focus: TextOnly (control type 50004)"));
}

TEST(PicturePasteEnabledTest, ThePolicySwitchesTheFeatureOffWhateverTheSetting) {
  AppState state;
  EXPECT_TRUE(picture_paste_enabled(state, true));
  EXPECT_FALSE(picture_paste_enabled(state, false));
  std::optional<bool> policy;
  state.policy_flag = [&](std::string_view name) {
    EXPECT_EQ(name, "DisableExplorerPaste");
    return policy;
  };
  policy = true;
  EXPECT_FALSE(picture_paste_enabled(state, true));
  policy = false;
  EXPECT_TRUE(picture_paste_enabled(state, true));
}

}  // namespace
}  // namespace qm::app
