// The list and list member classes through the script host on the
// tab-delimited list backend: every property in its own field, the edit
// with and without its optional arguments and its split copy-back, the
// header and footer annotations, and the list member's carried numbers.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/tests/probe_calls.h"
#include "automation/tests/tab_backends.h"
#include "providers/interfaces/lists/list_records.h"
#include "testsupport/files.h"

namespace automationtest {
namespace {

using zv::automation::Json;

struct Property {
  const char* name;
  bool text;
};

// In the order of the interface, which is not the record's.
const Property kListProperties[] = {
    {"Description", true},
    {"AccountName", true},
    {"ListName", true},
    {"ListType", false},
    {"ListStatus", false},
    {"ModeratorAddress", true},
    {"HeaderAnnotationStatus", false},
    {"HeaderAnnotation", true},
    {"FooterAnnotationStatus", false},
    {"FooterAnnotation", true},
    {"ListAddress", true},
    {"SubscribeMessageFileStatus", false},
    {"UnsubscribeMessageFileStatus", false},
    {"UnsubscribeMessageFile", true},
    {"SubjectSuffixStatus", false},
    {"SubjectSuffix", true},
    {"SubjectPrefixStatus", false},
    {"SubjectPrefix", true},
    {"Owner", true},
    {"HelpMessageFileStatus", false},
    {"HelpMessageFile", true},
    {"RemovalMessageFileStatus", false},
    {"RemovalMessageFile", true},
    {"ReplyToMode", false},
    {"MaxMessageSize", false},
    {"PostingMode", false},
    {"SubScriptionMode", false},
    {"AuthenticationMode", false},
    {"Password", true},
    {"DigestMode", false},
    {"DigestMailbox", true},
    {"DigestAnnotationMode", false},
    {"DigestAttachmentMode", false},
    {"DigestMessageSeparationMode", false},
    {"DigestSchedulingStatus", false},
    {"DigestSchedulingMode", false},
    {"DigestSchedulingInterval", false},
    {"FromAddressMode", false},
    {"SubscribeMessageFile", true},
};

class Lists : public ::testing::Test {
 protected:
  ScriptHost& host() { return setup_.host(); }
  // A distinct value for each property: "<name>-<tag>" or 100 + its index (+ offset).
  std::string valueOf(size_t i, const std::string& tag, int offset = 0) {
    const Property& p = kListProperties[i];
    if (std::string(p.name) == "AccountName") return jsonText("Sales");
    if (std::string(p.name) == "ListName") return jsonText("news" + tag);
    return p.text ? jsonText(std::string(p.name) + "-" + tag) : std::to_string(100 + i + offset);
  }
  int64_t list(const std::string& tag) {
    int64_t id = host().create("ZVAOLS.List");
    EXPECT_GT(id, 0);
    for (size_t i = 0; i < std::size(kListProperties); ++i) host().put(id, kListProperties[i].name, valueOf(i, tag));
    return id;
  }
  std::string read(int64_t id, const char* name) {
    Json r = host().get(id, name);
    const Json* v = r.member("result");
    if (v == nullptr) return "<none>";
    return v->kind == Json::Kind::String ? jsonText(v->text) : std::to_string(v->integer);
  }
  // The stored list as a fresh object reads it.
  int64_t stored(const std::string& name) {
    int64_t id = host().create("ZVAOLS.List");
    host().put(id, "AccountName", jsonText("Sales"));
    host().put(id, "ListName", jsonText(name));
    EXPECT_EQ(resultNumber(host().call(id, "GetList")), 1);
    return id;
  }
  void addPostoffice() {
    int64_t po = host().create("ZVAOPO.Postoffice");
    host().put(po, "Name", jsonText("Sales"));
    host().put(po, "Status", "1");
    host().put(po, "Account", jsonText("Sales"));
    ASSERT_EQ(resultNumber(host().call(po, "AddPostoffice")), 1);
  }

