#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/store/db/short_word_index.h"

namespace qm {
namespace {

using MatchedRows = std::optional<std::vector<std::int64_t>>;
using Words = std::vector<std::string>;

MatchedRows rows(std::initializer_list<std::int64_t> list) { return std::vector<std::int64_t>(list); }

// The index answers as instr does: bytes of a valid word within the text's bytes.
TEST(ShortWordIndex, FindsWordsAsSubstrings) {
  ShortWordIndex index;
  const std::pair<std::int64_t, std::string> texts[] = {
      {1, "abc"},          {2, "xAb"},  {3, "a\nb"},        {4, "caf\u00e9"}, {5, "q\u0301"},
      {6, "\U0001F600!"},  {7, ""},     {8, "\xE0\xC3\xA9"}, {9, std::string("z\0y", 3)},
  };
  for (const auto& [rowid, text] : texts) index.put(rowid, text);
  index.commit();
  struct Case {
    Words words;
    MatchedRows expected;
  } cases[] = {
      {{"ab"}, rows({1})},
      {{"Ab"}, rows({2})},
      {{"b"}, rows({1, 2, 3})},
      {{"a", "c"}, rows({1, 4})},
      {{"\u00e9"}, rows({4, 8})},
      {{"f\u00e9"}, rows({4})},
      {{"\u0301"}, rows({5})},
      {{"\U0001F600!"}, rows({6})},
      {{std::string("z\0", 2)}, rows({9})},
      {{"a\n"}, rows({3})},
      {{"zz"}, rows({})},
      {{"abc"}, std::nullopt},         // three characters: the trigram index's
      {{"\xC3"}, std::nullopt},        // not valid UTF-8
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(index.rows_with(c.words), c.expected) << (c.words.empty() ? "" : c.words[0]);
}

// Changes take effect when their transaction commits; a rolled-back change leaves the index as it
// was, and while changes wait the index does not answer.
TEST(ShortWordIndex, ChangesWaitForTheirCommit) {
  ShortWordIndex index;
  index.put(1, "ab");
  index.put(2, "ab cd");
  index.commit();
  const Words ab{"ab"}, cd{"cd"};
  struct Case {
    const char* name;
    void (*change)(ShortWordIndex&);
    bool commit;
    MatchedRows ab, cd;
  } cases[] = {
      {"put rolled back", [](ShortWordIndex& i) { i.put(3, "ab"); }, false, rows({1, 2}), rows({2})},
      {"removal rolled back", [](ShortWordIndex& i) { i.remove(2, "ab cd"); }, false, rows({1, 2}), rows({2})},
      {"emptied, rolled back", [](ShortWordIndex& i) { i.clear(); }, false, rows({1, 2}), rows({2})},
      {"rewritten row", [](ShortWordIndex& i) { i.remove(2, "ab cd"), i.put(2, "cd"); }, true, rows({1}), rows({2})},
      {"written and removed", [](ShortWordIndex& i) { i.put(5, "cd"), i.remove(5, "cd"); }, true, rows({1}), rows({2})},
      {"removed without its text", [](ShortWordIndex& i) { i.remove(1, std::nullopt); }, true, rows({}), rows({2})},
      {"emptied, then a row", [](ShortWordIndex& i) { i.clear(), i.put(7, "cd ab"); }, true, rows({7}), rows({7})},
  };
  for (const auto& c : cases) {
    c.change(index);
    EXPECT_EQ(index.rows_with(ab), std::nullopt) << c.name << ": answered while changes wait";
    if (c.commit)
      index.commit();
    else
      index.roll_back();
    EXPECT_EQ(index.rows_with(ab), c.ab) << c.name;
    EXPECT_EQ(index.rows_with(cd), c.cd) << c.name;
  }
}

// Beyond kKeyedRemovals rows in one transaction the removed rows are swept from every key at
// commit instead of key by key; both ways leave the same index.
TEST(ShortWordIndex, ManyRemovalsAreSweptAtCommit) {
  const std::size_t many = ShortWordIndex::kKeyedRemovals + 10;
  ShortWordIndex index;
  for (std::size_t i = 0; i < 2 * many; ++i) index.put(static_cast<std::int64_t>(i), i % 2 ? "ab" : "ab cd");
  index.commit();
  for (std::size_t i = 0; i < many; ++i) {
    EXPECT_EQ(index.wants_old_text(), i < ShortWordIndex::kKeyedRemovals) << i;
    index.remove(static_cast<std::int64_t>(i), i % 2 ? "ab" : "ab cd");
  }
  index.commit();
  auto ab = index.rows_with(Words{"ab"});
  ASSERT_TRUE(ab);
  EXPECT_EQ(ab->size(), many);
  EXPECT_EQ(ab->front(), static_cast<std::int64_t>(many));
  EXPECT_EQ(index.row_count(), many);
  EXPECT_TRUE(index.wants_old_text());
}

TEST(ShortWordIndex, TablesBuiltApartJoinAsOne) {
  ShortWordIndex::Table odd, even;
  for (std::int64_t r = 1; r <= 9000; ++r) (r % 2 ? odd : even).add(r, ShortWordIndex::keys_of(r % 3 ? "ab" : "cd"));
  odd.add_all(std::move(even));
  ShortWordIndex index;
  index.replace(std::move(odd));
  index.commit();
  EXPECT_EQ(index.row_count(), 9000u);
  EXPECT_EQ(index.rows_with(Words{"cd"})->size(), 3000u);
  EXPECT_EQ(index.rows_with(Words{"a", "b"})->size(), 6000u);
}

}  // namespace
}  // namespace qm
