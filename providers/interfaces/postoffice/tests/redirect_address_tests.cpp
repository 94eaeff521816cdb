// Which redirection addresses get wrapped in "[SMTP:" and "]".
#include <cstring>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "providers/interfaces/postoffice/redirect_address.h"

namespace zv::pofront {
namespace {

std::string wrapped(const std::string& address) {
  char field[kRedirectAddressField] = {};
  memcpy(field, address.data(), std::min(address.size(), sizeof field - 1));
  WrapRedirectAddress(field);
  return std::string(field, strnlen(field, sizeof field));
}

TEST(WrapRedirectAddress, WrapsOnlyABareAddressThatStillFits) {
  const std::string fits(504, 'a');
  const std::string tooLong(505, 'a');
  const struct {
    std::string address, expected;
  } cases[] = {
      {"", ""},
      {"bob@example.com", "[SMTP:bob@example.com]"},
      {"Bob Smith <bob@example.com>", "[SMTP:Bob Smith <bob@example.com>]"},
      {"[SMTP:bob@example.com]", "[SMTP:bob@example.com]"},
      {"[bob@example.com", "[bob@example.com"},
      {"bob@example.com]", "bob@example.com]"},
      {"FAX:555 1234", "FAX:555 1234"},
      {"X400:c=us;a=x", "X400:c=us;a=x"},
      {fits, "[SMTP:" + fits + "]"},
      {tooLong, tooLong},
  };
  for (const auto& c : cases) EXPECT_EQ(wrapped(c.address), c.expected) << c.address.substr(0, 40);
}

TEST(WrapRedirectAddress, AFieldWithoutTerminatorIsLeftAlone) {
  char field[kRedirectAddressField];
  memset(field, 'a', sizeof field);
  WrapRedirectAddress(field);
  EXPECT_EQ(std::string(field, sizeof field), std::string(sizeof field, 'a'));
}

TEST(WrapRedirectAddress, KeepsToTheSizeItIsGiven) {
  // 15 characters wrap into 22 and a terminator: 23 bytes hold them, 22 do not.
  char area[40];
  for (size_t room : {size_t{23}, size_t{22}}) {
    memset(area, '#', sizeof area);
    memcpy(area, "bob@example.com", 16);
    WrapRedirectAddress(std::span<char>(area, room));
    EXPECT_STREQ(area, room == 23 ? "[SMTP:bob@example.com]" : "bob@example.com") << room;
    for (size_t i = room; i < sizeof area; ++i) EXPECT_EQ(area[i], '#') << room;
  }
}

}  // namespace
}  // namespace zv::pofront
