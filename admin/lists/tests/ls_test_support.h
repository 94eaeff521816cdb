// The list server extension tests' helpers over the service extension
// tests' installation: a fresh store with the list connector's log folders
// and queues, lists and members seeded and read back through ZVAOLS, and
// paths to the List Server and Lists nodes.
#pragma once

#include <string>
#include <vector>

#include "admin/console/bound_object.h"
#include "admin/services/tests/extension_test_support.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace lstest {

using namespace svctest;
using zv::console::BoundObject;

inline constexpr char kLsKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\LS";

struct Folders {
  std::string activity, debug, inbound, outgoing;
};

// A fresh store with empty log folders and queues, the key's log folder
// values pointed at them and its switches removed (its provider stays).
inline Folders freshLs() {
  treetest::freshStore();
  for (const char* name : {"Activity Log Enabled", "Debug Enabled", "Denied Posting Notification Status"})
    removeValue(kLsKey, name);
  const std::string root = treetest::store().root + "/lslogs";
  const std::string queues = treetest::store().queues + "/LS";
  Folders f{root + "/activity", root + "/debug", queues + "/inbound", queues + "/outgoing"};
  for (const std::string* folder : {&f.activity, &f.debug, &f.inbound, &f.outgoing}) testsupport::MakeFolder(*folder);
  testsupport::MakeFolder(f.inbound + "/messages");
  testsupport::MakeFolder(f.outgoing + "/messages");
  setText(kLsKey, "Activity Log Directory", f.activity);
  setText(kLsKey, "Debug Log File Directory", f.debug);
  return f;
}

inline void addList(const std::string& postoffice, const std::string& name, int status = 1,
                    const std::string& description = "", const std::string& host = "") {
  BoundObject list("ZVAOLS.List", host);
  list.setText("AccountName", postoffice);
  list.setText("ListName", name);
  list.setNumber("ListStatus", status);
  list.setText("Description", description);
  EXPECT_EQ(list.call("AddList"), 1) << name;
}

inline void addMember(const std::string& postoffice, const std::string& list, const std::string& address) {
  BoundObject member("ZVAOLS.ListMember", "");
  member.setText("AccountName", postoffice);
  member.setText("ListName", list);
  member.setText("Address", address);
  EXPECT_EQ(member.call("AddListMember"), 1) << address;
}

// The members of a list as stored, in the provider's order.
inline std::vector<std::string> members(const std::string& postoffice, const std::string& list) {
  BoundObject member("ZVAOLS.ListMember", "");
  std::vector<std::string> out;
  auto query = [&] {
    member.setText("AccountName", postoffice);
    member.setText("ListName", list);
    member.setText("Address", "");
  };
  query();
  for (int32_t found = member.call("FindFirstListMember"); found == 1; found = member.call("FindNextListMember")) {
    out.push_back(member.text("Address"));
    query();
  }
  return out;
}

// A JSON path below a server's List Server node.
inline std::string lsPath(const std::vector<std::string>& below = {}, const std::string& server = "localhost") {
  std::vector<std::string> full = {"Connectors", "List Server"};
  full.insert(full.end(), below.begin(), below.end());
  return serverPath(full, server);
}

// A JSON path below a postoffice's Lists node.
inline std::string listsPath(const std::string& postoffice, const std::vector<std::string>& below = {}) {
  std::vector<std::string> full = {"Post Offices", postoffice, "Lists"};
  full.insert(full.end(), below.begin(), below.end());
  return treetest::machinePath(full);
}

}  // namespace lstest
