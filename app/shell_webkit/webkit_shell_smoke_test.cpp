// The real shell under a virtual display: four windows with web views, the built front end from
// the embedded files, each page's self-test through the real bridge.

#include "app/shell_webkit/webkit_shell.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include <signal.h>

#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/assets/embedded_assets.h"
#include "app/configuration/app_configuration.h"
#include "app/shell_webkit/testing/file_manager_bus.h"
#include "app/shell_webkit/testing/foreign_site.h"
#include "tests/support/program_process.h"
#include "tests/support/xvfb_display.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"
#include "tests/support/page_test_commands.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;

class WebkitShellSmoke : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The toolkit keeps caches and settings in the user's folders; these tests keep theirs apart.
    home_ = std::make_unique<testing::TempDir>();
    for (const char* name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      setenv(name, (home_->path() / name).c_str(), 1);
    write_desktop_browser();
    display_ = testing::XvfbDisplay::start();
  }

  // The desktop's default browser for https: addresses, a program that writes down the arguments
  // it was started with, one a line, after their count. Named before the toolkit first reads the
  // desktop's programs.
  static void write_desktop_browser() {
    const auto data = home_->path() / "XDG_DATA_HOME";
    std::filesystem::create_directories(data / "applications");
    std::filesystem::create_directories(home_->path() / "XDG_CONFIG_HOME");
    const auto browser = home_->path() / "browser";
    std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n";
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
    std::ofstream(data / "applications" / "quillmere-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << browser.string()
        << " %u\nMimeType=x-scheme-handler/https;\n";
    std::ofstream(home_->path() / "XDG_CONFIG_HOME" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=quillmere-test-browser.desktop\n";
  }

  // What the desktop's browser was last started with: its arguments, or none yet.
  static std::optional<std::vector<std::string>> browser_arguments() {
    std::ifstream in(home_->path() / "browser.args");
    if (!in) return std::nullopt;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static void TearDownTestSuite() {
    display_.reset();
    home_.reset();
  }

  void SetUp() override {
    ASSERT_NE(display_, nullptr) << "no virtual display could be started";
    WebkitShellOptions options;
    options.open_address = [this](std::string_view address) {
      std::lock_guard lock(opened_mutex_);
      opened_.emplace_back(address);
      return std::expected<void, std::string>();
    };
    make_shell(std::move(options));
  }

  void make_shell(WebkitShellOptions options) {
    commands_.reset();
    shell_.reset();
    auto made = WebkitShell::create(config_, std::move(options));
    ASSERT_TRUE(made) << made.error();
    shell_ = std::move(*made);
    commands_ = std::make_unique<testing::PageTestCommands>(*shell_);
    shell_->set_invoke_handler(commands_->handler());
    ASSERT_TRUE(shell_->create_windows());
  }

  // Runs the event loop until `done` holds (checked from another thread) or `limit` passes;
  // true when `done` held.
  bool run_until(std::function<bool()> done, std::chrono::milliseconds limit) {
    std::atomic<bool> met = false;
    std::jthread watch([&](std::stop_token stop) {
      const auto until = std::chrono::steady_clock::now() + limit;
      while (!stop.stop_requested() && std::chrono::steady_clock::now() < until) {
        if (done()) {
          met = true;
          break;
        }
        std::this_thread::sleep_for(20ms);
      }
      (void)shell_->quit(0);
    });
    shell_->run();
    return met;
  }

  bool all_reported() { return commands_->reports().size() == kWindowLabels.size(); }

  std::vector<std::string> opened() {
    std::lock_guard lock(opened_mutex_);
    return opened_;
  }

  // Runs script in the window's page, as the page's own script would.
  void run_in_page(std::string_view label, const std::string& script) {
    webkit_web_view_evaluate_javascript(shell_->web_view(label), script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // The text of what an expression in the window's page comes to ("" when it throws, or when no
  // answer comes within 30 s: a late one fills its own share of the result).
  std::string page_text(std::string_view label, const std::string& expression) {
    auto result = std::make_shared<Answered>();
    webkit_web_view_evaluate_javascript(
        shell_->web_view(label), expression.c_str(), static_cast<gssize>(expression.size()), nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* done, gpointer data) {
          const std::unique_ptr<std::shared_ptr<Answered>> held(static_cast<std::shared_ptr<Answered>*>(data));
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), done, nullptr);
          char* text = value ? jsc_value_to_string(value) : nullptr;
          (*held)->set(text ? text : "");
          g_free(text);
          if (value) g_object_unref(value);
        },
        new std::shared_ptr<Answered>(result));
    run_until([&] { return result->get().has_value(); }, 30s);
    return result->get().value_or("");
  }

  // The text the system clipboard holds now, as another program would read it.
  std::string clipboard_text() {
    auto result = std::make_shared<Answered>();
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        +[](GtkClipboard*, const gchar* text, gpointer data) {
          const std::unique_ptr<std::shared_ptr<Answered>> held(static_cast<std::shared_ptr<Answered>*>(data));
          (*held)->set(text ? text : "");
        },
        new std::shared_ptr<Answered>(result));
    run_until([&] { return result->get().has_value(); }, 10s);
    return result->get().value_or("");
  }

  // A text answered on the loop, read from the watch thread.
  struct Answered {
    void set(std::string value) {
      std::lock_guard lock(mutex);
      text = std::move(value);
    }
    std::optional<std::string> get() {
      std::lock_guard lock(mutex);
      return text;
    }
    std::mutex mutex;
    std::optional<std::string> text;
  };

  static inline std::unique_ptr<testing::TempDir> home_;
  static inline std::unique_ptr<testing::XvfbDisplay> display_;
  testing::TempEnv env_;
  const AppConfiguration config_ = testing::with_self_test_pages(build_app_context(embedded_assets()));
  std::unique_ptr<WebkitShell> shell_;
  std::unique_ptr<testing::PageTestCommands> commands_;
  std::mutex opened_mutex_;
  std::vector<std::string> opened_;  // what the shell opened in the user's browser
};

