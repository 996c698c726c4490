#include "tests/x11/testing/scripted_owner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace qm::testing {

namespace {

constexpr std::size_t kChunk = 4096;

}  // namespace

struct ScriptedOwner::State {
  std::vector<ScriptedTarget> targets;
  Display* display = nullptr;
  Window window = None;
  Atom clipboard = None, targets_atom = None, incr = None;
  int stop_fd = -1;
  std::atomic<bool> alive{true};
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  std::vector<std::string> asked;
  // Incremental transfers under way: requestor and property -> bytes sent.
  struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    const ScriptedTarget* target;
    std::size_t sent;
  };
  std::vector<Transfer> transfers;
  std::thread thread;

  void reply(const XSelectionRequestEvent& r, Atom property) {
    XEvent e{};
    e.xselection.type = SelectionNotify;
    e.xselection.requestor = r.requestor;
    e.xselection.selection = r.selection;
    e.xselection.target = r.target;
    e.xselection.property = property;
    e.xselection.time = r.time;
    XSendEvent(display, r.requestor, False, NoEventMask, &e);
    XFlush(display);
  }

  void on_request(const XSelectionRequestEvent& r) {
    char* name = XGetAtomName(display, r.target);
    const std::string target = name ? name : "";
    if (name) XFree(name);
    {
      std::lock_guard lock(mutex);
      asked.push_back(target);
    }
    if (r.target == targets_atom) {
      std::vector<Atom> list = {targets_atom};
      for (const auto& t : targets) list.push_back(XInternAtom(display, t.target.c_str(), False));
      XChangeProperty(display, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
      reply(r, r.property);
      return;
    }
    auto found = std::find_if(targets.begin(), targets.end(), [&](const ScriptedTarget& t) { return t.target == target; });
    if (found == targets.end()) {
      reply(r, None);
      return;
    }
    switch (found->answer) {
      case Answer::kRefuse:
        reply(r, None);
        return;
      case Answer::kSilent:
        return;
      case Answer::kDie:
        XCloseDisplay(display);
        display = nullptr;
        alive = false;
        return;
      case Answer::kHugeOffer:
      case Answer::kEndlessChunks:
      case Answer::kServe:
        break;
    }
    const bool incremental = found->incremental || found->answer != Answer::kServe;
    if (!incremental) {
      XChangeProperty(display, r.requestor, r.property, r.target, 8, PropModeReplace, found->bytes.data(),
                      static_cast<int>(found->bytes.size()));
      reply(r, r.property);
      return;
    }
    XSelectInput(display, r.requestor, PropertyChangeMask);
    const long size = static_cast<long>(found->answer == Answer::kHugeOffer ? found->announced : found->bytes.size());
    XChangeProperty(display, r.requestor, r.property, incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    transfers.push_back({r.requestor, r.property, r.target, &*found, 0});
    reply(r, r.property);
  }

  void on_deleted(const XPropertyEvent& p) {
    auto it = std::find_if(transfers.begin(), transfers.end(),
                           [&](const Transfer& t) { return t.requestor == p.window && t.property == p.atom; });
    if (it == transfers.end()) return;
    const ScriptedTarget& t = *it->target;
    if (t.answer == Answer::kEndlessChunks) {
      const Bytes chunk(kChunk, 'x');
      XChangeProperty(display, p.window, p.atom, it->type, 8, PropModeReplace, chunk.data(), static_cast<int>(chunk.size()));
      XFlush(display);
      return;
    }
    const std::size_t count = std::min(kChunk, t.bytes.size() - std::min(t.bytes.size(), it->sent));
    XChangeProperty(display, p.window, p.atom, it->type, 8, PropModeReplace, t.bytes.data() + it->sent,
                    static_cast<int>(count));
    XFlush(display);
    it->sent += count;
    if (count == 0) transfers.erase(it);
  }

  void run() {
    while (!stopping && display != nullptr) {
      while (display != nullptr && XPending(display) > 0) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == SelectionRequest) on_request(e.xselectionrequest);
        else if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) on_deleted(e.xproperty);
      }
      if (display == nullptr) break;
      pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {stop_fd, POLLIN, 0}};
      poll(fds, 2, 1000);
    }
  }
};

