// ZVAIPO loaded as its callers load it (dlopen, RTLD_LOCAL) over the fake
// backend: which export reaches which backend function with which buffers,
// what comes back, and what the front does without a usable backend.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/logging_hook.h"
#include "platform/eventlog.h"
#include "providers/interfaces/po_records.h"
#include "providers/interfaces/tests/front_test_support.h"

namespace fronttest {
namespace {

// Room for the largest record, so one pair of buffers serves every export.
struct Buffers {
  alignas(8) unsigned char first[sizeof(GroupRecord)];
  alignas(8) unsigned char second[sizeof(GroupRecord)];
};

using Caller = int (*)(void* function, void* first, void* second);

template <class A>
int callOne(void* function, void* first, void*) {
  return reinterpret_cast<int (*)(A*)>(function)(static_cast<A*>(first));
}
template <class A, class B>
int callTwo(void* function, void* first, void* second) {
  return reinterpret_cast<int (*)(A*, B*)>(function)(static_cast<A*>(first), static_cast<B*>(second));
}

struct ExportCase {
  std::string name;
  Caller call;
  bool twoArguments;
  int backendResult;  // what the fake backend answers; 0 when it lacks the export
};

template <class Record>
void addFamily(std::vector<ExportCase>& cases, const std::string& entity) {
  cases.push_back({entity + "Add", callOne<Record>, false, 1});
  cases.push_back({entity + "Remove", callOne<Record>, false, 1});
  cases.push_back({entity + "Edit", callTwo<Record, Record>, true, 1});
  cases.push_back({entity + "Get", callOne<Record>, false, 1});
  cases.push_back({entity + "FindFirst", callOne<Record>, false, 1});
  cases.push_back({entity + "FindNext", callOne<Record>, false, 1});
}

// Every record export of the front, with what the fake backend answers.
std::vector<ExportCase> recordExports() {
  std::vector<ExportCase> cases;
  addFamily<PostofficeRecord>(cases, "Postoffice");
  cases.push_back({"PostofficeSetPosition", callOne<int32_t>, false, 1});
  cases.push_back({"PostofficeGetLength", callOne<PostofficeRecord>, false, 42});
  addFamily<MailboxRecord>(cases, "Mailbox");
  cases.push_back({"MailboxSetPosition", callOne<int32_t>, false, 1});
  cases.push_back({"MailboxGetLength", callOne<MailboxRecord>, false, 42});
  cases.push_back({"MailboxGetByPosition", callTwo<MailboxRecord, int32_t>, true, 1});
  addFamily<GroupRecord>(cases, "Group");
  addFamily<GroupMemberRecord>(cases, "GroupMember");
  cases.back().backendResult = 0;  // the fake has no GroupMemberFindNext
  return cases;
}

void configureFakeBackend() { configureArea(kPostofficeAreaKey, "Fake", kFakeBackendDll); }

// Calls every record export once; expects each result to be the backend's
// answer (or 0 for all of them when reachesBackend is false).
void callEveryRecordExport(void* front, bool reachesBackend, std::vector<BackendCall>* expectedCalls = nullptr) {
  for (const auto& c : recordExports()) {
    Buffers buffers{};
    int32_t position = 1;
    memcpy(buffers.first, &position, sizeof position);
    memcpy(buffers.second, &position, sizeof position);
    void* function = exportOf(front, c.name.c_str());
    if (function == nullptr) continue;
    int result = c.call(function, buffers.first, buffers.second);
    EXPECT_EQ(result, reachesBackend ? c.backendResult : 0) << c.name;
    if (expectedCalls && reachesBackend && c.backendResult != 0)
      expectedCalls->push_back({c.name, addressText(buffers.first),
                                c.twoArguments ? addressText(buffers.second) : "-", "", ""});
  }
}

void expectNoBackendCalls() { EXPECT_TRUE(backendCalls().empty()) << backendCalls().front().exportName; }

TEST(PostofficeFront, EveryExportReachesTheBackendFunctionOfItsNameWithTheCallersBuffers) {
  auto outcome = runInChild([] {
    configureFakeBackend();
    void* front = openPostofficeFront();
    std::vector<BackendCall> expected;
    callEveryRecordExport(front, true, &expected);

    auto calls = backendCalls();
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].exportName, expected[i].exportName);
      EXPECT_EQ(calls[i].firstAddress, expected[i].firstAddress) << expected[i].exportName;
      EXPECT_EQ(calls[i].secondAddress, expected[i].secondAddress) << expected[i].exportName;
    }
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_EQ(outcome.output, "");
}

TEST(PostofficeFront, MailboxEditHandsTheBackendTheVeryTwoBuffersOfTheCaller) {
  auto outcome = runInChild([] {
    configureFakeBackend();
    void* front = openPostofficeFront();
    auto mailboxEdit = reinterpret_cast<int (*)(MailboxRecord*, MailboxRecord*)>(exportOf(front, "MailboxEdit"));
    ASSERT_NE(mailboxEdit, nullptr);

    MailboxRecord match{}, values{};
    strcpy(match.Postoffice, "Main");
    strcpy(match.Mailbox, "alice");
    match.Status = match.SizeLimit = match.Size = match.RedirectStatus = -1;
    values = match;
    // Already typed, so the front passes it on as it is.
    strcpy(values.RedirectAddress, "[SMTP:bob@example.com]");
    values.SizeLimit = 4096;
    MailboxRecord matchBefore = match, valuesBefore = values;

    EXPECT_EQ(mailboxEdit(&match, &values), 1);
    auto calls = backendCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].exportName, "MailboxEdit");
    EXPECT_EQ(calls[0].firstAddress, addressText(&match));
    EXPECT_EQ(calls[0].secondAddress, addressText(&values));
    EXPECT_EQ(calls[0].firstBytes, hexOf(&matchBefore, sizeof matchBefore));
    EXPECT_EQ(calls[0].secondBytes, hexOf(&valuesBefore, sizeof valuesBefore));
    EXPECT_EQ(memcmp(&match, &matchBefore, sizeof match), 0);
    EXPECT_EQ(memcmp(&values, &valuesBefore, sizeof values), 0);
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

TEST(PostofficeFront, ReadsFillTheCallersRecordAndResultsPassThrough) {
  auto outcome = runInChild([] {
    configureFakeBackend();
    void* front = openPostofficeFront();
    auto mailboxGet = reinterpret_cast<int (*)(MailboxRecord*)>(exportOf(front, "MailboxGet"));
    auto postofficeFindNext = reinterpret_cast<int (*)(PostofficeRecord*)>(exportOf(front, "PostofficeFindNext"));
    auto groupMemberGet = reinterpret_cast<int (*)(GroupMemberRecord*)>(exportOf(front, "GroupMemberGet"));
    auto getByPosition =
        reinterpret_cast<int (*)(MailboxRecord*, int32_t*)>(exportOf(front, "MailboxGetByPosition"));
    ASSERT_TRUE(mailboxGet && postofficeFindNext && groupMemberGet && getByPosition);

    MailboxRecord mailbox{};
    strcpy(mailbox.Postoffice, "Main");
    EXPECT_EQ(mailboxGet(&mailbox), 1);
    EXPECT_STREQ(mailbox.Postoffice, "Main");
    EXPECT_STREQ(mailbox.Mailbox, "found-mailbox");
    EXPECT_STREQ(mailbox.RedirectAddress, "[SMTP:found@example.com]");
    EXPECT_EQ(mailbox.SizeLimit, 2048);

    PostofficeRecord postoffice{};
    EXPECT_EQ(postofficeFindNext(&postoffice), 1);
    EXPECT_STREQ(postoffice.Name, "found-postoffice");
    EXPECT_EQ(postoffice.Status, 7);
    EXPECT_STREQ(postoffice.Account, "found-account");

    GroupMemberRecord member{};
    EXPECT_EQ(groupMemberGet(&member), 1);
    EXPECT_STREQ(member.Address, "member@example.com");

    MailboxRecord byPosition{};
    int32_t position = 3;
    EXPECT_EQ(getByPosition(&byPosition, &position), 1);
    EXPECT_STREQ(byPosition.Mailbox, "mailbox-3");

    // The backend's "not found" comes back as it is, the record untouched.
    MailboxRecord failing{};
    strcpy(failing.Postoffice, "fail");
    MailboxRecord failingBefore = failing;
    EXPECT_EQ(mailboxGet(&failing), -1);
    EXPECT_EQ(memcmp(&failing, &failingBefore, sizeof failing), 0);
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

TEST(PostofficeFront, WithoutCurrentProviderStaysLoadedAndEveryCallReturnsZero) {
  auto outcome = runInChild([] {
    configureArea(kPostofficeAreaKey, std::nullopt);
    void* front = openPostofficeFront();
    ASSERT_NE(front, nullptr);
    callEveryRecordExport(front, false);
    auto setLogging = reinterpret_cast<int (*)(intptr_t, ZvLoggingCallback, intptr_t, intptr_t)>(
        exportOf(front, "SetLoggingFunction"));
    ASSERT_NE(setLogging, nullptr);
    EXPECT_EQ(setLogging(1, [](intptr_t, intptr_t, intptr_t, int, const char*) {}, 2, 3), 0);
    expectNoBackendCalls();

    const std::string expected =
        "An error was reported by the Postoffice Provider when accessing Registry Key "
        "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\SF\\Providers\\Configuration:Current Provider. Error: ";
    auto events = zv::eventlog::readEvents();
    ASSERT_EQ(events.size(), 1u);
    const auto& event = events[0];
    EXPECT_EQ(event.source, "Zelvane");
    EXPECT_EQ(event.eventId, 10000u);
    EXPECT_EQ(event.type, zv::eventlog::EVENTLOG_INFORMATION_TYPE);
    ASSERT_EQ(event.strings.size(), 2u);
    ASSERT_EQ(event.strings[1].rfind(expected, 0), 0u) << event.strings[1];
    std::string code = event.strings[1].substr(expected.size());
    EXPECT_FALSE(code.empty());
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
    EXPECT_EQ(event.strings[0], "Zelvane Postoffice Provider error: " + code);
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  // The empty provider name names no library either.
  EXPECT_NE(outcome.output.find("Unable to Load Provider DLL\n"), std::string::npos) << outcome.output;
}

TEST(PostofficeFront, UnloadableBackendIsPrintedAndEveryCallReturnsZero) {
  auto outcome = runInChild([] {
    configureArea(kPostofficeAreaKey, "Missing", "nosuchbackend.DLL");
    void* front = openPostofficeFront();
    ASSERT_NE(front, nullptr);
    callEveryRecordExport(front, false);
    EXPECT_TRUE(zv::eventlog::readEvents().empty());
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_EQ(outcome.output, "Unable to Load Provider DLL\n");
}

TEST(PostofficeFront, SelectedHostDecidesWhetherTheBackendIsCalled) {
  auto outcome = runInChild([] {
    configureFakeBackend();
    void* front = openPostofficeFront();
    auto setCurrentHost = reinterpret_cast<int (*)(const char*)>(exportOf(front, "SetCurrentHost"));
    auto mailboxGet = reinterpret_cast<int (*)(MailboxRecord*)>(exportOf(front, "MailboxGet"));
    ASSERT_TRUE(setCurrentHost && mailboxGet);

    // A host without an entry in the host table cannot be used: nothing is
    // called and nothing is written back.
    EXPECT_EQ(setCurrentHost("somehost"), 1);
    callEveryRecordExport(front, false);
    MailboxRecord untouched{};
    strcpy(untouched.Mailbox, "as-passed");
    EXPECT_EQ(mailboxGet(&untouched), 0);
    EXPECT_STREQ(untouched.Mailbox, "as-passed");
    expectNoBackendCalls();

    for (const char* localHost : {"127.0.0.1", ""}) {
      EXPECT_EQ(setCurrentHost(localHost), 1);
      MailboxRecord mailbox{};
      EXPECT_EQ(mailboxGet(&mailbox), 1) << localHost;
      EXPECT_STREQ(mailbox.Mailbox, "found-mailbox");
    }
    EXPECT_EQ(backendCalls().size(), 2u);
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

void ignoreLogLine(intptr_t, intptr_t, intptr_t, int, const char*) {}
void ignoreLogLineToo(intptr_t, intptr_t, intptr_t, int, const char*) {}

TEST(PostofficeFront, SetLoggingFunctionPassesItsFourArgumentsToTheBackend) {
  auto outcome = runInChild([] {
    configureFakeBackend();
    void* front = openPostofficeFront();
    auto setLogging = reinterpret_cast<int (*)(intptr_t, ZvLoggingCallback, intptr_t, intptr_t)>(
        exportOf(front, "SetLoggingFunction"));
    ASSERT_NE(setLogging, nullptr);

    EXPECT_EQ(setLogging(11, nullptr, 22, 33), 2);
    EXPECT_EQ(setLogging(11, ignoreLogLine, 22, 33), 1);
    EXPECT_EQ(setLogging(44, ignoreLogLineToo, 55, 66), 0);

    auto calls = backendCalls();
    ASSERT_EQ(calls.size(), 3u);
    intptr_t sent[4] = {11, reinterpret_cast<intptr_t>(ignoreLogLine), 22, 33};
    EXPECT_EQ(calls[1].firstBytes, hexOf(sent, sizeof sent));
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

TEST(PostofficeFront, GroupMemberGetLastErrorIsAlwaysZero) {
  auto outcome = runInChild([] {
    configureFakeBackend();
    void* front = openPostofficeFront();
    auto lastError = reinterpret_cast<int (*)()>(exportOf(front, "GroupMemberGetLastError"));
    auto memberAdd = reinterpret_cast<int (*)(GroupMemberRecord*)>(exportOf(front, "GroupMemberAdd"));
    ASSERT_TRUE(lastError && memberAdd);
    GroupMemberRecord failing{};
    strcpy(failing.Address, "fail");
    EXPECT_EQ(memberAdd(&failing), -1);
    EXPECT_EQ(lastError(), 0);
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

TEST(PostofficeFront, UnloadingTheFrontFreesTheBackend) {
  auto outcome = runInChild([] {
    configureFakeBackend();
    void* front = openPostofficeFront();
    ASSERT_NE(front, nullptr);
    void* backend = dlopen(ZV_APP_DIR "/fakepobackend.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(backend, nullptr);
    dlclose(backend);
    EXPECT_EQ(dlclose(front), 0);
    EXPECT_EQ(dlopen(ZV_APP_DIR "/fakepobackend.so", RTLD_NOW | RTLD_NOLOAD), nullptr);
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

}  // namespace
}  // namespace fronttest