TEST_F(WebkitShellSmoke, EveryWindowsPageCallsACommandAndReceivesAnEventUnderThePolicy) {
  for (std::string_view label : kWindowLabels) ASSERT_TRUE(shell_->show(label));
  ASSERT_TRUE(run_until([&] { return all_reported(); }, 150s)) << "not every page reported";
  const auto reports = commands_->reports();
  for (std::string_view label : kWindowLabels) {
    const std::string window(label);
    ASSERT_TRUE(reports.contains(window)) << window;
    const auto& r = reports.at(window);
    // Each page's calls arrive as its own window's: the answer and the event name it back.
    EXPECT_EQ(r.answer, (ordered_json{{"window", window}, {"pong", true}})) << window;
    EXPECT_EQ(r.event, (ordered_json{{"window", window}})) << window;
    EXPECT_TRUE(r.inline_script_blocked) << window << ": an inline script ran";
  }
}

TEST_F(WebkitShellSmoke, HiddenWindowsLoadTheirPagesToo) {
  ASSERT_TRUE(run_until([&] { return all_reported(); }, 150s)) << "not every hidden page reported";
  for (std::string_view label : kWindowLabels) EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(shell_->gtk_window(label))));
}

TEST_F(WebkitShellSmoke, APageNavigatedAwayFromTheProgramsOriginGetsNoAnswer) {
  ASSERT_TRUE(run_until([&] { return all_reported(); }, 150s));
  testing::ForeignSite site;
  testing::LogCapture log;
  // Windows keep to the program's pages (below); this is the page that got past that rule.
  WebKitWebView* view = shell_->web_view("popup");
  const gulong rule = g_signal_handler_find(view, G_SIGNAL_MATCH_ID, g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW),
                                            0, nullptr, nullptr, nullptr);
  ASSERT_NE(rule, 0u);
  g_signal_handler_disconnect(view, rule);
  webkit_web_view_load_uri(view, site.address().c_str());
  ASSERT_TRUE(run_until([&] { return site.asked_for("/posted"); }, 60s)) << "the foreign page did not load";
  // Whatever the program sends now must not reach the foreign page.
  ASSERT_TRUE(shell_->emit(EventTarget::all(), "page-test:event", ordered_json{{"window", "popup"}}));
  run_until([] { return false; }, 1500ms);
  EXPECT_FALSE(site.asked_for("/answered")) << "the foreign page got an answer or an event";
  EXPECT_EQ(commands_->pings().at("popup"), 1) << "the foreign page's command reached the program";
  EXPECT_TRUE(log.has(spdlog::level::warn,
                      "a page of another origin in the popup window called the program; it gets no answer"));
}

