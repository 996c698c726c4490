// Serves the real front end to a browser for the end-to-end tests: the loopback shell with the
// embedded pages (each window on the self-test page), the pages' self-test commands, and the
// program's own command table over the data folder the test seeded (LOCALAPPDATA) on a simulated
// desktop of its own (QUILLMERE_OS_ROOT). Prints one JSON line with the port, the run's token and
// each window's page address, then a line for each thing the test should know: {"exit": code} when
// the program asks to exit, {"opened": {"kind", "value"}} for a link or a file's folder the program
// had opened, {"saveDialog": {"title", "type", "name"}} for each save dialog shown and
// {"openDialog": {"title", "type"}} for each open dialog. Reads lines of its standard input,
// {"saveAs": path or null} and {"openAs": path or null} being what the user chooses in the save
// and open dialogs from then on, and runs until that input closes.
// Arguments: the program's start switches ("--demo" stores the sample clips), "--seed-clips=N",
// which stores N numbered text clips before the pages are served, "--seed-library", which
// stores a picture, a file list whose first file exists (in a folder beside the data folder) and
// a link, each copied from a program of its own, "--windows-history=N", which switches the
// system's own clipboard history on and puts N numbered texts into it, and "--with-windows",
// which gives the program its windows on the desktop (hidden at first), as its entry does: then
// the popup can open and be placed. "--seed-programs" puts other programs on the desktop for the
// assign dialog: Word with a window, a Firefox window showing a page of github.com and the
// default browser, Start-menu shortcuts to Word and Calculator, and a clip copied from a site.
// "--seed-browsers" registers Chrome, Edge, Brave and Firefox in the Start menu, Edge as the
// default browser, with Chrome running and the extension in a Chrome and a Brave profile under
// LOCALAPPDATA; a browser program the program starts is told as {"started": program}.
// "--popup-over-editor" (with "--with-windows") puts a text editor in front, whose text area
// pastes at its caret on Ctrl+V and tells each paste as {"pasted": text}, stores the unsaved clip
// "Meeting at noon" and the form "Address" of two fields ("Ada Lovelace", "12 Harbour Lane")
// offered in that editor, and opens the popup over it, as the hotkey does.
// With QUILLMERE_SYNC_ADDRESS naming an address, sync's node runs over QUIC bound to it (else the
// host has no network for sync), with the relay the other sync switches name, and a line {"copy": text} is a text another program copies.
// "--debug-log" writes every log line from DEBUG up to standard error. "--pick-in-forms" puts
// an order form in front whose edit box "Email" (350, 210 lies in it) has the focus, for the field
// pick: the input line {"clickWhenPicking": [x, y]} waits until the key capture awaits a pick's
// click (10 s at most), clicks there with the primary button, and tells {"clicked": true or false}.
// "--serve-browser-pipe" starts the browser bridge as the program's entry does: the host program
// beside this one registered, the bridge switched as the settings say and its pipe served, so a
// real quillmere-browser-host started by a test browser can reach it. The host lets in only a
// server named "quillmere" in its own folder, and the server only that host: the test starts this
// host under that name beside the host program.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <functional>
#include <future>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>
#include <iostream>
#include <thread>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>
#include <spdlog/sinks/stdout_sinks.h>

#include "app/assets/embedded_assets.h"
#include "app/commands/program_commands.h"
#include "app/commands/settings/settings_payload.h"
#include "app/appearance/window_theme_record.h"
#include "app/settings/install_settings.h"
#include "app/configuration/app_configuration.h"
#include "app/shell_loopback/loopback_shell.h"
#include "app/capture/capture_record.h"
#include "app/capture/run_end_notes.h"
#include "app/bridge/bridge_record.h"
#include "app/startup/bridge_and_sync_start.h"
#include "app/startup/bridge_wiring.h"
#include "app/startup/program_windows.h"
#include "app/startup/run_startup.h"
#include "app/startup/start_switches.h"
#include "app/startup/startup_clock.h"
#include "app/startup/sync_wiring.h"
#include "app/state/app_state.h"
#include "app/key_capture/key_capture_record.h"
#include "app/windows/notice/notice_record.h"
#include "app/state/platform_services.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/show_popup.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"
#include "base/data_dir.h"
#include "base/log.h"
#include "core/crypto/blob_files.h"
#include "core/pictures/encode_png.h"
#include "core/store/library/forms.h"
#include "core/store/sqlite_clip_store.h"
#include "os/registry.h"
#include "os/simulated/clipboard_content.h"
#include "os/simulated/desktop.h"
#include "os/simulated/os_root.h"
#include "os/simulated/shell_link_file.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_system_shell.h"
#include "os/simulated/simulated_windows.h"
#include "os/version_resource.h"
#include "os/window_constants.h"
#include "platform/key_capture/key_capture.h"
#include "tests/support/page_test_commands.h"

