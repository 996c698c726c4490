#include "runtime/thread_start.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "base/thread_name.h"

namespace qm::runtime {
namespace {

TEST(StartThread, ThreadCarriesItsFullNameFromTheStart) {
  std::string seen;
  start_thread("quillmere-field-overlay", [&] { seen = current_thread_name(); }).join();
  EXPECT_EQ(seen, "quillmere-field-overlay");
}

TEST(StartThreadDeathTest, EscapingExceptionEndsTheProcessWithThePanicLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(start_thread("quillmere-test-worker", [] { throw std::runtime_error("index 7 out of range"); }).join(),
               "panic on thread 'quillmere-test-worker' at .*thread_start_test\\.cpp:[0-9]+:[0-9]+: "
               "index 7 out of range");
}

TEST(StartThreadDeathTest, PayloadThatIsNoTextGivesNoMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(start_thread("quillmere-test-worker", [] { throw 42; }).join(),
               "panic on thread 'quillmere-test-worker' at .*: \\(no message\\)");
}

}  // namespace
}  // namespace qm::runtime
