#include <gtest/gtest.h>

#include "testing/temp_env.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // No test may touch the real user's data folder or system state.
  qm::testing::TempEnv process_env;
  return RUN_ALL_TESTS();
}