// Links and scripts of a page lead nowhere but to the program's own pages: an address the pages
// may open goes to the user's browser, any other stays unvisited, and the page stays.
TEST_F(WebkitShellSmoke, APageNavigatesOnlyWithinTheProgramsOrigin) {
  ASSERT_TRUE(run_until([&] { return all_reported(); }, 150s));
  testing::ForeignSite site;
  testing::LogCapture log;
  const std::string refused = "the popup window's page tried to leave the program's pages; it stays";
  auto refusals = [&] {
    const auto lines = log.lines();
    return std::ranges::count_if(lines, [&](const auto& line) { return line.message == refused; });
  };
  const std::string pattern = config_.permissions.open_address_patterns.front();  // "https://<host>/*"
  const std::string allowed = pattern.substr(0, pattern.size() - 1) + "docs";
  const std::string foreign = site.address();
  // Scripts may open windows as a click of the user would: the request then reaches the shell.
  webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(shell_->web_view("popup")),
                                                                TRUE);
  struct Case {
    const char* name;
    std::string script;
    bool opened;
  };
  const Case cases[] = {
      {"a script to another site", fmt::format("location.href = '{}script';", foreign), false},
      {"a link to another site",
       fmt::format("var a = document.createElement('a'); a.href = '{}link'; document.body.append(a); a.click();",
                   foreign),
       false},
      {"a link to another site in a new window",
       fmt::format("var a = document.createElement('a'); a.href = '{}tab'; a.target = '_blank';"
                   " document.body.append(a); a.click();",
                   foreign),
       false},
      {"a new window on another site (as a click would open it)", fmt::format("window.open('{}window');", foreign), false},
      {"a mail address", "location.href = 'mailto:someone@example.com';", false},
      {"another host of the program's scheme", "location.href = 'quillmere://elsewhere/index.html';", false},
      {"the program's site over http", "location.href = '" + allowed.substr(0, 4) + allowed.substr(5) + "';", false},
      {"the program's site", fmt::format("location.href = '{}';", allowed), true},
  };
  for (const auto& c : cases) {
    const auto refused_before = refusals();
    const auto opened_before = opened().size();
    run_in_page("popup", c.script);
    ASSERT_TRUE(run_until([&] { return refusals() > refused_before || opened().size() > opened_before; }, 30s))
        << c.name << ": the page went without a word";
    EXPECT_EQ(opened().size() > opened_before, c.opened) << c.name;
  }
  EXPECT_EQ(opened(), std::vector<std::string>{allowed});
  EXPECT_TRUE(site.requests().empty()) << "the other site was visited";
  EXPECT_EQ(std::string(webkit_web_view_get_uri(shell_->web_view("popup"))), "quillmere://app/" + std::string(testing::kSelfTestPage));
  EXPECT_EQ(commands_->reports().size(), kWindowLabels.size());
}

// The Edit menu of a field runs Cut, Copy and Paste through the view, which reaches the system
// clipboard that the page's script may not read; the page's own call is answered as any other.
TEST_F(WebkitShellSmoke, AFieldsCutCopyAndPasteReachTheSystemClipboardThroughTheView) {
  ASSERT_TRUE(shell_->show("settings"));
  ASSERT_TRUE(run_until([&] { return all_reported(); }, 150s));
  // The page's answers are kept beside the bridge's own receiver.
  run_in_page("settings",
              "window.__answers = []; const receive = window.__quillmereReceive;"
              " window.__quillmereReceive = (m) => { window.__answers.push(m); receive(m); };"
              " const f = document.createElement('input'); f.id = 'field'; f.value = 'Dear '; document.body.append(f);"
              " f.focus(); f.setSelectionRange(5, 5);");
  // Asks `read` again until it gives `wanted` or three seconds pass; what it gave last.
  const auto becomes = [&](const std::function<std::string()>& read, const std::string& wanted) {
    std::string now = read();
    for (int i = 0; i < 60 && now != wanted; ++i) {
      run_until([] { return false; }, 50ms);
      now = read();
    }
    return now;
  };
  const auto field = [&] { return page_text("settings", "document.getElementById('field').value"); };
  const auto clipboard = [&] { return clipboard_text(); };
  // The call the bridge makes for the menu's item, and the page's answer to it.
  const auto edit = [&](int id, std::string_view command) {
    run_in_page("settings", fmt::format("document.getElementById('field').focus();"
                                        " window.webkit.messageHandlers.quillmere.postMessage(JSON.stringify("
                                        "{{kind: 'invoke', id: {}, command: 'plugin:webview|edit', args: {{command: '{}'}}}}));",
                                        id, command));
    const std::string answer = fmt::format("window.__answers.filter((m) => m.id === {}).map(JSON.stringify).join()", id);
    std::string text = page_text("settings", answer);
    for (int i = 0; i < 60 && text.empty(); ++i) {
      run_until([] { return false; }, 50ms);
      text = page_text("settings", answer);
    }
    return text;
  };

  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "Jana", -1);
  // The page's script gets nothing from the clipboard.
  EXPECT_EQ(page_text("settings", "String(document.execCommand('paste'))"), "false");
  EXPECT_EQ(field(), "Dear ");

  EXPECT_EQ(edit(901, "paste"), R"({"kind":"answer","id":901,"ok":true,"value":true})");
  EXPECT_EQ(becomes(field, "Dear Jana"), "Dear Jana");

  run_in_page("settings", "document.getElementById('field').setSelectionRange(0, 4);");
  EXPECT_EQ(edit(902, "copy"), R"({"kind":"answer","id":902,"ok":true,"value":true})");
  EXPECT_EQ(becomes(clipboard, "Dear"), "Dear");

  run_in_page("settings", "document.getElementById('field').setSelectionRange(4, 9);");
  EXPECT_EQ(edit(903, "cut"), R"({"kind":"answer","id":903,"ok":true,"value":true})");
  EXPECT_EQ(becomes(field, "Dear"), "Dear");
  EXPECT_EQ(becomes(clipboard, " Jana"), " Jana");

  EXPECT_EQ(edit(904, "print"),
            R"({"kind":"answer","id":904,"ok":false,"error":"the editing command is one of cut, copy, paste"})");
}

