#include "tests/x11/testing/x11_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace qm::testing {

namespace {

namespace fs = std::filesystem;

bool window_manager_runs(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool runs = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                 &count, &after, &data) == Success &&
              count == 1;
  if (data != nullptr) XFree(data);
  XCloseDisplay(display);
  return runs;
}

}  // namespace

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::unique_ptr<X11Session> X11Session::start(bool window_manager) {
  auto display = XvfbDisplay::start();
  if (!display) return nullptr;
  char pattern[] = "/tmp/qm-x11-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return nullptr;
  std::unique_ptr<X11Session> session(new X11Session(std::move(display), pattern));
  if (window_manager) {
    const pid_t wm = session->spawn({"openbox", "--sm-disable"});
    if (wm <= 0 || !wait_until([&] { return window_manager_runs(session->display()); })) return nullptr;
  }
  return session;
}

X11Session::~X11Session() {
  for (auto it = started_.rbegin(); it != started_.rend(); ++it) end(*it);
  display_.reset();
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

pid_t X11Session::spawn(const std::vector<std::string>& argv, const fs::path& input, const fs::path& output) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.empty() ? "/dev/null" : output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  started_.push_back(pid);
  return pid;
}

void X11Session::end(pid_t pid) {
  auto it = std::find(started_.begin(), started_.end(), pid);
  if (it == started_.end()) return;
  started_.erase(it);
  kill(pid, SIGTERM);
  for (int i = 0; i < 400; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

std::optional<int> X11Session::wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  const bool ended = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
  if (!ended) {
    end(pid);
    return std::nullopt;
  }
  std::erase(started_, pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<std::string> X11Session::output_of(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  const fs::path out = folder_ / ("output-" + std::to_string(++outputs_));
  const pid_t pid = spawn(argv, {}, out);
  if (pid <= 0) return std::nullopt;
  auto code = wait_for_exit(pid, limit);
  if (!code || *code != 0) return std::nullopt;
  std::ifstream in(out, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void X11Session::end_server() { display_->stop(); }

}  // namespace qm::testing