  TabBackends setup_;
};

TEST_F(Lists, EveryPropertyTravelsInItsOwnField) {
  addPostoffice();
  int64_t id = list("a");
  ASSERT_EQ(resultNumber(host().call(id, "AddList")), 1);
  int64_t back = stored("newsa");
  for (size_t i = 0; i < std::size(kListProperties); ++i) {
    SCOPED_TRACE(kListProperties[i].name);
    EXPECT_EQ(read(back, kListProperties[i].name), valueOf(i, "a"));
    EXPECT_EQ(read(id, kListProperties[i].name), valueOf(i, "a"));
  }
}

TEST_F(Lists, EditWithTheRequiredArgumentsOnlyKeepsTheRestAndSplitsTheCopyBack) {
  addPostoffice();
  int64_t id = list("a");
  ASSERT_EQ(resultNumber(host().call(id, "AddList")), 1);
  // Description, AccountName, ListName, ListType, ListStatus, header status
  // and name, footer status and name, moderator, list address.
  Json reply = host().call(id, "EditList",
                           "[\"new description\",\"Sales\",\"newsb\",7,0,1,\"h\",1,\"f\",\"mod@x\",\"news@x\"]");
  EXPECT_EQ(resultNumber(reply), 1);
  int64_t back = stored("newsb");
  const std::vector<std::pair<std::string, std::string>> changed = {
      {"Description", jsonText("new description")}, {"ListName", jsonText("newsb")}, {"ListType", "7"},
      {"ListStatus", "0"}, {"HeaderAnnotationStatus", "1"}, {"HeaderAnnotation", jsonText("h")},
      {"FooterAnnotationStatus", "1"}, {"FooterAnnotation", jsonText("f")}, {"ModeratorAddress", jsonText("mod@x")},
      {"ListAddress", jsonText("news@x")}};
  for (size_t i = 0; i < std::size(kListProperties); ++i) {
    const char* name = kListProperties[i].name;
    SCOPED_TRACE(name);
    std::string expected = valueOf(i, "a");
    for (const auto& [n, v] : changed)
      if (n == name) expected = v;
    EXPECT_EQ(read(back, name), expected);
    // The object: identity from the new record, the rest as matched.
    bool identity = std::string(name) == "Description" || std::string(name) == "ListName" ||
                    std::string(name) == "ListType" || std::string(name) == "AccountName";
    EXPECT_EQ(read(id, name), identity ? expected : valueOf(i, "a"));
  }
}

TEST_F(Lists, EditWithEveryArgumentReplacesEveryField) {
  addPostoffice();
  int64_t id = list("a");
  ASSERT_EQ(resultNumber(host().call(id, "AddList")), 1);
  // The edit's order: the eleven required, then the record's order from
  // the subscribe message on.
  const char* order[] = {"Description", "AccountName", "ListName", "ListType", "ListStatus",
                         "HeaderAnnotationStatus", "HeaderAnnotation", "FooterAnnotationStatus", "FooterAnnotation",
                         "ModeratorAddress", "ListAddress", "SubscribeMessageFileStatus", "SubscribeMessageFile",
                         "UnsubscribeMessageFileStatus", "UnsubscribeMessageFile", "SubjectSuffixStatus",
                         "SubjectSuffix", "SubjectPrefixStatus", "SubjectPrefix", "Owner", "HelpMessageFileStatus",
                         "HelpMessageFile", "RemovalMessageFileStatus", "RemovalMessageFile", "ReplyToMode",
                         "MaxMessageSize", "PostingMode", "SubScriptionMode", "AuthenticationMode", "Password",
                         "DigestMode", "DigestMailbox", "DigestAnnotationMode", "DigestAttachmentMode",
                         "DigestMessageSeparationMode", "DigestSchedulingStatus", "DigestSchedulingMode",
                         "DigestSchedulingInterval", "FromAddressMode"};
  auto indexOf = [](const std::string& name) {
    for (size_t i = 0; i < std::size(kListProperties); ++i)
      if (name == kListProperties[i].name) return i;
    return size_t(0);
  };
  std::string args = "[";
  for (const char* name : order) args += (args.size() > 1 ? "," : "") + valueOf(indexOf(name), "b", 1000);
  args += "]";
  EXPECT_EQ(resultNumber(host().call(id, "EditList", args)), 1);
  int64_t back = stored("newsb");
  for (size_t i = 0; i < std::size(kListProperties); ++i) {
    SCOPED_TRACE(kListProperties[i].name);
    EXPECT_EQ(read(back, kListProperties[i].name), valueOf(i, "b", 1000));
  }
}

TEST_F(Lists, TextsAreCutAtTheFieldWidthLessOne) {
  addPostoffice();
  for (size_t length : {126u, 127u, 128u, 200u}) {
    SCOPED_TRACE(length);
    int64_t id = host().create("ZVAOLS.List");
    host().put(id, "AccountName", jsonText("Sales"));
    host().put(id, "ListName", jsonText(std::string(length, 'l')));
    host().put(id, "Description", jsonText(std::string(length + 200, 'd')));
    host().call(id, "RemoveList");
    ASSERT_EQ(resultNumber(host().call(id, "AddList")), 1);
    EXPECT_EQ(resultText(host().get(id, "ListName")), std::string(std::min<size_t>(length, 127), 'l'));
    int64_t back = stored(std::string(std::min<size_t>(length, 127), 'l'));
    EXPECT_EQ(resultText(host().get(back, "Description")), std::string(std::min<size_t>(length + 200, 255), 'd'));
  }
}

TEST_F(Lists, HeadersAndFootersAreAnnotationsNamedAfterTheList) {
  testsupport::MakeFolder(setup_.configuration() + "/POSTOFFICES/Sales");
  const std::string header(8191, 'h');
  EXPECT_EQ(resultNumber(host().call(host().create("ZVAOLS.List"), "SetHeader",
                                     "[\"Sales\",\"news\"," + jsonText(header) + "]")),
            1);
  int64_t id = host().create("ZVAOLS.List");
  EXPECT_EQ(resultText(host().call(id, "GetHeader", "[\"Sales\",\"news\"]")), header);
  EXPECT_EQ(resultNumber(host().call(id, "SetFooter", "[\"Sales\",\"news\"," + jsonText(std::string(9000, 'f')) + "]")),
            1);
  EXPECT_EQ(resultText(host().call(id, "GetFooter", "[\"Sales\",\"news\"]")), std::string(8191, 'f'));
  EXPECT_EQ(testsupport::ReadBytes(setup_.configuration() + "/POSTOFFICES/Sales/ANNOTATIONS/news-FOOTER.TXT"),
            std::string(8191, 'f'));
  // Missing, and names that would leave the folder.
  EXPECT_EQ(resultText(host().call(id, "GetFooter", "[\"Sales\",\"other\"]")), "");
  EXPECT_EQ(resultText(host().call(id, "GetHeader", "[\"Sales\",\"../news\"]")), "");
  EXPECT_EQ(resultText(host().call(id, "GetHeader", "[\"..\",\"news\"]")), "");
  EXPECT_EQ(resultNumber(host().call(id, "SetHeader", "[\"Sales\",\"a/b\",\"x\"]")), 0);
  // The properties are not touched.
  EXPECT_EQ(resultText(host().get(id, "ListName")), "");
}

TEST_F(Lists, ListMemberCarriesItsNumbersAndHandsEditResultsBackByReference) {
  addPostoffice();
  int64_t listId = list("a");
  ASSERT_EQ(resultNumber(host().call(listId, "AddList")), 1);
  int64_t id = host().create("ZVAOLS.ListMember");
  host().put(id, "Address", jsonText("anna@x"));
  host().put(id, "AccountName", jsonText("Sales"));
  host().put(id, "ListName", jsonText("newsa"));
  host().put(id, "ListMemberType", "2");
  host().put(id, "Status", "1");
  ASSERT_EQ(resultNumber(host().call(id, "AddListMember")), 1);
  EXPECT_EQ(resultNumber(host().get(id, "ListMemberType")), 2);
  EXPECT_EQ(resultNumber(host().get(id, "Status")), 1);

  const std::string longAddress = std::string(300, 'b');
  Json reply = host().call(id, "EditListMember", "[" + jsonText(longAddress) + ",\"Sales\",\"newsa\",5,6]");
  EXPECT_EQ(resultNumber(reply), 1);
  const Json* byref = reply.member("byref");
  ASSERT_NE(byref, nullptr);
  ASSERT_EQ(byref->items.size(), 5u);
  EXPECT_EQ(byref->items[0].text, std::string(255, 'b'));
  EXPECT_EQ(byref->items[1].text, "Sales");
  EXPECT_EQ(byref->items[2].text, "newsa");
  EXPECT_EQ(byref->items[3].integer, 5);
  EXPECT_EQ(resultText(host().get(id, "Address")), "anna@x");

  int64_t reader = host().create("ZVAOLS.ListMember");
  host().put(reader, "AccountName", jsonText("Sales"));
  host().put(reader, "ListName", jsonText("newsa"));
  ASSERT_EQ(resultNumber(host().call(reader, "FindFirstListMember")), 1);
  EXPECT_EQ(resultText(host().get(reader, "Address")), std::string(255, 'b'));
  EXPECT_EQ(resultNumber(host().call(reader, "FindNextListMember")), 0);
}

TEST_F(Lists, TheMemberWalkReturnsEveryMemberWhateverTheRecordHolds) {
  addPostoffice();
  int64_t listId = list("w");
  ASSERT_EQ(resultNumber(host().call(listId, "AddList")), 1);
  for (const char* address : {"anna@x", "[SMTP:ben@x]", "cleo@y"}) {
    int64_t id = host().create("ZVAOLS.ListMember");
    host().put(id, "Address", jsonText(address));
    host().put(id, "AccountName", jsonText("Sales"));
    host().put(id, "ListName", jsonText("newsw"));
    host().put(id, "Status", "1");
    ASSERT_EQ(resultNumber(host().call(id, "AddListMember")), 1) << address;
  }
  // Each call leaves the member it found in the object's properties.
  int64_t reader = host().create("ZVAOLS.ListMember");
  host().put(reader, "AccountName", jsonText("Sales"));
  host().put(reader, "ListName", jsonText("newsw"));
  std::vector<std::string> walked;
  for (int r = resultNumber(host().call(reader, "FindFirstListMember")); r == 1;
       r = resultNumber(host().call(reader, "FindNextListMember")))
    walked.push_back(resultText(host().get(reader, "Address")));
  EXPECT_EQ(walked, (std::vector<std::string>{"anna@x", "[SMTP:ben@x]", "cleo@y"}));
}

// Over the stand-in list front, which records the bytes it receives.
class ListProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    useApplicationDirectory(ZV_AUTOMATION_PROBE_DIR);
    log_ = freshProbeLog();
    host_ = std::make_unique<ScriptHost>(Environment{{"AUTOMATION_PROBE_LOG", log_}});
  }
  ScriptHost& host() { return *host_; }
  std::string log_;
  std::unique_ptr<ScriptHost> host_;
};

