// The SMTP extension tests' helpers over the service extension tests'
// installation: a fresh store with the SMTP connector key removed, its log
// folders of their own and its queues below the store's queue root.
#pragma once

#include <string>
#include <vector>

#include "admin/services/tests/extension_test_support.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace smtptest {

using namespace svctest;

inline constexpr char kSmtp[] = "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\SMTP";

struct Folders {
  std::string activity, debug, w3c, outgoing, inbound;
};

// The SMTP connector key without its values and subkeys, but for the
// configuration provider of the SMTP domains that zvsetup registered there.
inline void clearSmtpKey() {
  using zv::reg::Hive;
  for (const std::string& subkey : zv::reg::subkeys(Hive::LocalMachine, kSmtp))
    if (subkey != "Providers") zv::reg::deleteKey(Hive::LocalMachine, std::string(kSmtp) + "\\" + subkey);
  for (const auto& value : zv::reg::values(Hive::LocalMachine, kSmtp))
    zv::reg::deleteValue(Hive::LocalMachine, kSmtp, value.name);
}

inline Folders freshSmtp() {
  freshLogs();
  clearSmtpKey();
  const std::string root = treetest::store().root + "/smtplogs";
  Folders f{root + "/activity", root + "/debug", root + "/w3c", treetest::store().queues + "/smtp/outgoing",
            treetest::store().queues + "/smtp/inbound"};
  for (const std::string* folder : {&f.activity, &f.debug, &f.w3c, &f.outgoing, &f.inbound})
    testsupport::MakeFolder(*folder);
  testsupport::MakeFolder(f.outgoing + "/messages");
  testsupport::MakeFolder(f.inbound + "/messages");
  setText(kSmtp, "Activity Log Directory", f.activity);
  setText(kSmtp, "Debug Log File Directory", f.debug);
  setText(kSmtp, "W3C Logging Directory", f.w3c);
  return f;
}

// A JSON path below this machine's SMTP node.
inline std::string smtpPath(const std::vector<std::string>& below = {}, const std::string& server = "localhost") {
  std::vector<std::string> full = {"Connectors", "SMTP"};
  full.insert(full.end(), below.begin(), below.end());
  return serverPath(full, server);
}

}  // namespace smtptest
