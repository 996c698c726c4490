#pragma once

#include <string>
#include <string_view>

namespace qm {

enum class WordCase { Camel, Pascal, Snake, Kebab };

// Each line (cut after every carriage return and line feed, which stay where they were) written
// as its words in the given case: camelCase, PascalCase, snake_case, kebab-case. Words are runs
// of letters and digits, cut before an uppercase letter that follows a non-uppercase one and
// before the last capital of a capital run that a lowercase letter follows (fooBar2Baz: foo,
// Bar2, Baz; HTMLParser: HTML, Parser); everything else separates words and is dropped.
std::string word_case_text(std::string_view text, WordCase word_case);

}  // namespace qm
