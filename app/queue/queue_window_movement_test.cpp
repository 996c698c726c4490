#include "app/queue/queue_window_movement.h"

#include <vector>

#include <gtest/gtest.h>

namespace qm::app {
namespace {

using core::ScreenRect;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(QueueWindowMovementTest, TheKindOfMoveFollowsTheWayAndTheMonitor) {
  const ScreenRect from{100, 100, 400, 156};
  struct Row {
    const char* what;
    QueueMoveFacts facts;
    QueueMoveKind kind;
  };
  const auto facts = [&](ScreenRect to, bool same = true, std::uint32_t dpi = 96) {
    return QueueMoveFacts{from, to, true, false, true, same, dpi};
  };
  QueueMoveFacts still = facts({700, 100, 400, 156});
  still.mode_changed = false;
  QueueMoveFacts gliding = still;
  gliding.animating = true;
  QueueMoveFacts no_animation = facts({300, 100, 400, 156});
  no_animation.animations_on = false;
  QueueMoveFacts hidden = facts({300, 100, 400, 156});
  hidden.current.reset();
  const Row rows[] = {
      {"grows downward", facts({100, 100, 400, 300}), QueueMoveKind::Snap},
      {"grows upward, bottom right kept", facts({100, 0, 400, 256}), QueueMoveKind::Snap},
      {"700 px at 96 DPI", facts({800, 100, 400, 156}), QueueMoveKind::Fade},
      {"500 px at 96 DPI", facts({600, 100, 400, 156}), QueueMoveKind::Glide},
      {"700 px at 144 DPI", facts({800, 100, 400, 156}, true, 144), QueueMoveKind::Glide},
      {"another monitor, near", facts({150, 120, 400, 156}, false), QueueMoveKind::Fade},
      {"nothing animating, same mode", still, QueueMoveKind::Snap},
      {"a glide under way, 600 px: the limit still glides", gliding, QueueMoveKind::Glide},
      {"animations off", no_animation, QueueMoveKind::Snap},
      {"no current rectangle", hidden, QueueMoveKind::Snap},
  };
  for (const Row& row : rows) EXPECT_EQ(choose_queue_move(row.facts), row.kind) << row.what;
}

TEST(QueueWindowMovementTest, TheFourthMoveInASecondIsNotLoggedAndTheNextOneSaysSo) {
  QueueMoveLog log;
  const auto t0 = steady_clock::now();
  std::vector<std::optional<std::uint64_t>> turns;
  for (int i = 0; i < 5; ++i) turns.push_back(take_queue_move_log_turn(log, t0 + milliseconds(100 * i), false));
  EXPECT_EQ(turns, (std::vector<std::optional<std::uint64_t>>{0, 0, 0, std::nullopt, std::nullopt}));
  EXPECT_EQ(take_queue_move_log_turn(log, t0 + milliseconds(600), true), 2u) << "a mode change is always logged";
  EXPECT_EQ(take_queue_move_log_turn(log, t0 + milliseconds(700), false), std::nullopt);
  EXPECT_EQ(take_queue_move_log_turn(log, t0 + milliseconds(1000), false), 1u) << "a new second";
  EXPECT_EQ(queue_move_log_line(QueueMoveKind::Glide, "Pinned", ScreenRect{0, 0, 360, 162},
                                ScreenRect{100, 200, 360, 162}, 2),
            "queue window moved (glide): Pinned, 360x162 at 0,0 -> 360x162 at 100,200, 2 moves before it not logged");
  EXPECT_EQ(queue_move_log_line(QueueMoveKind::Snap, "Hidden", std::nullopt, ScreenRect{-5, 7, 1, 2}, 0),
            "queue window moved (snap): Hidden, unknown -> 1x2 at -5,7");
}

// A glide on a clock the test moves: each sleep advances it.
struct GlideRun {
  steady_clock::time_point clock = steady_clock::time_point{} + std::chrono::hours(1);
  std::atomic<std::uint64_t> generation{1};
  std::vector<GlideStep> steps;
  std::function<void(steady_clock::time_point)> at_sleep;

  GlideRequest request(ScreenRect target, std::int32_t x, std::int32_t y, std::uint64_t gen = 1) {
    GlideRequest r;
    r.move_generation = [this] { return generation.load(); };
    r.post = [this](const GlideStep& step) {
      steps.push_back(step);
      return true;
    };
    r.now = [this] { return clock; };
    r.sleep = [this](std::chrono::nanoseconds d) {
      clock += d;
      if (at_sleep) at_sleep(clock);
      return true;
    };
    r.start_x = x;
    r.start_y = y;
    r.target = target;
    r.generation = gen;
    r.window = 42;
    return r;
  }
};

TEST(QueueWindowGlideTest, AGlideEasesOutAndLandsOnTheTarget) {
  GlideRun run;
  const ScreenRect target{500, 300, 400, 200};
  animate_window_move(run.request(target, 100, 100));
  ASSERT_EQ(run.steps.size(), 21u) << "a step every 8 ms for 0.16 s, the first at once";
  EXPECT_EQ(run.steps.front(), (GlideStep{1, 42, 100, 100, 400, 200, false}));
  EXPECT_EQ(run.steps.back(), (GlideStep{1, 42, 500, 300, 400, 200, true}));
  // 8 ms in: e = 1 - 0.95^3.
  EXPECT_EQ(run.steps[1].x, 100 + 57);
  for (std::size_t i = 1; i < run.steps.size(); ++i) {
    EXPECT_GE(run.steps[i].x, run.steps[i - 1].x);
    EXPECT_EQ(run.steps[i].done, i + 1 == run.steps.size());
  }
}

TEST(QueueWindowGlideTest, AGlideToWhereTheWindowIsStillEndsWithItsLastStep) {
  GlideRun run;
  animate_window_move(run.request({100, 100, 400, 200}, 100, 100));
  ASSERT_FALSE(run.steps.empty());
  for (const auto& step : run.steps) EXPECT_EQ(step.x, 100);
  EXPECT_TRUE(run.steps.back().done);
}

TEST(QueueWindowGlideTest, ASecondMoveFiftyMillisecondsInWins) {
  GlideRun run;
  const auto started = run.clock;
  run.at_sleep = [&](steady_clock::time_point now) {
    if (now - started >= milliseconds(50)) run.generation = 2;
  };
  animate_window_move(run.request({900, 100, 400, 200}, 100, 100));
  ASSERT_FALSE(run.steps.empty());
  EXPECT_FALSE(run.steps.back().done) << "the older glide stops without landing";
  EXPECT_LE(run.steps.size(), 9u) << "it stops at its next check";
}

TEST(QueueWindowGlideTest, AStepThatCannotBePostedOrAWaitGivenUpEndsTheGlide) {
  GlideRun run;
  GlideRequest request = run.request({900, 100, 400, 200}, 100, 100);
  int posts = 0;
  request.post = [&](const GlideStep&) { return ++posts < 3; };
  animate_window_move(std::move(request));
  EXPECT_EQ(posts, 3);

  GlideRun stopping;
  GlideRequest stopped = stopping.request({900, 100, 400, 200}, 100, 100);
  int sleeps = 0;
  stopped.sleep = [&](std::chrono::nanoseconds) { return ++sleeps < 2; };  // the timers stop
  animate_window_move(std::move(stopped));
  EXPECT_EQ(stopping.steps.size(), 2u) << "no step after the wait that gave up";
}

}  // namespace
}  // namespace qm::app
