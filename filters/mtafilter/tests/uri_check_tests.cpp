// The link check of a body line: which links are found in which form, the
// host taken from each, percent decoding, the hit's log line, and how many
// lookups one message may make.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "filters/mtafilter/uri_check.h"

namespace {

using namespace zv::mtafilter;

// Answers name resolution and blacklist lookups from memory, so the link tests need no network. A
// test fills addresses and listed, passes the result of check() to the code under test, then reads
// asked and logged.
struct FakeBlacklist {
  std::map<std::string, std::string> addresses;  // what resolves
  std::vector<std::string> listed;               // host names that are listed
  std::vector<std::string> asked;                // "name/address" of each lookup
  std::string logged;

  // The three callbacks capture this object's address, so it must stay alive and in place for as
  // long as the returned UriCheck is used.
  UriCheck check(uint32_t maxChecks = 0) {
    UriCheck c;
    c.MaxChecks = maxChecks;
    c.Resolve = [this](const std::string& host, std::string& address) {
      auto it = addresses.find(host);
      // An unknown host fails and leaves the address untouched. The nowhere.test case shows that
      // the lookup is still made, with an empty address.
      if (it == addresses.end()) return false;
      address = it->second;
      return true;
    };
    c.Lookup = [this](const char* name, const char* address, char* response, char* listName) {
      // Recorded before the search, so misses count as lookups too.
      asked.push_back(std::string(name) + "/" + address);
      for (const std::string& host : listed)
        if (host == name) {
          // Both buffers are taken to hold 1024 bytes; the caller must supply that much.
          std::snprintf(response, 1024, "listed");
          std::snprintf(listName, 1024, "uri.bl");
          return 1;
        }
      return 0;
    };
    c.Log = [this](std::string_view text) { logged += text; };
    return c;
  }
};

TEST(PercentDecode, EscapesBecomeBytesOtherPercentSignsGoButALastOne) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"%62ad.test", "bad.test"}, {"%2e%2E", ".."},  {"a%zzb", "azzb"},
               {"ab%", "ab%"},             {"a%4", "a4"},    {"plain", "plain"}, {"%%41", "A"}};
  for (const Case& c : cases) EXPECT_EQ(PercentDecode(c.in), c.out) << c.in;
}

TEST(LinkCheck, LinksOfALineAndTheHostsAskedFor) {
  struct Case {
    const char* line;
    int result;
    std::vector<std::string> asked;
  } cases[] = {
      {"<a href=\"http://bad.test/some/path\">x</a>\r\n", 1, {"bad.test/192.0.2.1"}},
      {"<a href=\"http://bad.test\">x</a>\r\n", 1, {"bad.test/192.0.2.1"}},
      {"<A HREF=\"HTTP://bad.test/\">x</A>\r\n", 1, {"bad.test/192.0.2.1"}},
      {"<a href=\"http://%62ad.test/\">\r\n", 1, {"bad.test/192.0.2.1"}},
      {"<a href=\"http://good.test/\"> <a href=\"http://bad.test/\">\r\n", 1,
       {"good.test/192.0.2.2", "bad.test/192.0.2.1"}},
      // The quoted-printable form is tried only when the plain one found nothing.
      {"<a href=\"http://good.test/\"> <a href=3D\"http://bad.test/\">\r\n", 1,
       {"good.test/192.0.2.2", "bad.test/192.0.2.1"}},
      {"<a href=\"http://nowhere.test/\">\r\n", 0, {"nowhere.test/"}},
      {"<a href=\"http://bad.test\r\n", 0, {}},
      {"see http://bad.test/ today\r\n", 0, {}},
  };
  // Each case gets its own blacklist, since asked and logged only grow. The limit of 5 is above
  // the number of links in any case, so it never cuts one short.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FakeBlacklist blacklist;
    blacklist.addresses = {{"bad.test", "192.0.2.1"}, {"good.test", "192.0.2.2"}};
    blacklist.listed = {"bad.test"};
    int lookups = 0;
    std::string listName;
    EXPECT_EQ(CheckBodyLineLinks(blacklist.check(5), "ITEM1", lookups, c.line, listName), c.result);
    EXPECT_EQ(blacklist.asked, c.asked);
    // The list name is filled in only on a hit and otherwise stays empty.
    EXPECT_EQ(listName, c.result == 1 ? "uri.bl" : "");
    if (c.result == 1) {
      EXPECT_EQ(blacklist.logged,
                "Message ITEM1 has link to blacklisted IP. bad.test (192.0.2.1) was found in blacklist uri.bl\n");
    }
  }
}

TEST(LinkCheck, ALongListedHostIsCutInTheLogLine) {
  FakeBlacklist blacklist;
  // The host has no entry in addresses, hence the empty brackets in the log line. The lookup still
  // gets all 300 characters, or it would not match the listed name; only the log text is cut, to
  // 200 and three dots.
  const std::string host(300, 'h');
  blacklist.listed = {host};
  int lookups = 0;
  std::string listName;
  const std::string line = "<a href=\"http://" + host + "/\">\r\n";
  ASSERT_EQ(CheckBodyLineLinks(blacklist.check(), "ITEM1", lookups, line, listName), 1);
  EXPECT_EQ(blacklist.logged,
            "Message ITEM1 has link to blacklisted IP. " + host.substr(0, 200) + "... () was found in blacklist uri.bl\n");
}

TEST(LinkCheck, LookupsOfAMessageStopForGoodOnceTheCountPassesTheLimit) {
  std::string manyLinks;
  // Twenty links are well over the largest expected count, 5, and none is listed, so only the
  // limit can stop the lookups.
  for (int i = 0; i < 20; ++i) manyLinks += "<a href=\"http://host" + std::to_string(i) + ".test/\">";
  manyLinks += "\r\n";
  for (uint32_t limit : {0u, 3u}) {
    SCOPED_TRACE(limit);
    FakeBlacklist blacklist;
    UriCheck check = blacklist.check(limit);
    // The count belongs to the message, not the line: the caller keeps it and passes it to every
    // call. Resetting it between lines would let the lookups start again.
    int lookups = 0;
    std::string listName;
    EXPECT_EQ(CheckBodyLineLinks(check, "ITEM1", lookups, manyLinks, listName), 0);
    // The first line keeps limit + 2 lookups; later lines make none.
    EXPECT_EQ(blacklist.asked.size(), limit + 2);
    for (int line = 0; line < 3; ++line) CheckBodyLineLinks(check, "ITEM1", lookups, manyLinks, listName);
    EXPECT_EQ(blacklist.asked.size(), limit + 2);
  }
}

TEST(LinkCheck, ResolvesDottedAddressesWithoutAQuery) {
  std::string address;
  // This calls the real resolver, not the fake; a dotted address must come back unchanged.
  ASSERT_TRUE(ResolveHostAddress("127.0.0.5", address));
  EXPECT_EQ(address, "127.0.0.5");
}

}  // namespace