// Without an opener of its owner's, an address the pages may open goes to the desktop's default
// browser, handed over as one argument; one they may not open goes nowhere.
TEST_F(WebkitShellSmoke, AnAllowedAddressGoesToTheDesktopsBrowserAsOneArgument) {
  make_shell({});
  ASSERT_TRUE(run_until([&] { return all_reported(); }, 150s));
  const std::string pattern = config_.permissions.open_address_patterns.front();  // "https://<host>/*"
  // Marks a shell would read as commands stay inside the one argument.
  const std::string allowed = pattern.substr(0, pattern.size() - 1) + "docs?q=$(touch%20x);b|c&d=1";
  run_in_page("popup", fmt::format("location.href = {};", ordered_json(allowed).dump()));
  ASSERT_TRUE(run_until([&] { return browser_arguments().has_value(); }, 30s)) << "no browser was started";
  EXPECT_EQ(browser_arguments(), (std::vector<std::string>{"1", allowed}));
}

// Even a view that goes there by itself gets no page from another host of the program's scheme.
TEST_F(WebkitShellSmoke, TheProgramsSchemeServesOnlyItsOwnHost) {
  testing::LogCapture log;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* view = WEBKIT_WEB_VIEW(
      webkit_web_view_new_with_context(webkit_web_view_get_context(shell_->web_view("popup"))));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  struct Load {
    const char* address;
    std::atomic<bool> failed{false};
    std::atomic<bool> finished{false};
  };
  for (const auto& [address, served] :
       {std::pair{"quillmere://elsewhere/index.html", false}, std::pair{"quillmere://app/index.html", true}}) {
    Load load{address};
    // Only this load's failure counts; returning true also keeps the view from loading an error
    // page, whose own load the next one would cut short.
    const gulong failed =
        g_signal_connect(view, "load-failed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer l) {
                           auto& load = *static_cast<Load*>(l);
                           if (std::string_view(uri) == load.address) load.failed = true;
                           return TRUE;
                         }),
                         &load);
    const gulong changed = g_signal_connect(view, "load-changed",
                                            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer l) {
                                              if (event == WEBKIT_LOAD_FINISHED) static_cast<Load*>(l)->finished = true;
                                            }),
                                            &load);
    webkit_web_view_load_uri(view, address);
    EXPECT_TRUE(run_until([&] { return load.finished.load(); }, 60s)) << address;
    EXPECT_EQ(!load.failed, served) << address;
    g_signal_handler_disconnect(view, failed);
    g_signal_handler_disconnect(view, changed);
  }
  EXPECT_TRUE(log.has(spdlog::level::warn, "a request for another host of the program's scheme was refused"));
  gtk_widget_destroy(window);
}

TEST_F(WebkitShellSmoke, WindowsAreMadeAsTheirDefinitionsSay) {
  struct Case {
    const char* label;
    int width, height;
    bool resizable, in_taskbar, takes_focus;
  };
  const Case cases[] = {
      {"popup", 400, 530, false, false, false},
      {"settings", 1240, 720, true, true, true},
      {"notice", 412, 140, false, false, false},
      {"queue", 360, 162, false, false, false},
  };
  for (const auto& c : cases) {
    GtkWindow* w = shell_->gtk_window(c.label);
    ASSERT_NE(w, nullptr) << c.label;
    int width = 0, height = 0;
    gtk_window_get_default_size(w, &width, &height);
    EXPECT_EQ(std::pair(width, height), std::pair(c.width, c.height)) << c.label;
    EXPECT_EQ(bool(gtk_window_get_resizable(w)), c.resizable) << c.label;
    EXPECT_EQ(!gtk_window_get_skip_taskbar_hint(w), c.in_taskbar) << c.label;
    EXPECT_EQ(bool(gtk_window_get_accept_focus(w)), c.takes_focus) << c.label;
    EXPECT_FALSE(gtk_window_get_decorated(w)) << c.label;
    EXPECT_NE(gtk_window_get_icon(w), nullptr) << c.label;
  }
}

