// The shared wildcard matcher: a table of cases in each syntax, the patterns
// that cost exponential time in a backtracking matcher, and every short
// pattern checked against a plain recursive reading of the rules.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/name_pattern.h"

namespace zv::pattern {
namespace {

// The pointers are not owned: the strings behind them must live until expectCases returns.
struct Case {
  const char* name;
  const char* pattern;
  bool matches;
};

// Both the automaton and the one-shot match give the verdict.
void expectCases(const std::vector<Case>& cases, Syntax syntax) {
  for (const Case& c : cases) {
    EXPECT_EQ(NamePattern(c.pattern, syntax).matches(c.name), c.matches) << c.name << " ~ " << c.pattern;
    EXPECT_EQ(zv::pattern::matches(c.name, c.pattern, syntax), c.matches) << c.name << " ~ " << c.pattern;
  }
}

TEST(NamePattern, ImapWildcards) {
  expectCases(
      {
          {"INBOX", "*", true},
          {"INBOX", "%", true},
          {"", "*", true},
          {"", "%", true},
          {"", "", true},
          {"a", "", false},
          {"INBOX", "inbox", true},
          {"INBOX/Sub", "%", false},
          {"INBOX/Sub", "*", true},
          {"INBOX/Sub", "INBOX/%", true},
          {"INBOX/Sub/Deep", "INBOX/%", false},
          {"INBOX/Sub/Deep", "INBOX/*", true},
          {"INBOX/Sub/Deep", "%/%/%", true},
          {"INBOX/Sub/Deep", "%/%", false},
          {"INBOX\\Sub", "INBOX/Sub", true},  // either separator stands for the other
          {"INBOX\\Sub", "INBOX%", false},
          {"Sent Items", "S%s", true},
          {"Sent/Items", "S%s", false},
          {"Sent/Items", "S*s", true},
          {"Sent/Items", "S%*s", true},  // a run holding "*" is "*"
          {"Sent/Items", "S*%s", true},
          {"Sent/Items", "S%%s", false},
          {"abc", "a?c", false},  // "?" is a letter here
          {"a?c", "a?c", true},
          {"Archive/2023/Q1", "*/Q%", true},
          {"Archive/2023/Q1", "%/Q%", false},
          {"aXbXc", "*X*X*", true},
          {"aXb", "*X*X*", false},
      },
      kImapSyntax);
}

TEST(NamePattern, FileWildcards) {
  // The pattern must cover the whole name, so "*.MAI" refuses "ABC.MAI.x". In "**?**" the stars
  // may take nothing, but "?" needs exactly one character, which is why "x" is enough and an empty
  // name is not.
  expectCases(
      {
          {"ABC.MAI", "*.MAI", true},
          {"abc.mai", "*.MAI", true},
          {"ABC.MAI.x", "*.MAI", false},
          {"A.B.MAI", "*.MAI", true},
          {"ABC", "A?C", true},
          {"AC", "A?C", false},
          {"A%C", "A%C", true},  // "%" is a letter here
          {"ABC", "A%C", false},
          {"a/b", "a\\b", false},  // separators are letters too
          {"_index.xml", "_*.XML", true},
          {"x", "**?**", true},
          {"", "?", false},
      },
      kFileSyntax);
  // In this syntax only "*" is special; "?" matches just itself.
  expectCases({{"ABC", "A?C", false}, {"A?C", "A?C", true}, {"joe@example.test", "*@*.test", true}}, kStarSyntax);
}

// Patterns that make a backtracking matcher try every way to split the
// name among the wildcards: the verdict comes, and it is the right one.
TEST(NamePattern, ManyWildcardsAgainstLongNames) {
  const std::string name100(100, 'a');
  const std::string name61(61, 'a');
  std::string many;
  // Even turns add "%" and odd ones "*", giving "%*%*..." of 24 wildcards. As a run with a "*" in
  // it, it takes anything, so with "b" appended the verdict depends only on whether the name ends
  // in b.
  for (int i = 0; i < 24; ++i) many += i % 2 ? "*" : "%";
  std::string alternating;
  // 400 times "%a" needs at least 400 letters a, which the 2000 of longName supply. With "/a"
  // after them it fails, since the pattern has no separator and "%" cannot take one.
  for (int i = 0; i < 400; ++i) alternating += "%a";
  const std::string longName(2000, 'a');
  std::string deep;
  for (int i = 0; i < 60; ++i) deep += "aaaa/";
  // The strings built inside the list are temporaries that live until the end of this whole
  // statement, so their c_str() pointers hold during the call. Storing the cases in a variable
  // first would leave the pointers dangling.
  expectCases(
      {
          {name100.c_str(), "%%%%%%b", false},
          {(name100 + "b").c_str(), "%%%%%%b", true},
          {name100.c_str(), "%%%%%%%", true},
          {name61.c_str(), (many + "b").c_str(), false},
          {(name61 + "b").c_str(), (many + "b").c_str(), true},
          {longName.c_str(), (alternating + "b").c_str(), false},
          {longName.c_str(), alternating.c_str(), true},
          {(longName + "/a").c_str(), alternating.c_str(), false},
          {deep.c_str(), "*a%a%a%a%a%b", false},
          {(deep + "aab").c_str(), "*a%a%b", true},
          {longName.c_str(), (std::string(300, '*') + "b").c_str(), false},
      },
      kImapSyntax);
  // Neither of these syntaxes is given a "%" here, so the stars alone make up the many splits.
  for (const Syntax syntax : {kFileSyntax, kStarSyntax}) {
    EXPECT_FALSE(matches(longName, "*a*a*a*a*a*a*a*a*a*a*a*a*b", syntax));
    EXPECT_TRUE(matches(longName + "b", "*a*a*a*a*a*a*a*a*a*a*a*a*b", syntax));
  }
}

// The rules as they read, by trying every split (fine for short names).
bool plainReading(std::string_view name, std::string_view pattern, Syntax syntax) {
  // Only ASCII letters are folded. The backslash becomes "/" just in the syntax with "%"; in the
  // others the two stay different characters.
  auto fold = [&](char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    return syntax.percent && c == '\\' ? '/' : c;
  };
  if (pattern.empty()) return name.empty();
  const char p = pattern[0];
  if (p == '*' || (syntax.percent && p == '%')) {
    // The bound is inclusive, so a wildcard may take nothing or all that is left.
    for (size_t taken = 0; taken <= name.size(); ++taken) {
      if (plainReading(name.substr(taken), pattern.substr(1), syntax)) return true;
      // The split just before the separator has been tried by now, so "%" ends there without
      // taking it: on "Sent/Items" it tries 0 to 4 characters and stops.
      if (taken < name.size() && p == '%' && (name[taken] == '/' || name[taken] == '\\')) break;
    }
    return false;
  }
  // From here on the pattern needs one character of the name, be it through "?" or a letter.
  if (name.empty()) return false;
  if (!(syntax.questionMark && p == '?') && fold(p) != fold(name[0])) return false;
  return plainReading(name.substr(1), pattern.substr(1), syntax);
}

TEST(NamePattern, AgreesWithThePlainReadingOfTheRules) {
  // The fixed seed gives the same names and patterns on each run, so a failure can be repeated.
  std::mt19937 random(7);
  // Few letters, in both cases, make matches frequent. Separators and wildcard characters occur in
  // the names too, where they are ordinary text.
  const std::string nameLetters = "aAb/\\%?*";
  const std::string patternLetters = "aBb/\\%?*";
  for (const Syntax syntax : {kImapSyntax, kFileSyntax, kStarSyntax}) {
    for (int round = 0; round < 20000; ++round) {
      std::string name, pattern;
      // Names get 0 to 8 characters and patterns 0 to 7, empty ones included; short enough for the
      // recursion, whose cost grows quickly with the wildcards.
      for (int i = static_cast<int>(random() % 9); i > 0; --i) name += nameLetters[random() % nameLetters.size()];
      for (int i = static_cast<int>(random() % 8); i > 0; --i)
        pattern += patternLetters[random() % patternLetters.size()];
      const bool expected = plainReading(name, pattern, syntax);
      // An ASSERT ends the test at the first disagreement instead of reporting up to thousands of
      // them.
      ASSERT_EQ(NamePattern(pattern, syntax).matches(name), expected) << name << " ~ " << pattern;
      ASSERT_EQ(matches(name, pattern, syntax), expected) << name << " ~ " << pattern;
    }
  }
}

// More than one word of states: 70 and 130 tokens.
TEST(NamePattern, PatternsOfMoreThanSixtyFourTokens) {
  std::string pattern, name;
  // Each turn adds two tokens, so 35 turns make 70. The name's parts run "x", "yx", "yyx" and
  // round again, so "%" has to take none, one and two characters.
  for (int i = 0; i < 35; ++i) {
    pattern += "%x";
    name += std::string(static_cast<size_t>(i % 3), 'y') + "x";
  }
  EXPECT_TRUE(NamePattern(pattern, kImapSyntax).matches(name));
  EXPECT_FALSE(NamePattern(pattern + "z", kImapSyntax).matches(name));
  // No "%" can take the added separator and the pattern has none of its own; the "*" appended in
  // the next check takes the whole "/x".
  EXPECT_FALSE(NamePattern(pattern, kImapSyntax).matches(name + "/x"));
  EXPECT_TRUE(NamePattern(pattern + "*", kImapSyntax).matches(name + "/x"));
  const std::string literal(130, 'q');
  EXPECT_TRUE(NamePattern(literal, kImapSyntax).matches(std::string(130, 'Q')));
  // One letter too few and one too many: the match must end exactly at the last of the 130 tokens,
  // beyond the second word of states.
  EXPECT_FALSE(NamePattern(literal, kImapSyntax).matches(std::string(129, 'Q')));
  EXPECT_FALSE(NamePattern(literal, kImapSyntax).matches(std::string(131, 'Q')));
}

}  // namespace
}  // namespace zv::pattern
