#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>

typedef struct _GMainLoop GMainLoop;

namespace qm::app {

// The event-loop thread's main loop. Jobs posted from any thread run on it in order; once the
// loop object is gone, later posts fail and jobs still queued are dropped unrun.
class EventLoop {
 public:
  EventLoop();  // on the thread that will run the loop
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  std::expected<void, std::string> post(std::function<void()> job);
  // Runs until quit; the code quit was given.
  int run();
  // Ends run once the current job is done; event-loop thread.
  void quit(int code);
  bool on_loop_thread() const { return std::this_thread::get_id() == thread_; }

  struct Gate;

 private:
  std::shared_ptr<Gate> gate_;
  GMainLoop* loop_ = nullptr;
  std::thread::id thread_;
  int code_ = 0;
  bool quit_requested_ = false;
};

}  // namespace qm::app
