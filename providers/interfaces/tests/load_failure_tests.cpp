// What each front reports while loading when its area names no provider or
// its backend cannot be loaded, and a load that succeeds. Runs the frame
// directly, one child process per case.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/eventlog.h"
#include "providers/interfaces/front_frame.h"
#include "providers/interfaces/tests/front_test_support.h"

namespace fronttest {
namespace {

// One event a failed load must write. Source and id are compared exactly, the text only by its
// beginning.
struct ExpectedEvent {
  std::string source;
  uint32_t eventId;
  std::string textPrefix;  // the text up to its variable error code
};

// One row of the table: the front's identity, how its area is configured, and what loading must
// then print and log.
struct LoadFailureCase {
  const char* title;
  const char* ownFileName;
  // Relative to kArea, so "Providers\System" becomes the full key when the test joins the two.
  const char* areaKey;
  bool providerNamed;  // false: no `Current Provider`; true: it names a missing library
  // Compared with the child's whole standard output, so an empty string demands silence.
  std::string printed;
  // Complete and in order: an additional event fails the case just as a missing one does, and an
  // empty list means nothing may be logged.
  std::vector<ExpectedEvent> events;
};

const std::string kArea = "SOFTWARE\\Zelvane\\Zelvane\\";
// The path the front is expected to build from the application directory and the DLL name. It has
// to stay in step with the "nosuchbackend.DLL" that the test configures.
const std::string kMissingLibrary = std::string(ZV_APP_DIR) + "/nosuchbackend.DLL";

// The rows differ because the fronts do. Without a provider the system option front logs two
// events, the registry access and then the library load; with a missing library only the second
// remains. The authentication front logs one event in the first case and none in the second,
// though it prints the same line in both.
std::vector<LoadFailureCase> loadFailureCases() {
  const std::string systemKey = kArea + "Providers\\System";
  const std::string authKey = kArea + "Providers\\Authentication";
  const std::string postofficeKey = kArea + "Connectors\\SF\\Providers\\Configuration";
  const std::string systemPrint = "An error was reported by the the System Option Provider DLL. LoadLibrary Failed.\n";
  const std::string unable = "Unable to Load Provider DLL\n";
  return {
      {"system option front without provider", "ZVAISO.DLL", "Providers\\System", false, systemPrint,
       {{"Zelvane", 10000,
         "An error was reported by the System Option Provider when accessing Registry Key " + systemKey +
             ":Current Provider. Error: "},
        {"Zelvane", 10000, "An error was reported by the System Option Provider. Load Library ("}}},
      {"system option front, library missing", "ZVAISO.DLL", "Providers\\System", true, systemPrint,
       {{"Zelvane", 10000,
         "An error was reported by the System Option Provider. Load Library (" + kMissingLibrary +
             ") Failed. Error: "}}},
      {"authentication front without provider", "ZVAIAU.DLL", "Providers\\Authentication", false, unable,
       {{"Zelvane", 10000,
         "An error was reported by the Authentication Provider when accessing Registry Key " + authKey +
             ":Current Provider. Error: "}}},
      {"authentication front, library missing", "ZVAIAU.DLL", "Providers\\Authentication", true, unable, {}},
      {"postoffice front without provider", "ZVAIPO.DLL", "Connectors\\SF\\Providers\\Configuration", false, unable,
       {{"Zelvane", 10000,
         "An error was reported by the Postoffice Provider when accessing Registry Key " + postofficeKey +
             ":Current Provider. Error: "}}},
      {"filter front without provider", "ZVAIMF.DLL", "Providers\\Filter", false, "",
       {{"ZV-PR-FILTER-I", 0x40000001, "Unable to Load Provider DLL because registy branch does not exist"}}},
      {"filter front, library missing", "ZVAIMF.DLL", "Providers\\Filter", true, "",
       {{"ZV-PR-FILTER-I", 0x40000001, "Unable to Load Provider DLL"}}},
      {"other front without provider", "ZVAISM.DLL", "Connectors\\SMTP\\Providers\\Configuration", false, unable, {}},
      {"other front, library missing", "ZVAISM.DLL", "Connectors\\SMTP\\Providers\\Configuration", true, unable, {}},
  };
}

// Every row gets its own child, so neither a loaded front nor logged events carry over to the next
// row.
TEST(FrontLoading, EachFrontReportsAFailedLoadAsItsRowSays) {
  for (const auto& c : loadFailureCases()) {
    SCOPED_TRACE(c.title);
    auto outcome = runInChild([&c] {
      // Must outlive the front, because the description keeps only a pointer to this string's
      // characters.
      std::string areaKey = kArea + c.areaKey;
      if (c.providerNamed)
        configureArea(areaKey.c_str(), "Missing", "nosuchbackend.DLL");
      else
        configureArea(areaKey.c_str(), std::nullopt);
      zv::front::FrontDescription description = {c.ownFileName, areaKey.c_str(), "Zelvane Test Provider", false};
      zv::front::Front front(description);
      front.load();
      // After a failed load the front must still be usable: no backend is held, and looking up an
      // export yields null.
      EXPECT_EQ(front.backend(), nullptr);
      EXPECT_EQ(front.backendExport("MailboxGet"), nullptr);

      auto events = zv::eventlog::readEvents();
      // Fatal on purpose: the loop indexes c.events by the position in events, so the sizes must
      // agree first. It leaves only the lambda, and the failure reaches the parent as exit code 1.
      ASSERT_EQ(events.size(), c.events.size());
      for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].source, c.events[i].source);
        EXPECT_EQ(events[i].eventId, c.events[i].eventId);
        EXPECT_EQ(events[i].type, zv::eventlog::EVENTLOG_INFORMATION_TYPE);
        ASSERT_EQ(events[i].strings.size(), 2u);
        // rfind with position 0 tests only the start of the text: it returns 0 when the prefix is
        // there and npos otherwise. The error code after the prefix is thereby left open.
        EXPECT_EQ(events[i].strings[1].rfind(c.events[i].textPrefix, 0), 0u) << events[i].strings[1];
      }
    });
    // The child's own failure messages go to its standard output too, which is why the output is
    // attached here and why a failed child usually fails the next check as well.
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(outcome.output, c.printed);
  }
}

// The counterpart of the failure table: a good load prints nothing and logs nothing.
TEST(FrontLoading, LoadsTheNamedBackendAndLooksExportsUpByName) {
  auto outcome = runInChild([] {
    configureArea(kPostofficeAreaKey, "Fake", kFakeBackendDll);
    zv::front::FrontDescription description = {"ZVAIPO.DLL", kPostofficeAreaKey, "Zelvane Postoffice Provider",
                                               true};
    zv::front::Front front(description);
    front.load();
    ASSERT_NE(front.backend(), nullptr);
    EXPECT_NE(front.backendExport("MailboxGet"), nullptr);
    // The backend is loaded but lacks this export, so null here means an unknown name, not a
    // missing library.
    EXPECT_EQ(front.backendExport("GroupMemberFindNext"), nullptr);
    EXPECT_TRUE(zv::eventlog::readEvents().empty());
    front.unload();
    EXPECT_EQ(front.backend(), nullptr);
    // The same name that was found above must give null after unload, so no pointer into the
    // released library is handed out.
    EXPECT_EQ(front.backendExport("MailboxGet"), nullptr);
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_EQ(outcome.output, "");
}

}  // namespace
}  // namespace fronttest