namespace {

// N numbered text clips of a few words, the newest last, as a long history holds them.
bool seed_clips(qm::ClipStore& store, std::size_t count) {
  for (std::size_t n = 1; n <= count; ++n) {
    qm::CapturedClip clip;
    const std::string text = "Seeded clip " + std::to_string(n) + " with a few words of text to show";
    clip.content = qm::Bytes(text.begin(), text.end());
    clip.size_bytes = text.size();
    clip.source_app = n % 3 == 0 ? "WINWORD" : "Notepad";
    if (!store.insert_captured(std::move(clip))) return false;
  }
  return true;
}

// A picture, a list of files whose first one exists, and a link, each from a program of its own.
bool seed_library(qm::app::AppState& state, const std::filesystem::path& documents) {
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t y = 0; y < 30; ++y)
    for (std::uint32_t x = 0; x < 40; ++x)
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 8), 160, 255});
  const auto png = qm::encode_png(40, 30, rgba);
  if (!png || !state.blob_files) return false;
  auto blob = state.blob_files->write_blob(qm::Id::random_v4(), *png);
  if (!blob) return false;
  qm::CapturedClip picture;
  const std::string info = R"({"width":40,"height":30,"format":"png"})";
  picture.content = qm::Bytes(info.begin(), info.end());
  picture.kind = qm::ClipKind::Image;
  picture.blob_path = *blob;
  picture.size_bytes = png->size();
  picture.source_app = "Snipping Tool";

  std::filesystem::create_directories(documents);
  const std::filesystem::path offer = documents / "Offer 2026.txt";
  std::ofstream(offer) << "The offer";
  qm::CapturedClip files;
  const std::string list = nlohmann::ordered_json::array({offer.string(), (documents / "Budget.xlsx").string()}).dump();
  files.content = qm::Bytes(list.begin(), list.end());
  files.kind = qm::ClipKind::Files;
  files.source_app = "Files";

  qm::CapturedClip link;
  const std::string address = "  https://example.com/quillmere?from=library  ";
  link.content = qm::Bytes(address.begin(), address.end());
  link.source_app = "Firefox";
  for (qm::CapturedClip* clip : {&picture, &files, &link}) {
    if (clip->size_bytes == 0) clip->size_bytes = clip->content.size();
    if (!state.store->insert_captured(std::move(*clip))) return false;
  }
  return true;
}

// The number after a "--name=" argument, 0 when there is none.
std::size_t count_argument(const std::vector<std::string>& arguments, std::string_view name) {
  for (const std::string& argument : arguments) {
    if (!argument.starts_with(name)) continue;
    std::size_t count = 0;
    std::from_chars(argument.data() + name.size(), argument.data() + argument.size(), count);
    return count;
  }
  return 0;
}

// The system's clipboard history on, holding `count` texts, the newest last, as if copied earlier
// (March 2024).
void seed_windows_history(qm::os::Desktop& desktop, std::size_t count) {
  constexpr std::int64_t kTicks2024 = 1709280930LL * 10'000'000 + 116'444'736'000'000'000;
  desktop.registry().set_dword(qm::os::kHkeyCurrentUser, "Software\\Microsoft\\Clipboard", "EnableClipboardHistory", 1);
  for (std::size_t n = 1; n <= count; ++n)
    desktop.clipboard().add_history_item({{qm::os::unicode_text_data("Windows entry " + std::to_string(n))}, false,
                                          "{entry-" + std::to_string(n) + "}", kTicks2024 + static_cast<std::int64_t>(n)});
}