TEST_F(ListProbe, EditListWithTheRequiredArgumentsSendsTheKeepMarkers) {
  int64_t id = host().create("ZVAOLS.List");
  host().put(id, "ListName", jsonText("news"));
  host().put(id, "Password", jsonText("pw"));
  host().put(id, "FromAddressMode", "3");
  ASSERT_EQ(resultNumber(host().call(id, "EditList",
                                     "[\"d\",\"Sales\",\"news2\",1,2,3,\"h\",4,\"f\",\"m@x\",\"l@x\"]")),
            1);
  auto calls = takeProbeCalls(log_);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].records.size(), 2u);
  auto match = recordOf<ListRecord>(calls[0].records[0]);
  auto values = recordOf<ListRecord>(calls[0].records[1]);
  EXPECT_EQ(sentText(match.ListName), "news");
  EXPECT_EQ(sentText(match.Password), "pw");
  EXPECT_EQ(match.FromAddressMode, 3);
  EXPECT_EQ(sentText(values.Description), "d");
  EXPECT_EQ(sentText(values.AccountName), "Sales");
  EXPECT_EQ(sentText(values.ListName), "news2");
  EXPECT_EQ(values.ListType, 1);
  EXPECT_EQ(values.Status, 2);
  EXPECT_EQ(values.HeaderAnnotationStatus, 3);
  EXPECT_EQ(sentText(values.HeaderAnnotation), "h");
  EXPECT_EQ(values.FooterAnnotationStatus, 4);
  EXPECT_EQ(sentText(values.FooterAnnotation), "f");
  EXPECT_EQ(sentText(values.ModeratorAddress), "m@x");
  EXPECT_EQ(sentText(values.ListAddress), "l@x");
  const int32_t numbers[] = {values.SubscribeMessageFileStatus, values.UnsubscribeMessageFileStatus,
                             values.SubjectSuffixStatus, values.SubjectPrefixStatus, values.HelpMessageFileStatus,
                             values.RemovalMessageFileStatus, values.ReplyToMode, values.MaxMessageSize,
                             values.PostingMode, values.SubScriptionMode, values.AuthenticationMode,
                             values.DigestMode, values.DigestAnnotationMode, values.DigestAttachmentMode,
                             values.DigestMessageSeparationMode, values.DigestSchedulingStatus,
                             values.DigestSchedulingMode, values.DigestSchedulingInterval, values.FromAddressMode};
  for (int32_t n : numbers) EXPECT_EQ(n, -1);
  for (const std::string& t : {sentText(values.SubscribeMessageFile), sentText(values.UnsubscribeMessageFile),
                               sentText(values.SubjectSuffix), sentText(values.SubjectPrefix), sentText(values.Owner),
                               sentText(values.HelpMessageFile), sentText(values.RemovalMessageFile),
                               sentText(values.Password), sentText(values.DigestMailbox)})
    EXPECT_EQ(t, "(Nil)");
  // Identity from the new record, the rest from the match record, both as
  // the front left them (upper-cased, numbers raised by 2000 and 1000).
  EXPECT_EQ(resultText(host().get(id, "ListName")), "NEWS2");
  EXPECT_EQ(resultNumber(host().get(id, "ListType")), 2001);
  EXPECT_EQ(resultNumber(host().get(id, "ListStatus")), 1000);
  EXPECT_EQ(resultText(host().get(id, "Password")), "PW");
  EXPECT_EQ(resultNumber(host().get(id, "FromAddressMode")), 1003);
}

