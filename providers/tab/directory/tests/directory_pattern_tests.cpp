// The directory searches' pattern comparison, as a table of cases.
#include <gtest/gtest.h>

#include "providers/tab/directory/directory_pattern.h"

namespace {

struct PatternCase {
  const char* text;
  const char* pattern;
  bool matches;
};

TEST(DirectoryPattern, WordsPrefixesAndSuffixes) {
  const PatternCase cases[] = {
      // A pattern without a star is a whole word of the text, in any case.
      {"John Smith", "smith", true},
      {"John Smith", "JOHN", true},
      {"John Smithers", "smith", false},
      {"Johnny Smith", "john", false},  // the first occurrence decides
      {"Anna Maria", "maria", true},
      {"Ann", "Anna", false},
      // A trailing star: the text begins with the piece.
      {"Smithers", "smith*", true},
      {"smith", "SMITH*", true},
      {"John Smith", "smith*", false},
      {"anything", "*", true},
      {"", "*", true},
      // A leading star: the rest from the first occurrence of the piece's first letter.
      {"John Smith", "*smith", true},
      {"Sam Smith", "*smith", false},  // its first "S" starts "Sam Smith"
      {"[SMTP:ann@example.com]", "*@example.com]", true},
      {"[SMTP:ann@example.org]", "*@example.com]", false},
      {"[SF:Main/ann]", "*@example.com]", false},
      // Pieces on both sides of a star.
      {"John Smith", "jo*smith", true},
      {"John Smith", "jo*smi*", true},
      {"Jane Doe", "jo*", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(zv::dptd::DirectoryPatternMatches(c.text, c.pattern), c.matches) << c.text << " ~ " << c.pattern;
}

}  // namespace
