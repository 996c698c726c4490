#include "app/shell/resolver.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qm::app {
namespace {

struct Recorder {
  std::vector<Answer> answers;
  Resolver resolver() {
    return Resolver([this](Answer a) { answers.push_back(std::move(a)); });
  }
};

TEST(Resolver, EveryWayOfEndingAnswersExactlyOnce) {
  struct Case {
    const char* name;
    void (*end)(Resolver&);
    std::optional<Answer> want;  // none: no answer at all
  };
  const Case cases[] = {
      {"value", [](Resolver& r) { std::move(r).resolve(nlohmann::ordered_json{{"clipId", "a1"}, {"n", 2}}); },
       Answer::success(R"({"clipId":"a1","n":2})")},
      {"null", [](Resolver& r) { std::move(r).resolve_null(); }, Answer::success("null")},
      {"error", [](Resolver& r) { std::move(r).reject("the clip is gone"); }, Answer::failure("the clip is gone")},
      {"dropped", [](Resolver&) {}, Answer::failure("the command ended without an answer")},
      {"dropped with its own text",
       [](Resolver& r) { r.set_unanswered_text("task failed: the runtime is shutting down"); },
       Answer::failure("task failed: the runtime is shutting down")},
      {"moved then dropped", [](Resolver& r) { Resolver moved(std::move(r)); }, Answer::failure("the command ended without an answer")},
      {"released", [](Resolver& r) { std::move(r).release(); }, std::nullopt},
  };
  for (const auto& c : cases) {
    Recorder rec;
    {
      Resolver r = rec.resolver();
      c.end(r);
    }
    if (c.want) {
      ASSERT_EQ(rec.answers.size(), 1u) << c.name;
      EXPECT_EQ(rec.answers[0], *c.want) << c.name;
    } else {
      EXPECT_TRUE(rec.answers.empty()) << c.name;
    }
  }
}

TEST(ResolverDeathTest, SecondAnswerIsABrokenInvariant) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Recorder rec;
        Resolver r = rec.resolver();
        std::move(r).resolve_null();
        std::move(r).reject("again");
      },
      "a call was answered twice");
}

}  // namespace
}  // namespace qm::app