TEST_F(ListProbe, ListMemberNumbersAreKeptButNeverSent) {
  int64_t id = host().create("ZVAOLS.ListMember");
  host().put(id, "Address", jsonText(std::string(300, 'a')));
  host().put(id, "ListMemberType", "2");
  host().put(id, "Status", "1");
  for (const char* method : {"AddListMember", "GetListMember", "FindFirstListMember"}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(resultNumber(host().call(id, method)), 1);
    auto calls = takeProbeCalls(log_);
    ASSERT_EQ(calls.size(), 1u);
    auto sent = recordOf<ListMemberRecord>(calls[0].records[0]);
    EXPECT_EQ(sent.ListMemberType, 0);
    EXPECT_EQ(sent.Status, 0);
    EXPECT_EQ(sentText(sent.Address), std::string(255, std::string(method) == "AddListMember" ? 'a' : 'A'));
    EXPECT_EQ(resultNumber(host().get(id, "ListMemberType")), 2);
    EXPECT_EQ(resultNumber(host().get(id, "Status")), 1);
  }
  // The edit hands the new record back through the arguments, whatever the result.
  host().put(id, "Address", jsonText("none@x"));
  Json reply = host().call(id, "EditListMember", "[\"bert@x\",\"sales\",\"news\",7,8]");
  EXPECT_EQ(resultNumber(reply), 0);
  auto calls = takeProbeCalls(log_);
  ASSERT_EQ(calls.size(), 1u);
  auto values = recordOf<ListMemberRecord>(calls[0].records[1]);
  EXPECT_EQ(values.ListMemberType, 0);
  EXPECT_EQ(values.Status, 0);
  const Json* byref = reply.member("byref");
  ASSERT_NE(byref, nullptr);
  EXPECT_EQ(byref->items[0].text, "BERT@X");
  EXPECT_EQ(byref->items[1].text, "SALES");
  EXPECT_EQ(byref->items[2].text, "NEWS");
  EXPECT_EQ(byref->items[3].integer, 7);
  EXPECT_EQ(resultText(host().get(id, "Address")), "none@x");
}

}  // namespace
}  // namespace automationtest