// Other programs of the desktop: what the assign dialog offers as open, installed and default.
bool seed_programs(qm::os::Desktop& desktop, qm::ClipStore& store) {
  constexpr const char* kWord = "C:\\Program Files\\Microsoft Office\\WINWORD.EXE";
  constexpr const char* kFirefox = "C:\\Program Files\\Mozilla Firefox\\firefox.exe";
  desktop.processes().install_executable(kWord, qm::os::VersionResource::described("Microsoft Word"));
  desktop.processes().install_executable(kFirefox, qm::os::VersionResource::described("Firefox"));
  const auto start = [&](const char* image_path, const char* class_name) {
    qm::os::ProgramStart program;
    program.image_path = image_path;
    const std::uint32_t pid = desktop.processes().start_program(program);
    return desktop.windows().create_foreign_window({pid, 0, class_name, "window"});
  };
  start(kWord, "OpusApp");
  desktop.automation().set_window_tree(start(kFirefox, "MozillaWindowClass"),
                                       qm::os::firefox_window_tree("https://github.com/quillmere/issues"));
  desktop.shell().set_default_handler("https", kFirefox);
  const auto programs = desktop.shell().sh_get_known_folder_path(qm::os::KnownFolder::kPrograms, 0);
  if (!programs) return false;
  for (const auto& [name, target] : {std::pair{"Word", kWord}, std::pair{"Calculator", "C:\\Windows\\System32\\calc.exe"}}) {
    qm::os::ShellLinkFile link;
    link.target = target;
    desktop.shell().write_link(std::filesystem::path(*programs) / (std::string(name) + ".lnk"), link);
  }
  qm::CapturedClip news;
  const std::string text = "A headline worth keeping";
  news.content = qm::Bytes(text.begin(), text.end());
  news.size_bytes = text.size();
  news.source_app = "Firefox";
  news.source_exe = kFirefox;
  news.source_site = "news.example.org";
  return bool(store.insert_captured(std::move(news)));
}

// The browsers of the browser page, as "--seed-browsers" says.
bool seed_browsers(qm::os::Desktop& desktop, const std::filesystem::path& local_app_data,
                   const std::function<void(const nlohmann::ordered_json&)>& tell) {
  struct Browser {
    const char* registration;
    const char* name;
    const char* program;
  };
  const Browser browsers[] = {
      {"Google Chrome", "Google Chrome", "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"},
      {"Microsoft Edge", "Microsoft Edge", "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe"},
      {"Brave", "Brave", "C:\\Program Files\\BraveSoftware\\Brave-Browser\\Application\\brave.exe"},
      {"Firefox-308046B0AF4A39CB", "Mozilla Firefox", "C:\\Program Files\\Mozilla Firefox\\firefox.exe"},
  };
  auto& registry = desktop.registry();
  auto& processes = desktop.processes();
  for (const Browser& b : browsers) {
    const std::string key = std::string("Software\\Clients\\StartMenuInternet\\") + b.registration;
    registry.create_key(qm::os::kHkeyCurrentUser, key);
    registry.set_string(qm::os::kHkeyCurrentUser, key, "", b.name);
    registry.set_string(qm::os::kHkeyCurrentUser, key + "\\shell\\open\\command", "", std::string("\"") + b.program + "\"");
    processes.install_executable(b.program, qm::os::VersionResource::described(b.name));
    processes.add_launcher([&processes, tell, program = std::string(b.program)](std::string_view application) -> std::optional<std::uint32_t> {
      if (application != program) return std::nullopt;
      tell({{"started", program}});
      qm::os::ProgramStart start;
      start.image_path = program;
      return processes.start_program(start);
    });
  }
  desktop.shell().set_default_handler("https", browsers[1].program);
  qm::os::ProgramStart chrome;
  chrome.image_path = browsers[0].program;
  processes.start_program(chrome);
  std::error_code error;
  const std::string id = "bbmjaallngaglfedipjbmckdebfahggc";
  std::filesystem::create_directories(local_app_data / "Google" / "Chrome" / "User Data" / "Profile 1" / "Extensions" / id, error);
  if (error) return false;
  std::filesystem::create_directories(local_app_data / "BraveSoftware" / "Brave-Browser" / "User Data" / "Default" / "Extensions" / id, error);
  return !error;
}