// A desktop driver tells the program's toolkit windows from other programs' by the desktop window
// each one shows, named on it before it first shows.
TEST_F(WebkitShellSmoke, AMirroredWindowIsNamedWithItsDesktopWindow) {
  constexpr std::uint64_t kDesktopWindow = 0x12345'0001'0010;
  shell_->set_window_handle("popup", kDesktopWindow);
  shell_->mirror_window("popup", WindowLook{.shown = false, .x = 10, .y = 20, .width = 400, .height = 530});
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(shell_->gtk_window("popup")));
  ASSERT_NE(surface, nullptr) << "realised to be named";
  GdkAtom type = nullptr;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  ASSERT_TRUE(gdk_property_get(surface, gdk_atom_intern_static_string("_QUILLMERE_DESKTOP_WINDOW"),
                               gdk_atom_intern_static_string("CARDINAL"), 0, 8, FALSE, &type, &format, &length, &data));
  ASSERT_EQ(format, 32);
  ASSERT_EQ(static_cast<std::size_t>(length), 2 * sizeof(gulong));
  const auto* halves = reinterpret_cast<const gulong*>(data);
  EXPECT_EQ(halves[0], kDesktopWindow & 0xFFFFFFFFu);
  EXPECT_EQ(halves[1], kDesktopWindow >> 32);
  g_free(data);
}

// The X server's own account of where a window is and how large: its origin on the root
// window and its size.
WindowLook x_geometry(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface == nullptr) return {};
  Display* x = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(surface));
  const ::Window id = GDK_WINDOW_XID(surface);
  ::Window root = 0, child = 0;
  int at_x = 0, at_y = 0, root_x = 0, root_y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  XSync(x, False);
  if (!XGetGeometry(x, id, &root, &at_x, &at_y, &width, &height, &border, &depth)) return {};
  XTranslateCoordinates(x, id, root, 0, 0, &root_x, &root_y, &child);
  return {.shown = true, .x = root_x, .y = root_y, .width = static_cast<std::int32_t>(width),
          .height = static_cast<std::int32_t>(height)};
}

// The placement decides a window's rectangle: the toolkit window takes exactly that, smaller
// than its definition's size included, as the X server reads it back.
TEST_F(WebkitShellSmoke, AMirroredWindowTakesExactlyThePlacedRectangle) {
  const std::pair<const char*, WindowLook> cases[] = {
      {"queue", {.shown = true, .x = 760, .y = 400, .width = 400, .height = 116}},
      {"notice", {.shown = true, .x = 1480, .y = 920, .width = 412, .height = 120}},
      {"popup", {.shown = true, .x = 100, .y = 200, .width = 420, .height = 560}},
  };
  for (const auto& [label, look] : cases) shell_->mirror_window(label, look);
  const auto placed = [&] {
    return std::ranges::all_of(cases, [&](const auto& c) { return x_geometry(shell_->gtk_window(c.first)) == c.second; });
  };
  // The X server is asked from the loop's own thread: the watch thread only reads a flag.
  struct Watch {
    std::function<bool()> placed;
    std::atomic<bool> done = false;
  } watch{placed};
  const guint tick = g_timeout_add(
      20,
      +[](gpointer data) -> gboolean {
        auto* w = static_cast<Watch*>(data);
        if (w->placed()) w->done = true;
        return G_SOURCE_CONTINUE;
      },
      &watch);
  run_until([&] { return watch.done.load(); }, 5s);
  g_source_remove(tick);
  for (const auto& [label, look] : cases) {
    const WindowLook seen = x_geometry(shell_->gtk_window(label));
    EXPECT_EQ(std::tuple(seen.x, seen.y, seen.width, seen.height), std::tuple(look.x, look.y, look.width, look.height))
        << label;
  }
}

