// Wildcard patterns and dotted IP masks.
#include <gtest/gtest.h>

#include "common/wildcard.h"
namespace {

struct MatchCase {
  const char* text;
  const char* pattern;
  int expected;
};

TEST(WildcardMatch, PatternsWithAtMostOneStar) {
  const MatchCase cases[] = {
      {"postmaster", "POSTMASTER", 1},
      {"postmaster", "postmast", 0},
      {"post?", "post?", 1},  // "?" is an ordinary character
      {"posts", "post?", 0},
      {"user@example.com", "*@example.com", 1},
      {"user@EXAMPLE.com", "*@example.COM", 1},
      {"user@sub.example.com", "*@example.com", 0},
      {"a.txt", "*.txt", 1},
      {"a.b.txt", "*.txt", 0},  // from the first "." on the text reads ".b.txt"
      {"sales-east", "sales*", 1},
      {"sales", "sales*", 1},
      {"sale", "sales*", 0},
      {"anything", "*", 1},
      {"", "*", 1},
      {"list-a@x", "list*@x", 1},
      {"lxst@x", "list*@x", 0},
      {"aba", "a*a", 0},  // the character after the star is looked for from the text's start
      {"abc", "*x", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(WildcardMatch(c.text, c.pattern), c.expected) << c.text << " ~ " << c.pattern;
}

TEST(WildcardMatch, PatternsWithSeveralStarsAreGlobs) {
  const MatchCase cases[] = {
      {"a.b.txt", "*.*.txt", 1},
      {"a.b.txt", "*.b*", 1},
      {"user@mail.example.com", "*@*.example.com", 1},
      {"user@example.com", "*@*.example.com", 0},
      {"abcabd", "*ab*d", 1},
      {"abc", "a**c", 1},
      {"ABC", "*b*", 1},
      {"ac", "*b*", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(WildcardMatch(c.text, c.pattern), c.expected) << c.text << " ~ " << c.pattern;
}

TEST(MatchDottedMask, SegmentBySegment) {
  const MatchCase cases[] = {
      {"192.168.1.20", "192.168.1.20", 1},
      {"192.168.1.20", "192.168.*.*", 1},
      {"192.168.1.20", "*.*.*.*", 1},
      {"192.168.1.20", "192.168.1.2*", 1},
      {"192.168.1.20", "192.168.*", 0},
      {"192.168.1.20", "*", 0},
      {"192.168.1.20", "192.168.1.2", 0},
      {"192.168.1.2", "192.168.1.20", 0},
      {"192.168.1.20", "192.168.1.20.5", 0},
      {"10.0.0.1", "192.168.*.*", 0},
      {"host.Example", "host.example", 0},  // case matters
  };
  for (const auto& c : cases) EXPECT_EQ(MatchDottedMask(c.text, c.pattern), c.expected) << c.text << " ~ " << c.pattern;
}

}  // namespace
