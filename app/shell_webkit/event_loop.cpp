#include "app/shell_webkit/event_loop.h"

#include <mutex>

#include <glib.h>

namespace qm::app {

struct EventLoop::Gate {
  std::mutex mutex;
  bool open = true;
};

namespace {

struct Job {
  std::shared_ptr<EventLoop::Gate> gate;
  std::function<void()> run;
};

gboolean run_job(gpointer data) {
  auto* job = static_cast<Job*>(data);
  bool open;
  {
    std::lock_guard lock(job->gate->mutex);
    open = job->gate->open;
  }
  // The gate closes on the event-loop thread, which is this one: it cannot close while the job runs.
  if (open) job->run();
  return G_SOURCE_REMOVE;
}

void free_job(gpointer data) { delete static_cast<Job*>(data); }

}  // namespace

EventLoop::EventLoop()
    : gate_(std::make_shared<Gate>()), loop_(g_main_loop_new(nullptr, FALSE)), thread_(std::this_thread::get_id()) {}

EventLoop::~EventLoop() {
  {
    std::lock_guard lock(gate_->mutex);
    gate_->open = false;
  }
  g_main_loop_unref(loop_);
}

std::expected<void, std::string> EventLoop::post(std::function<void()> job) {
  std::lock_guard lock(gate_->mutex);
  if (!gate_->open) return std::unexpected(std::string("the event loop has ended"));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_job, new Job{gate_, std::move(job)}, free_job);
  g_source_attach(source, nullptr);
  g_source_unref(source);
  return {};
}

int EventLoop::run() {
  if (!quit_requested_) g_main_loop_run(loop_);
  quit_requested_ = false;
  return code_;
}

void EventLoop::quit(int code) {
  code_ = code;
  quit_requested_ = true;
  g_main_loop_quit(loop_);
}

}  // namespace qm::app
