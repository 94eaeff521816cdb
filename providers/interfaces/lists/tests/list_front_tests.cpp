// ZVAILS loaded as its callers load it (dlopen, RTLD_LOCAL): the list and
// member exports reach the backend function of their name with the caller's
// buffers, nothing reaches it without a backend or with an unreachable host,
// and a remote host gets the records and answers for them.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/logging_hook.h"
#include "common/registry_access.h"
#include "common/remote_requests.h"
#include "common/tests/fake_admin_host.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "providers/interfaces/lists/list_records.h"
#include "providers/interfaces/tests/front_test_support.h"

namespace fronttest {
namespace {

constexpr char kListAreaKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\LS\\Providers\\Configuration";

// RTLD_NOW makes an unresolved symbol fail here, with its dlerror text, and not at some later
// call. RTLD_LOCAL matters because the front and the fake backend export the same names, such as
// ListAdd. The check is an EXPECT because ASSERT cannot be used in a function that returns a
// value, so a failed load still returns null.
void* openListFront() {
  void* front = dlopen(ZV_APP_DIR "/ZVAILS.so", RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(front, nullptr) << dlerror();
  return front;
}

void configureFakeListBackend() { configureArea(kListAreaKey, "Fake", "fakelistbackend.DLL"); }

// Storage for the one or two records of a call. Both record types are passed through it, so a
// ListMemberRecord must fit in the size of a ListRecord, and the alignment lets the backend treat
// the bytes as a record.
struct Buffers {
  alignas(8) unsigned char first[sizeof(ListRecord)];
  alignas(8) unsigned char second[sizeof(ListRecord)];
};

// One row per export: `edit` selects the two-record signature, and `recordSize` is how many bytes
// of each record the call log is expected to show.
struct ListExport {
  std::string name;
  bool edit;
  size_t recordSize;
  int backendResult;  // 0: the fake lacks the export
};

// Builds 12 rows, two entities times six operations, with the ListMember rows last.
std::vector<ListExport> listExports() {
  std::vector<ListExport> exports;
  for (auto [entity, size] : {std::pair{"List", sizeof(ListRecord)}, {"ListMember", sizeof(ListMemberRecord)}})
    for (const char* operation : {"Add", "Remove", "Edit", "Get", "FindFirst", "FindNext"})
      exports.push_back({std::string(entity) + operation, std::string(operation) == "Edit", size, 1});
  // Relies on the loop order: "ListMember" and "FindNext" must both stay last in their lists, or
  // the 0 lands on the wrong export.
  exports.back().backendResult = 0;  // ListMemberFindNext
  return exports;
}

// The pointer must be cast to the signature the export really has, because calling through a
// mismatched function type is undefined; only the Edit exports take a second record.
int callExport(void* function, const ListExport& e, void* first, void* second) {
  if (e.edit) return reinterpret_cast<int (*)(void*, void*)>(function)(first, second);
  return reinterpret_cast<int (*)(void*)>(function)(first);
}

// Calls every list export once with records that name a list; expects each
// result to be the backend's answer, or 0 when the backend is not reached.
void callEveryListExport(void* front, bool reachesBackend, std::vector<BackendCall>* expected = nullptr) {
  for (const auto& e : listExports()) {
    // Fresh zeroed buffers for each export, so what a Get or FindFirst filled in does not leak
    // into the next call.
    Buffers buffers{};
    // Lands in the record's first text field. Since it is not "fail", the fake answers 1 for the
    // exports it has.
    strcpy(reinterpret_cast<char*>(buffers.first), "as-passed");
    void* function = exportOf(front, e.name.c_str());
    if (function == nullptr) continue;
    // Copied before the call because the filling exports overwrite the record, while the log shows
    // the bytes as they arrived.
    Buffers before = buffers;
    EXPECT_EQ(callExport(function, e, buffers.first, buffers.second), reachesBackend ? e.backendResult : 0)
        << e.name;
    if (!reachesBackend) {
      EXPECT_EQ(memcmp(&buffers, &before, sizeof buffers), 0) << e.name;
    }
    // An export the fake lacks writes no log line, so it gets no expected entry: 12 calls leave
    // 11. The addresses are turned into text while the buffers still exist, and "-" is what the
    // fake logs for an absent second record.
    if (expected && reachesBackend && e.backendResult != 0)
      expected->push_back({e.name, addressText(buffers.first), e.edit ? addressText(buffers.second) : "-",
                           hexOf(before.first, e.recordSize), e.edit ? hexOf(before.second, e.recordSize) : "-"});
  }
}

// Compares the log with the expected calls in order. Equal addresses show that the front passes
// the caller's own pointers on, which equal bytes alone would not, as a copy has the same bytes.
TEST(ListFront, EveryExportReachesTheBackendFunctionOfItsNameWithTheCallersOwnBuffers) {
  auto outcome = runInChild([] {
    configureFakeListBackend();
    void* front = openListFront();
    std::vector<BackendCall> expected;
    callEveryListExport(front, true, &expected);
    auto calls = backendCalls();
    // Has to stop the case on a mismatch, since the loop below uses one index for both vectors.
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      SCOPED_TRACE(expected[i].exportName);
      EXPECT_EQ(calls[i].exportName, expected[i].exportName);
      EXPECT_EQ(calls[i].firstAddress, expected[i].firstAddress);
      EXPECT_EQ(calls[i].secondAddress, expected[i].secondAddress);
      EXPECT_EQ(calls[i].firstBytes, expected[i].firstBytes);
      EXPECT_EQ(calls[i].secondBytes, expected[i].secondBytes);
    }
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  // An empty output also rules out the line that is printed when a backend cannot be loaded.
  EXPECT_EQ(outcome.output, "");
}

TEST(ListFront, ReadsFillTheCallersRecordAndTheBackendsResultPassesThrough) {
  auto outcome = runInChild([] {
    configureFakeListBackend();
    void* front = openListFront();
    auto listGet = reinterpret_cast<int (*)(ListRecord*)>(exportOf(front, "ListGet"));
    auto memberFindFirst = reinterpret_cast<int (*)(ListMemberRecord*)>(exportOf(front, "ListMemberFindFirst"));
    ASSERT_TRUE(listGet && memberFindFirst);

    // The fake fills only ListName, Owner and MaxMessageSize, so an AccountName that is still
    // "Main" shows that the front neither clears nor replaces the rest of the record.
    ListRecord list{};
    strcpy(list.AccountName, "Main");
    EXPECT_EQ(listGet(&list), 1);
    EXPECT_STREQ(list.ListName, "found-list");
    EXPECT_STREQ(list.Owner, "owner@example.com");
    EXPECT_EQ(list.MaxMessageSize, 512);
    EXPECT_STREQ(list.AccountName, "Main");

    ListMemberRecord member{};
    EXPECT_EQ(memberFindFirst(&member), 1);
    EXPECT_STREQ(member.Address, "member@example.com");

    // The fake answers -1 for this name and writes nothing; the front must hand on the negative
    // result as it is, not turn it into 0.
    ListRecord failing{};
    strcpy(failing.ListName, "fail");
    ListRecord failingBefore = failing;
    EXPECT_EQ(listGet(&failing), -1);
    EXPECT_EQ(memcmp(&failing, &failingBefore, sizeof failing), 0);
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

// ZVAILS has no row of its own in the load-failure table, so the common row applies: no event for
// the missing provider, and one printed line when the load fails.
TEST(ListFront, WithoutABackendEveryListCallReturnsZeroButAnnotationsStillWork) {
  auto outcome = runInChild([] {
    configureArea(kListAreaKey, std::nullopt);
    std::string config = std::string(getenv("ZELVANE_HOME")) + "/config";
    // Only the postoffice directory is made here; the ANNOTATIONS directory below it is left for
    // AnnotationAdd to create.
    ASSERT_TRUE(zv::path::createDirectories(config + "/POSTOFFICES/Main"));
    ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, "Configuration Directory", config));

    void* front = openListFront();
    ASSERT_NE(front, nullptr);
    callEveryListExport(front, false);
    auto setLogging = reinterpret_cast<int (*)(intptr_t, ZvLoggingCallback, intptr_t, intptr_t)>(
        exportOf(front, "SetLoggingFunction"));
    ASSERT_NE(setLogging, nullptr);
    // The fake would answer 1 for a callback, so 0 shows that no backend was reached.
    EXPECT_EQ(setLogging(1, [](intptr_t, intptr_t, intptr_t, int, const char*) {}, 2, 3), 0);

    auto annotationAdd = reinterpret_cast<int (*)(AnnotationRecord*)>(exportOf(front, "AnnotationAdd"));
    auto annotationGet = reinterpret_cast<int (*)(AnnotationRecord*)>(exportOf(front, "AnnotationGet"));
    ASSERT_TRUE(annotationAdd && annotationGet);
    AnnotationRecord annotation{};
    strcpy(annotation.Name, "news-FOOTER");
    strcpy(annotation.Postoffice, "Main");
    strcpy(annotation.Text, "-- \nThe news list\n");
    EXPECT_EQ(annotationAdd(&annotation), 1);
    std::string stored;
    EXPECT_TRUE(zv::path::readFile(config + "/POSTOFFICES/Main/ANNOTATIONS/news-FOOTER.TXT", stored));
    // The file holds CR LF line ends although the record was given bare LF; AnnotationGet below
    // has to turn them back.
    EXPECT_EQ(stored, "-- \r\nThe news list\r\n");
    // Spoils the text in the record, so the comparison below can only pass if AnnotationGet really
    // reads the file.
    annotation.Text[0] = 'x';
    EXPECT_EQ(annotationGet(&annotation), 1);
    EXPECT_STREQ(annotation.Text, "-- \nThe news list\n");
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  // The failure is printed once, although the list exports and SetLoggingFunction were all called.
  EXPECT_EQ(outcome.output, "Unable to Load Provider DLL\n");
}

TEST(ListFront, SetLoggingFunctionIsHandedToTheBackend) {
  auto outcome = runInChild([] {
    configureFakeListBackend();
    void* front = openListFront();
    auto setLogging = reinterpret_cast<int (*)(intptr_t, ZvLoggingCallback, intptr_t, intptr_t)>(
        exportOf(front, "SetLoggingFunction"));
    ASSERT_NE(setLogging, nullptr);
    EXPECT_EQ(setLogging(11, nullptr, 22, 33), 2);
    auto calls = backendCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The fake logs its four arguments as one array of intptr_t, so the same array built here
    // gives the same hex; the null callback is the 0 and also the reason for the answer 2.
    intptr_t sent[4] = {11, 0, 22, 33};
    EXPECT_EQ(calls[0].firstBytes, hexOf(sent, sizeof sent));
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

// A working fake backend is configured on purpose: the empty log at the end then proves that calls
// for an unreachable host do not fall back to the local backend.
TEST(ListFront, AnUnreachableHostGetsNothingAndLeavesRecordsAndFilesAlone) {
  auto outcome = runInChild([] {
    configureFakeListBackend();
    std::string config = std::string(getenv("ZELVANE_HOME")) + "/config";
    ASSERT_TRUE(zv::path::createDirectories(config + "/POSTOFFICES/Main/ANNOTATIONS"));
    ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, "Configuration Directory", config));
    std::string file = config + "/POSTOFFICES/Main/ANNOTATIONS/sig-AUTOSIG.TXT";
    // A local AnnotationAdd would replace this file, a local AnnotationRemove would delete it and
    // a local AnnotationGet would copy its text into the record, so each kind of fallback would
    // show.
    ASSERT_TRUE(zv::path::writeFileAtomic(file, "kept\r\n"));

    void* front = openListFront();
    auto setCurrentHost = reinterpret_cast<int (*)(const char*)>(exportOf(front, "SetCurrentHost"));
    ASSERT_NE(setCurrentHost, nullptr);
    EXPECT_EQ(setCurrentHost("nowhere"), 1);  // not in the host table
    callEveryListExport(front, false);

    for (const char* name : {"AnnotationAdd", "AnnotationGet", "AnnotationRemove"}) {
      auto call = reinterpret_cast<int (*)(AnnotationRecord*)>(exportOf(front, name));
      ASSERT_NE(call, nullptr);
      AnnotationRecord annotation{};
      strcpy(annotation.Name, "sig-AUTOSIG");
      strcpy(annotation.Postoffice, "Main");
      strcpy(annotation.Text, "replaced");
      AnnotationRecord before = annotation;
      EXPECT_EQ(call(&annotation), 0) << name;
      EXPECT_EQ(memcmp(&annotation, &before, sizeof annotation), 0) << name;
    }
    std::string stored;
    EXPECT_TRUE(zv::path::readFile(file, stored));
    EXPECT_EQ(stored, "kept\r\n");
    EXPECT_TRUE(backendCalls().empty());
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

// The remote host of the remote cases: answers every EXEC with the result
// 5 and, as parameter 1, a record whose first text is "from-host".
admin_test::HostAction answerForHost(const std::string& request, int) {
  // Requests other than EXEC get the standard answer, so only the calls themselves are scripted
  // here.
  if (admin_test::methodOf(request) != "EXEC") return admin_test::FakeAdminHost::standardAnswer(request);
  // The fake backend returns only 1, 2 or -1 and an unreached one gives 0, so a 5 can only have
  // come from the host.
  int32_t result = 5;
  static AnnotationRecord returned{};
  strcpy(returned.Name, "from-host");
  strcpy(returned.Text, "text from the host\n");
  std::vector<char> payload(kRemoteAdminBufferSize);
  std::string reply = "<DATA>";
  RemoteAdmin_Serialize(&result, 4, payload.data(), kRemoteAdminBufferSize);
  reply += "<PARAMETER0 SIZE=4>" + std::string(payload.data()) + "</PARAMETER0>";
  // Reuses the payload buffer, which is fine because the first value was already copied into the
  // reply.
  RemoteAdmin_Serialize(&returned, sizeof returned, payload.data(), kRemoteAdminBufferSize);
  reply += "<PARAMETER1 SIZE=" + std::to_string(sizeof returned) + ">" + std::string(payload.data()) + "</PARAMETER1>";
  reply += "<PARAMETER2 SIZE=" + std::to_string(sizeof returned) + ">" + std::string(payload.data()) + "</PARAMETER2>";
  return admin_test::HostAction::reply(reply + "</DATA>");
}

std::string functionOf(const std::string& request) {
  size_t start = request.find("<FUNCTION>");
  size_t end = request.find("</FUNCTION>");
  if (start == std::string::npos || end == std::string::npos) return "";
  // 10 is the length of "<FUNCTION>". For "<FUNCTION>ListEdit</FUNCTION>" start is 0 and end is
  // 18, which gives 8 characters from position 10.
  return request.substr(start + 10, end - start - 10);
}

// The bytes a request carries as parameter `number`.
std::string parameterBytes(const std::string& request, int number, size_t size) {
  std::string_view payload;
  int declared = 0;
  // Failures come back as readable text, not as an error, so the comparison in the test fails and
  // prints the reason.
  if (!zv::remote_admin::findParameter(request, number, payload, declared)) return "<missing>";
  // The view into the request is not null-terminated at its end, and the decoder takes a C string.
  std::string text(payload);
  std::string bytes(size, '\0');
  if (declared != static_cast<int>(size) || !RemoteAdmin_Deserialize(text.c_str(), bytes.data(), static_cast<int>(size)))
    return "<size " + std::to_string(declared) + ">";
  return bytes;
}

TEST(ListFront, ARemoteHostRunsListAndAnnotationCallsAndOnlyRecordCallsAreCopiedBack) {
  auto outcome = runInChild([] {
    setenv("ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "2000", 1);
    configureFakeListBackend();
    std::string config = std::string(getenv("ZELVANE_HOME")) + "/config";
    ASSERT_TRUE(zv::path::createDirectories(config + "/POSTOFFICES/Main"));
    ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, "Configuration Directory", config));
    admin_test::FakeAdminHost host(answerForHost);
    ASSERT_GT(host.port(), 0);
    std::string hostKey = "Software\\Zelvane\\Zelvane\\Administration\\Hosts\\listhost";
    ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::CurrentUser, hostKey, "Address", "127.0.0.1"));
    // The fake host must be running by now, since its port is known only after it has started.
    ASSERT_TRUE(zv::reg::setDword(zv::reg::Hive::CurrentUser, hostKey, "Port", static_cast<uint32_t>(host.port())));
    ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::CurrentUser, hostKey, "Credentials", "admin:secret"));
    ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::CurrentUser, hostKey, "Authentication Protocol", "BASIC"));

    void* front = openListFront();
    auto setCurrentHost = reinterpret_cast<int (*)(const char*)>(exportOf(front, "SetCurrentHost"));
    auto listEdit = reinterpret_cast<int (*)(ListRecord*, ListRecord*)>(exportOf(front, "ListEdit"));
    auto annotationGet = reinterpret_cast<int (*)(AnnotationRecord*)>(exportOf(front, "AnnotationGet"));
    auto annotationAdd = reinterpret_cast<int (*)(AnnotationRecord*)>(exportOf(front, "AnnotationAdd"));
    ASSERT_TRUE(setCurrentHost && listEdit && annotationGet && annotationAdd);
    setCurrentHost("listhost");

    ListRecord match{}, values{};
    strcpy(match.ListName, "news");
    strcpy(match.AccountName, "Main");
    values = match;
    strcpy(values.Owner, "(Nil)");
    values.MaxMessageSize = -1;
    // Both records must be unchanged after the call, even though the host's reply carries data for
    // parameters 1 and 2.
    ListRecord matchBefore = match, valuesBefore = values;
    EXPECT_EQ(listEdit(&match, &values), 5);
    EXPECT_EQ(memcmp(&match, &matchBefore, sizeof match), 0);
    EXPECT_EQ(memcmp(&values, &valuesBefore, sizeof values), 0);

    AnnotationRecord annotation{};
    strcpy(annotation.Name, "news-HEADER");
    strcpy(annotation.Postoffice, "Main");
    strcpy(annotation.Text, "local text");
    // Kept apart because the reply overwrites `annotation`, while the request must be checked
    // against what was sent.
    AnnotationRecord sent = annotation;
    EXPECT_EQ(annotationAdd(&annotation), 5);
    EXPECT_STREQ(annotation.Name, "from-host");
    // Shows that AnnotationAdd did not also run locally, as that would have created the directory.
    EXPECT_FALSE(zv::path::exists(config + "/POSTOFFICES/Main/ANNOTATIONS"));

    AnnotationRecord query{};
    strcpy(query.Name, "news-HEADER");
    strcpy(query.Postoffice, "Main");
    EXPECT_EQ(annotationGet(&query), 5);
    EXPECT_STREQ(query.Text, "text from the host\n");

    std::vector<std::string> execs;
    for (const auto& request : host.requests())
      if (admin_test::methodOf(request) == "EXEC") execs.push_back(request);
    ASSERT_EQ(execs.size(), 3u);
    EXPECT_EQ(functionOf(execs[0]), "ListEdit");
    EXPECT_EQ(parameterBytes(execs[0], 1, sizeof match), std::string(reinterpret_cast<char*>(&matchBefore), sizeof match));
    EXPECT_EQ(parameterBytes(execs[0], 2, sizeof values),
              std::string(reinterpret_cast<char*>(&valuesBefore), sizeof values));
    EXPECT_EQ(functionOf(execs[1]), "AnnotationAdd");
    EXPECT_EQ(parameterBytes(execs[1], 1, sizeof sent), std::string(reinterpret_cast<char*>(&sent), sizeof sent));
    EXPECT_EQ(functionOf(execs[2]), "AnnotationGet");
    EXPECT_TRUE(backendCalls().empty());
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

}  // namespace
}  // namespace fronttest