// A window the desktop maximises fills the work area the screen's window manager gives it, not
// the desktop's own rectangle for it (the simulated work area, a taskbar's 40 pixels short of the
// screen); restored, it takes the desktop's rectangle again.
TEST_F(WebkitShellSmoke, AMaximisedWindowFillsTheWorkAreaOfTheScreensWindowManager) {
  const pid_t manager = testing::spawn_program(
      "/usr/bin/openbox",
      {.arguments = {"--sm-disable"}, .display = true, .standard_output = {}, .standard_error = {}, .environment = {}});
  ASSERT_GT(manager, 0) << "no window manager could be started";
  struct Ended {
    pid_t pid;
    ~Ended() {
      ::kill(pid, SIGTERM);
      (void)testing::wait_for_exit(pid, 10s);
    }
  } const ended{manager};
  // The window manager is there once it has taken a window of the test's own into a frame. Just
  // after its start it can leave a map request unanswered until the next event reaches it (the
  // settings window stayed unmapped for 30 s): each wait makes a window and ends it.
  Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const ::Window root = DefaultRootWindow(x);
  const ::Window probe = XCreateSimpleWindow(x, root, 0, 0, 10, 10, 0, 0, 0);
  XMapWindow(x, probe);
  const auto framed = [&] {
    ::Window at_root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, probe, &at_root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    return parent != root;
  };
  for (int i = 0; i < 300 && !framed(); ++i) {
    XDestroyWindow(x, XCreateSimpleWindow(x, root, 0, 0, 1, 1, 0, 0, 0));
    XFlush(x);
    std::this_thread::sleep_for(100ms);
  }
  const bool manager_there = framed();
  XDestroyWindow(x, probe);
  XSync(x, False);
  ASSERT_TRUE(manager_there) << "the window manager did not start";
  GtkWindow* settings = shell_->gtk_window("settings");
  const auto seen = [&](const WindowLook& wanted) {
    struct Watch {
      std::function<bool()> placed;
      std::atomic<bool> done = false;
    } watch{[&] { return x_geometry(settings) == wanted; }};
    const guint tick = g_timeout_add(
        20,
        +[](gpointer data) -> gboolean {
          auto* w = static_cast<Watch*>(data);
          if (w->placed()) w->done = true;
          return G_SOURCE_CONTINUE;
        },
        &watch);
    // The window manager's first window can wait seconds on a loaded machine (its fonts' cache
    // is built in the tests' own empty folder meanwhile).
    run_until([&] { return watch.done.load(); }, 30s);
    g_source_remove(tick);
    const WindowLook now = x_geometry(settings);
    return std::tuple(now.x, now.y, now.width, now.height);
  };
  shell_->mirror_window("settings", {.shown = true, .x = 0, .y = 0, .width = 1920, .height = 1040, .maximized = true});
  EXPECT_EQ(seen({.shown = true, .x = 0, .y = 0, .width = 1920, .height = 1080}), std::tuple(0, 0, 1920, 1080));
  EXPECT_TRUE(gtk_window_is_maximized(settings));
  shell_->mirror_window("settings", {.shown = true, .x = 340, .y = 160, .width = 1240, .height = 720});
  EXPECT_EQ(seen({.shown = true, .x = 340, .y = 160, .width = 1240, .height = 720}), std::tuple(340, 160, 1240, 720));
  EXPECT_FALSE(gtk_window_is_maximized(settings));
}

// The X server's account of whether a window manager may give the window the focus (its
// WM_HINTS input field), and whether the keyboard's focus is on the window or inside it.
struct XFocus {
  bool accepts = false;
  bool focused = false;
  bool operator==(const XFocus&) const = default;
};

XFocus x_focus(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface == nullptr) return {};
  Display* x = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(surface));
  const ::Window id = GDK_WINDOW_XID(surface);
  XSync(x, False);
  XFocus out;
  if (XWMHints* hints = XGetWMHints(x, id)) {
    out.accepts = (hints->flags & InputHint) == 0 || hints->input == True;
    XFree(hints);
  }
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(x, &focus, &revert);
  // The toolkit puts the focus on a child window of its own inside the window.
  for (::Window at = focus; at != 0 && at != PointerRoot;) {
    if (at == id) out.focused = true;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, at, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (at == root) break;
    at = parent;
  }
  return out;
}

// The popup's window is made to take no focus; while it holds the keyboard it accepts the focus
// and has it, and given back it accepts none again.
TEST_F(WebkitShellSmoke, AWindowThatTakesTheKeyboardAcceptsTheFocusUntilItGivesItBack) {
  GtkWindow* popup = shell_->gtk_window("popup");
  shell_->mirror_window("popup", {.shown = true, .x = 100, .y = 100, .width = 400, .height = 530});
  const auto until = [&](XFocus wanted) {
    std::atomic<bool> met = false;
    struct Watch {
      GtkWindow* window;
      XFocus wanted;
      std::atomic<bool>* met;
    } watch{popup, wanted, &met};
    const guint tick = g_timeout_add(
        20,
        +[](gpointer data) -> gboolean {
          auto* w = static_cast<Watch*>(data);
          if (x_focus(w->window) == w->wanted) *w->met = true;
          return G_SOURCE_CONTINUE;
        },
        &watch);
    run_until([&] { return met.load(); }, 5s);
    g_source_remove(tick);
    return x_focus(popup);
  };
  EXPECT_EQ(until({.accepts = false, .focused = false}), (XFocus{false, false})) << "made to take no focus";
  shell_->take_keyboard("popup", true);
  EXPECT_EQ(until({.accepts = true, .focused = true}), (XFocus{true, true}));
  shell_->take_keyboard("popup", false);
  EXPECT_FALSE(until({.accepts = false, .focused = true}).accepts);
  shell_->take_keyboard("settings", false);
  EXPECT_TRUE(gtk_window_get_accept_focus(shell_->gtk_window("settings"))) << "a window made to take the focus keeps it";
}

