// The joining of an incremental transfer's chunks against its bound.
#include "os/x11/incremental_chunks.h"

#include <gtest/gtest.h>

namespace qm::os {
namespace {

using Step = IncrementalChunks::Step;

TEST(IncrementalChunks, JoinsChunksUpToTheBoundAndRefusesWhatWouldPassIt) {
  const Bytes four{1, 2, 3, 4};
  struct Case {
    const char* name;
    std::size_t bound;
    std::vector<std::pair<Bytes, bool>> chunks;  // each with its cut flag
    Step last;
    Bytes whole;
  };
  const Case cases[] = {
      {"two chunks, then the empty one", 8, {{four, false}, {four, false}, {{}, false}}, Step::Done, {1, 2, 3, 4, 1, 2, 3, 4}},
      {"nothing but the empty one", 8, {{{}, false}}, Step::Done, {}},
      {"a chunk the property held more of", 8, {{four, false}, {four, true}}, Step::TooLarge, four},
      {"a chunk longer than the room left", 6, {{four, false}, {four, false}}, Step::TooLarge, four},
      {"exactly the bound, then the end", 4, {{four, false}, {{}, false}}, Step::Done, four},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IncrementalChunks chunks(c.bound);
    Step step = Step::More;
    for (const auto& [bytes, cut] : c.chunks) step = chunks.add(bytes, cut);
    EXPECT_EQ(step, c.last);
    EXPECT_EQ(chunks.bytes(), c.whole);
    EXPECT_LE(chunks.bytes().size(), c.bound);
  }
}

}  // namespace
}  // namespace qm::os