// The editor of "--popup-over-editor", in front with its text area focused, and what the popup
// offers there.
bool seed_editor(qm::os::Desktop& desktop, qm::SqliteClipStore& store,
                 const std::function<void(const nlohmann::ordered_json&)>& tell) {
  constexpr const char* kEditor = "C:\\Program Files\\Editor\\editor.exe";
  desktop.processes().install_executable(kEditor, qm::os::VersionResource::described("Text Editor"));
  qm::os::ProgramStart program;
  program.image_path = kEditor;
  const std::uint32_t pid = desktop.processes().start_program(program);
  const qm::os::Hwnd main = desktop.windows().create_foreign_window(
      {.process_id = pid, .class_name = "Editor", .title = "notes.txt - Text Editor", .rect = {100, 100, 900, 700}});
  const qm::os::Hwnd text = desktop.windows().create_foreign_window(
      {.process_id = pid,
       .thread_id = desktop.windows().get_window_thread_process_id(main).thread_id,
       .class_name = "Edit",
       .title = "",
       .style = qm::os::kWsVisible | 0x40000000,
       .rect = {110, 140, 890, 690},
       .parent = main});
  desktop.input().paste_on_ctrl_v(text, [&desktop, tell] {
    std::optional<std::string> pasted = desktop.clipboard().text_of_another_program();
    tell({{"pasted", pasted ? nlohmann::ordered_json(*pasted) : nlohmann::ordered_json()}});
    return pasted;
  });
  desktop.windows().user_activates(text);

  auto captured = [&](const std::string& words) -> std::optional<qm::Id> {
    qm::CapturedClip clip;
    clip.content = qm::Bytes(words.begin(), words.end());
    clip.size_bytes = words.size();
    clip.source_app = "Text Editor";
    clip.source_process = "editor.exe";
    auto stored = store.insert_captured(std::move(clip));
    return stored ? std::optional(stored->clip.id) : std::nullopt;
  };
  const auto name = captured("Ada Lovelace"), street = captured("12 Harbour Lane");
  if (!name || !street || !captured("Meeting at noon")) return false;
  auto form = qm::create_form(store, "Address");
  if (!form || !*form) return false;
  const qm::Id id = (*form)->id;
  // Its fields in this order; linking the clips saves them, as a form's fields must be.
  const std::vector<qm::Id> fields{*name, *street};
  if (!qm::add_clips_to_form(store, id, fields)) return false;
  const qm::CollectionPlaces places{false, {{qm::AssignmentTarget::App{"Text Editor", "editor.exe", std::nullopt}}}};
  return bool(qm::set_form_places(store, id, places));
}

// The order form of "--pick-in-forms", in front with its edit box "Email" focused.
bool seed_forms(qm::os::Desktop& desktop) {
  qm::os::ProgramStart program;
  program.image_path = "C:\\Program Files\\Forms\\forms.exe";
  desktop.processes().install_executable(program.image_path, qm::os::VersionResource::described("Order Forms"));
  const std::uint32_t pid = desktop.processes().start_program(program);
  const qm::os::Hwnd window = desktop.windows().create_foreign_window(
      {.process_id = pid, .class_name = "FormsWindow", .title = "Order - Forms", .rect = {100, 100, 900, 700}});
  qm::os::AutomationNode email;
  email.control_type = qm::os::kUiaEditControlType;
  email.name = "Email";
  email.value = "";
  email.text = "";
  email.rect = qm::os::Rect{300, 200, 500, 230};
  email.framework_id = "Win32";
  qm::os::AutomationNode root;
  root.control_type = qm::os::kUiaWindowControlType;
  root.name = "Forms";
  root.rect = qm::os::Rect{100, 100, 900, 700};
  root.children = {email};
  desktop.automation().set_window_tree(window, std::move(root));
  desktop.windows().user_activates(window);
  return desktop.automation().focus_element(window, "Email");
}