// A close the window manager asks goes to the program, which hides the window through its desktop
// window; the toolkit's window hides by itself only when the program does not take the request.
TEST_F(WebkitShellSmoke, AWindowManagersCloseIsTheProgramsToAnswer) {
  std::atomic<int> asked = 0;
  std::atomic<bool> takes = true;
  shell_->set_close_handler([&](std::string_view label) {
    EXPECT_EQ(label, "settings");
    ++asked;
    return takes.load();
  });
  GtkWindow* settings = shell_->gtk_window("settings");
  shell_->mirror_window("settings", {.shown = true, .x = 40, .y = 40, .width = 800, .height = 600});
  // The toolkit delivers the close as the window manager's, from its loop.
  gtk_window_close(settings);
  ASSERT_TRUE(run_until([&] { return asked == 1; }, 5s));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(settings))) << "it follows its desktop window, which was asked";
  takes = false;
  gtk_window_close(settings);
  ASSERT_TRUE(run_until([&] { return asked == 2; }, 5s));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(settings)));
  shell_->set_close_handler({});
}

// The desktop window's icons in the accent show on the toolkit's window; none brings the
// program's own icon back.
TEST_F(WebkitShellSmoke, AWindowShowsItsDesktopWindowsIconsOrItsOwn) {
  GtkWindow* w = shell_->gtk_window("popup");
  ASSERT_NE(w, nullptr);
  shell_->mirror_window_icons("popup", {{16, std::vector<std::uint8_t>(16 * 16 * 4, 0x80)},
                                        {32, std::vector<std::uint8_t>(32 * 32 * 4, 0x80)}});
  GList* list = gtk_window_get_icon_list(w);
  ASSERT_EQ(g_list_length(list), 2u);
  EXPECT_EQ(gdk_pixbuf_get_width(GDK_PIXBUF(g_list_nth_data(list, 0))), 16);
  EXPECT_EQ(gdk_pixbuf_get_width(GDK_PIXBUF(g_list_nth_data(list, 1))), 32);
  g_list_free(list);
  shell_->mirror_window_icons("popup", {});
  list = gtk_window_get_icon_list(w);
  EXPECT_EQ(g_list_length(list), 1u) << "the program's own icon";
  g_list_free(list);
}

// The open file chooser, or null; event-loop thread.
GtkFileChooser* open_chooser() {
  GList* windows = gtk_window_list_toplevels();
  GtkFileChooser* found = nullptr;
  for (GList* w = windows; w; w = w->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
      found = GTK_FILE_CHOOSER(w->data);
  g_list_free(windows);
  return found;
}

// Shows a file dialog (`show`) from another thread, as a command's work does, while the person
// answers it with `answer` once it is on screen; the dialog's result.
std::optional<std::filesystem::path> chooser_through(WebkitShell& shell,
                                                     std::function<std::optional<std::filesystem::path>()> show,
                                                     std::function<void(GtkFileChooser*)> answer) {
  std::optional<std::filesystem::path> result;
  std::atomic<bool> done = false;
  std::jthread command([&] {
    result = show();
    done = true;
    (void)shell.quit(0);
  });
  std::function<void()> look;
  look = [&] {
    if (GtkFileChooser* chooser = open_chooser()) return answer(chooser);
    g_timeout_add(
        20,
        [](gpointer again) -> gboolean {
          (*static_cast<std::function<void()>*>(again))();
          return G_SOURCE_REMOVE;
        },
        &look);
  };
  EXPECT_TRUE(shell.post(look));
  std::jthread guard([&](std::stop_token stop) {
    for (int i = 0; i < 1500 && !stop.stop_requested() && !done; ++i) std::this_thread::sleep_for(20ms);
    if (!done) (void)shell.quit(1);
  });
  shell.run();
  command.join();
  return result;
}
std::optional<std::filesystem::path> save_through(WebkitShell& shell, const SaveFileDialog& dialog,
                                                  std::function<void(GtkFileChooser*)> answer) {
  return chooser_through(shell, [&] { return shell.save_file_dialog(dialog); }, std::move(answer));
}

// Presses the chooser's accept button until it takes it: a press while it still loads the folder
// waits.
void accept_when_ready(GtkFileChooser* chooser) {
  g_timeout_add(
      50,
      [](gpointer shown) -> gboolean {
        if (open_chooser() != shown) return G_SOURCE_REMOVE;
        gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_ACCEPT);
        return G_SOURCE_CONTINUE;
      },
      chooser);
}

