#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "core/store/db/row_set.h"

namespace qm {
namespace {

using Rows = std::vector<std::int64_t>;

// The set against a plain std::set through the same changes: blocks turn from lists into bitmaps
// and back as they fill and empty.
TEST(RowSet, FollowsAPlainSetThroughListsAndBitmaps) {
  RowSet set;
  std::set<std::int64_t> plain;
  auto check = [&](const char* step) {
    EXPECT_EQ(set.rows(), Rows(plain.begin(), plain.end())) << step;
    EXPECT_EQ(set.size(), plain.size()) << step;
  };
  struct Step {
    const char* name;
    std::int64_t from, to, every;
    bool insert;
  } steps[] = {
      {"a few in the first block", 1, 40, 3, true},
      {"a bitmap's worth", 1, 9000, 1, true},
      {"the next block, descending not needed", 65536, 65600, 1, true},
      {"negative rowids", -70000, -69990, 1, true},
      {"down to a list again", 1, 8000, 1, false},
      {"a block emptied", 65536, 65600, 1, false},
      {"refilled in between", 100, 5000, 2, true},
  };
  for (const Step& s : steps) {
    for (std::int64_t r = s.from; r <= s.to; r += s.every) {
      if (s.insert) {
        set.insert(r);
        plain.insert(r);
      } else {
        set.erase(r);
        plain.erase(r);
      }
    }
    check(s.name);
  }
  for (std::int64_t probe : {0LL, 1LL, 2LL, 8001LL, 9000LL, 9001LL, -69995LL, 65536LL})
    EXPECT_EQ(set.contains(probe), plain.contains(probe)) << probe;
}

TEST(RowSet, InsertsAndErasesWholeSets) {
  struct Case {
    const char* name;
    std::int64_t a_from, a_to, b_from, b_to;  // every other row of a, every third of b
  } cases[] = {
      {"lists", 1, 100, 50, 200},
      {"bitmap and list", 1, 20000, 10, 300},
      {"list and bitmap", 10, 300, 1, 20000},
      {"bitmaps", 1, 20000, 5000, 30000},
      {"other blocks", 1, 100, 70000, 70100},
  };
  for (const Case& c : cases) {
    RowSet a, b;
    std::set<std::int64_t> plain_a, plain_b;
    for (std::int64_t r = c.a_from; r <= c.a_to; r += 2) a.insert(r), plain_a.insert(r);
    for (std::int64_t r = c.b_from; r <= c.b_to; r += 3) b.insert(r), plain_b.insert(r);
    RowSet both = a;
    both.insert_all(b);
    std::set<std::int64_t> plain_both = plain_a;
    plain_both.insert(plain_b.begin(), plain_b.end());
    EXPECT_EQ(both.rows(), Rows(plain_both.begin(), plain_both.end())) << c.name;
    RowSet rest = a;
    rest.erase_all(b);
    Rows plain_rest;
    std::set_difference(plain_a.begin(), plain_a.end(), plain_b.begin(), plain_b.end(), std::back_inserter(plain_rest));
    EXPECT_EQ(rest.rows(), plain_rest) << c.name;
    EXPECT_EQ(rest.size(), plain_rest.size()) << c.name;
  }
}

}  // namespace
}  // namespace qm