// A click once a pick has begun (its hint is up, which comes after its mouse hook) and the key
// capture awaits its click; false when none came to await it.
bool click_when_picking(qm::os::Desktop& desktop, const std::shared_ptr<qm::platform::KeyCapture>& keys,
                        const std::shared_ptr<qm::app::NoticeRecord>& notice, std::int32_t x, std::int32_t y) {
  constexpr std::uint8_t kReadyForClick = 0;
  const auto begun = [&] {
    const auto hint = notice ? notice->pick_hint.get() : std::nullopt;
    return hint && hint->key == "toast.fieldPick.hint" && keys && keys->pick_state() == kReadyForClick;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!begun()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  desktop.input().click({x, y});
  return true;
}

// Opens the popup over the window in front on the event loop, as the hotkey does, and waits.
bool open_popup(qm::app::Shell& shell, const std::shared_ptr<qm::app::PopupRecord>& popup) {
  auto shown = std::make_shared<std::promise<void>>();
  auto done = shown->get_future();
  if (!popup || !shell.post([popup, shown] {
        qm::app::show_popup(*popup, std::nullopt, {qm::app::PopupRequestKind::BySettings});
        shown->set_value();
      }))
    return false;
  return done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qm;
  const auto arguments = app::read_program_arguments(std::span<const char* const>(argv + 1, argc - 1)).usable;
  if (std::ranges::find(arguments, std::string("--debug-log")) != arguments.end()) {
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    sink->set_level(spdlog::level::debug);
    log::add_sink(std::move(sink));
  }
  // The desktop outlives the shell, whose state holds the program's services on it.
  os::Desktop desktop(os::os_root(), os::ClockMode::kRealTime);
  if (const std::size_t entries = count_argument(arguments, "--windows-history=")) seed_windows_history(desktop, entries);
  const app::AppConfiguration config = testing::with_self_test_pages(app::build_app_context(app::embedded_assets()));
  // What the test is told comes in whole lines, whichever thread tells it.
  std::mutex told_mutex;
  auto tell = [&](const nlohmann::ordered_json& line) {
    std::lock_guard lock(told_mutex);
    std::cout << line.dump() << std::endl;
  };
  // The user of the save dialogs, as the test's last {"saveAs"} line says; none closes them.
  std::mutex save_mutex;
  std::optional<std::filesystem::path> save_as;
  std::optional<std::filesystem::path> open_as;
  app::LoopbackShellOptions options;
  options.opened = [&](std::string_view kind, std::string_view value) -> std::expected<void, std::string> {
    tell({{"opened", {{"kind", std::string(kind)}, {"value", std::string(value)}}}});
    return {};
  };
  options.save_dialog = [&](const app::SaveFileDialog& dialog) {
    tell({{"saveDialog", {{"title", dialog.title}, {"type", dialog.type_name}, {"name", dialog.default_name}}}});
    std::lock_guard lock(save_mutex);
    return save_as;
  };
  options.open_dialog = [&](const app::OpenFileDialog& dialog) {
    tell({{"openDialog", {{"title", dialog.title}, {"type", dialog.type_name}}}});
    std::lock_guard lock(save_mutex);
    return open_as;
  };
  auto shell = app::LoopbackShell::start(config, std::move(options));
  if (!shell) {
    std::fprintf(stderr, "%s\n", shell.error().c_str());
    return 1;
  }
  auto dir = data_dir();
  if (!dir) {
    std::fprintf(stderr, "%s\n", dir.error().c_str());
    return 1;
  }
  (*shell)->state().manage(std::make_shared<app::WindowThemeRecord>());
  app::install_settings((*shell)->state());
  app::StartupContext context{desktop, *dir, std::make_shared<app::StartupClock>()};
  if (const auto sync = app::sync_network_switches(); sync.address) {
    context.sync_network = sync.transport();
    context.sync_relay = sync.relay;
  }
  auto records = app::run_startup(**shell, context, app::read_start_switches(arguments));
  if (!records) {
    std::fprintf(stderr, "the program could not start: %s\n", records.error().message.c_str());
    return 1;
  }
  (*shell)->state().manage_all(**records);
  const std::shared_ptr<app::AppState> state = (*records)->find<app::AppState>();
  // Made after the start and dropped before its stop steps run, as the program's entry does.
  std::unique_ptr<app::ProgramWindows> windows;
  if (std::find(arguments.begin(), arguments.end(), "--with-windows") != arguments.end()) {
    auto made = app::ProgramWindows::create(desktop, **shell, config.windows);
    if (!made) {
      std::fprintf(stderr, "the windows could not be made: %s\n", made.error().c_str());
      return 1;
    }
    windows = std::move(*made);
    app::name_own_windows_to_key_capture(**shell);
  }
  // The start empties the history before the pages' tests copy anything into it.
  (void)(*records)->find<app::CaptureRecord>()->run_end->wait_previous_run_checked(std::chrono::seconds(30));
  if (!seed_clips(*state->store, count_argument(arguments, "--seed-clips="))) {
    std::fprintf(stderr, "the clips could not be seeded\n");
    return 1;
  }
  if (std::ranges::find(arguments, std::string("--seed-library")) != arguments.end() &&
      !seed_library(*state, dir->parent_path() / "Documents")) {
    std::fprintf(stderr, "the library could not be seeded\n");
    return 1;
  }

  if (std::ranges::find(arguments, std::string("--seed-programs")) != arguments.end() &&
      !seed_programs(desktop, *state->store)) {
    std::fprintf(stderr, "the programs could not be seeded\n");
    return 1;
  }

  if (std::ranges::find(arguments, std::string("--seed-browsers")) != arguments.end() &&
      !seed_browsers(desktop, dir->parent_path(), tell)) {
    std::fprintf(stderr, "the browsers could not be seeded\n");
    return 1;
  }

  if (std::ranges::find(arguments, std::string("--serve-browser-pipe")) != arguments.end()) {
    app::BridgeStartPorts ports = app::native_host_ports(desktop, *dir);
    app::connect_bridge_start(ports, (*shell)->state().find<app::BridgeRecord>(), **shell, *state);
    if (!state->settings || !state->platform || !state->platform->policy) {
      std::fprintf(stderr, "the browser bridge could not be started\n");
      return 1;
    }
    app::start_browser_bridge(ports, state->settings->current_settings(), *state->platform->policy);
  }

  if (std::ranges::find(arguments, std::string("--popup-over-editor")) != arguments.end() &&
      !(seed_editor(desktop, *state->store, tell) && open_popup(**shell, (*records)->find<app::PopupRecord>()))) {
    std::fprintf(stderr, "the popup could not be opened over the editor\n");
    return 1;
  }

  if (std::ranges::find(arguments, std::string("--pick-in-forms")) != arguments.end() && !seed_forms(desktop)) {
    std::fprintf(stderr, "the order form could not be put in front\n");
    return 1;
  }
  const auto key_record = (*records)->find<app::KeyCaptureRecord>();
  const std::shared_ptr<platform::KeyCapture> keys = key_record ? key_record->key_capture : nullptr;
  const auto notice = (*records)->find<app::NoticeRecord>();

  testing::PageTestCommands page_tests(**shell);
  (*shell)->set_invoke_handler([self_test = page_tests.handler()](app::Invoke invoke) {
    if (invoke.command.starts_with("page_test_")) return self_test(std::move(invoke));
    return app::invoke_handler(std::move(invoke));
  });

  nlohmann::ordered_json pages = nlohmann::ordered_json::object();
  for (const auto& w : config.windows) pages[std::string(w.label)] = (*shell)->page_address(w.label);
  const nlohmann::ordered_json hello = {{"port", (*shell)->port()}, {"token", (*shell)->token()},
                                        {"policy", config.security.page_policy}, {"pages", pages}};
  tell(hello);

  // The program asking to exit (app_quit) is told to the test as a line of its own; the host
  // itself keeps serving until the test lets it go.
  std::atomic<bool> stopping = false;
  std::jthread exit_watch([&] {
    while (!stopping) {
      if (auto code = (*shell)->wait_for_exit(std::chrono::milliseconds(100))) {
        tell({{"exit", *code}});
        return;
      }
    }
  });

  // The test runner holds the other end; when it goes, so does this host.
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto said = nlohmann::ordered_json::parse(line, nullptr, false);
    if (!said.is_object()) continue;
    auto chosen = [&](const char* key) {
      return said[key].is_string() ? std::optional<std::filesystem::path>(said[key].get<std::string>()) : std::nullopt;
    };
    if (said.contains("copy") && said["copy"].is_string())
      desktop.clipboard().copy({0, {os::unicode_text_data(said["copy"].get<std::string>())}});
    if (said.contains("clickWhenPicking") && said["clickWhenPicking"].is_array() && said["clickWhenPicking"].size() == 2 &&
        said["clickWhenPicking"][0].is_number_integer() && said["clickWhenPicking"][1].is_number_integer()) {
      tell({{"clicked", click_when_picking(desktop, keys, notice, said["clickWhenPicking"][0].get<std::int32_t>(),
                                           said["clickWhenPicking"][1].get<std::int32_t>())}});
      continue;
    }
    std::lock_guard lock(save_mutex);
    if (said.contains("saveAs")) save_as = chosen("saveAs");
    if (said.contains("openAs")) open_as = chosen("openAs");
  }
  stopping = true;
  exit_watch.join();
  windows.reset();
  auto steps = state->run->take_stop_steps();
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) (*step)();
  return 0;
}