const SaveFileDialog kSaveDialog{.owner = std::nullopt,
                                 .title = "Save image",
                                 .type_name = "PNG image (*.png)",
                                 .pattern = "*.png",
                                 .default_extension = "png",
                                 .default_name = "Picture 2026-03-05 14-07.png"};

TEST_F(WebkitShellSmoke, TheSaveDialogAsksAsItIsToldOverItsOwnerAndAnswersThePathChosen) {
  const std::filesystem::path folder = env_.data_dir() / "Pictures";
  std::filesystem::create_directories(folder);
  shell_->set_window_handle("settings", 0x5e77);
  SaveFileDialog dialog = kSaveDialog;
  dialog.owner = 0x5e77;
  std::string title, filter, proposed;
  bool overwrite_asked = false;
  GtkWindow* parent = nullptr;
  const auto chosen = save_through(*shell_, dialog, [&](GtkFileChooser* chooser) {
    title = gtk_window_get_title(GTK_WINDOW(chooser));
    parent = gtk_window_get_transient_for(GTK_WINDOW(chooser));
    if (GtkFileFilter* f = gtk_file_chooser_get_filter(chooser)) filter = gtk_file_filter_get_name(f);
    if (gchar* name = gtk_file_chooser_get_current_name(chooser)) {
      proposed = name;
      g_free(name);
    }
    overwrite_asked = gtk_file_chooser_get_do_overwrite_confirmation(chooser);
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    gtk_file_chooser_set_current_name(chooser, "holiday");
    accept_when_ready(chooser);
  });
  EXPECT_EQ(title, "Save image");
  EXPECT_EQ(parent, shell_->gtk_window("settings"));
  EXPECT_EQ(filter, "PNG image (*.png)");
  EXPECT_EQ(proposed, "Picture 2026-03-05 14-07.png");
  EXPECT_TRUE(overwrite_asked);
  EXPECT_EQ(chosen, folder / "holiday.png");  // the extension added
}

TEST_F(WebkitShellSmoke, ClosingTheSaveDialogChoosesNothing) {
  const auto chosen = save_through(*shell_, kSaveDialog, [](GtkFileChooser* chooser) {
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  });
  EXPECT_EQ(chosen, std::nullopt);
}

TEST_F(WebkitShellSmoke, TheOpenDialogOpensAnExistingFileOfItsType) {
  const std::filesystem::path file = env_.data_dir() / "Exports" / "backup.quillmere";
  std::filesystem::create_directories(file.parent_path());
  { std::ofstream(file) << "QUILLMERE"; }
  const OpenFileDialog dialog{.owner = std::nullopt, .title = "Open export", .type_name = "Quillmere export",
                              .pattern = "*.quillmere"};
  std::string title, filter;
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_SAVE;
  const auto chosen = chooser_through(*shell_, [&] { return shell_->open_file_dialog(dialog); },
                                      [&](GtkFileChooser* chooser) {
                                        title = gtk_window_get_title(GTK_WINDOW(chooser));
                                        action = gtk_file_chooser_get_action(chooser);
                                        if (GtkFileFilter* f = gtk_file_chooser_get_filter(chooser))
                                          filter = gtk_file_filter_get_name(f);
                                        gtk_file_chooser_select_filename(chooser, file.c_str());
                                        accept_when_ready(chooser);
                                      });
  EXPECT_EQ(title, "Open export");
  EXPECT_EQ(action, GTK_FILE_CHOOSER_ACTION_OPEN);
  EXPECT_EQ(filter, "Quillmere export");
  EXPECT_EQ(chosen, file);
}

TEST_F(WebkitShellSmoke, TheFileManagerShowsTheFileSelectedInItsFolder) {
  testing::PrivateSessionBus session;
  testing::FakeFileManager manager(session.address());
  ASSERT_TRUE(manager.serving());
  const std::filesystem::path file = env_.data_dir() / "Q3 report #2.pdf";
  std::filesystem::create_directories(file.parent_path());
  { std::ofstream(file) << "%PDF"; }
  auto shown = shell_->show_in_folder(file);
  EXPECT_TRUE(shown) << shown.error();
  EXPECT_EQ(manager.shown(), (std::vector<std::vector<std::string>>{{file_uri(file)}}));
  EXPECT_TRUE(file_uri(file).ends_with("/Q3%20report%20%232.pdf")) << file_uri(file);
}

TEST_F(WebkitShellSmoke, AFileThatIsGoneIsNotShownInItsFolder) {
  const std::filesystem::path gone = env_.data_dir() / "gone.txt";
  EXPECT_EQ(shell_->show_in_folder(gone),
            std::unexpected("the file " + gone.string() + " cannot be shown: it does not exist"));
}

}  // namespace
}  // namespace qm::app
