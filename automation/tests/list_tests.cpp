// The list and list member classes through the script host on the
// tab-delimited list backend: every property in its own field, the edit
// with and without its optional arguments and its split copy-back, the
// header and footer annotations, and the list member's carried numbers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/tests/tab_backends.h"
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

}  // namespace
}  // namespace automationtest