std::unique_ptr<ScriptedOwner> ScriptedOwner::start(const std::string& display_name, std::vector<ScriptedTarget> targets) {
  auto state = std::make_unique<State>();
  state->targets = std::move(targets);
  state->display = XOpenDisplay(display_name.c_str());
  if (state->display == nullptr) return nullptr;
  Display* d = state->display;
  state->window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  state->clipboard = XInternAtom(d, "CLIPBOARD", False);
  state->targets_atom = XInternAtom(d, "TARGETS", False);
  state->incr = XInternAtom(d, "INCR", False);
  // A timestamp of the server's: a property change on its own window.
  XSelectInput(d, state->window, PropertyChangeMask);
  XChangeProperty(d, state->window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>("owner"), 5);
  XEvent e;
  XWindowEvent(d, state->window, PropertyChangeMask, &e);
  XSetSelectionOwner(d, state->clipboard, state->window, e.xproperty.time);
  XFlush(d);
  state->stop_fd = eventfd(0, EFD_CLOEXEC);
  State* raw = state.get();
  state->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<ScriptedOwner>(new ScriptedOwner(std::move(state)));
}

ScriptedOwner::ScriptedOwner(std::unique_ptr<State> state) : state_(std::move(state)), alive_(state_->alive) {}

ScriptedOwner::~ScriptedOwner() {
  state_->stopping = true;
  const std::uint64_t one = 1;
  (void)!write(state_->stop_fd, &one, sizeof one);
  state_->thread.join();
  if (state_->display != nullptr) XCloseDisplay(state_->display);
  close(state_->stop_fd);
}

std::vector<std::string> ScriptedOwner::asked() const {
  std::lock_guard lock(state_->mutex);
  return state_->asked;
}

std::optional<std::vector<std::optional<std::string>>> convert_multiple(const std::string& display_name,
                                                                         const std::vector<std::string>& targets) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return std::nullopt;
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  std::vector<Atom> pairs;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    pairs.push_back(XInternAtom(display, targets[i].c_str(), False));
    pairs.push_back(XInternAtom(display, ("QM_PART_" + std::to_string(i)).c_str(), False));
  }
  const Atom request = XInternAtom(display, "QM_MULTIPLE", False);
  XChangeProperty(display, window, request, XInternAtom(display, "ATOM_PAIR", False), 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
  XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False), XInternAtom(display, "MULTIPLE", False), request,
                    window, CurrentTime);
  XFlush(display);
  std::optional<std::vector<std::optional<std::string>>> out;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    XEvent e;
    if (!XCheckTypedWindowEvent(display, window, SelectionNotify, &e)) {
      pollfd fd = {ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, 50);
      continue;
    }
    if (e.xselection.property == None) break;
    auto read = [&](Atom property) -> std::optional<std::string> {
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count,
                             &after, &data) != Success || type == None) {
        return std::nullopt;
      }
      std::string bytes;
      if (format == 8) bytes.assign(reinterpret_cast<const char*>(data), count);
      if (format == 32) bytes.assign(reinterpret_cast<const char*>(data), count * sizeof(long));
      XFree(data);
      return bytes;
    };
    auto answered = read(request);
    if (!answered) break;
    const auto* atoms = reinterpret_cast<const long*>(answered->data());
    out.emplace();
    for (std::size_t i = 0; i < targets.size() && 2 * i + 1 < answered->size() / sizeof(long); ++i) {
      if (atoms[2 * i] == None) out->push_back(std::nullopt);
      else out->push_back(read(static_cast<Atom>(atoms[2 * i + 1])));
    }
    break;
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return out;
}

}  // namespace qm::testing
