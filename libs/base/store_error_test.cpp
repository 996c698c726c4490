#include "base/store_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace qm {
namespace {

// A start on a full disk once ended with "io: No space left on device", which does not say what
// to do; the store already said the disk is full.
TEST(StoreErrorTest, AFullDiskOrQuotaSaysTheDiskIsFullWhereverItIsMet) {
  struct Case {
    std::error_code error;
    std::string text;
  };
  const std::string full = "io: " + std::string(kDiskFullMessage);
  const Case cases[] = {
      {std::make_error_code(std::errc::no_space_on_device), full},
      {std::error_code(ENOSPC, std::system_category()), full},
      {std::error_code(EDQUOT, std::generic_category()), full},
      {std::make_error_code(std::errc::permission_denied), "io: Permission denied"},
  };
  for (const Case& c : cases) EXPECT_EQ(StoreError::io(c.error).text(), c.text) << c.error.message();
}

}  // namespace
}  // namespace qm
