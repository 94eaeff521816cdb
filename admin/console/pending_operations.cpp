// Stand-ins for operations of modMain owned by another module (see the header).
#include "admin/console/pending_operations.h"

#include <stdexcept>

#include "admin/console/bound_object.h"

namespace zv::console::modMain {

std::string GetMailboxSMTPAddress(const std::string& currentHost, const std::string& name,
                                  const std::string& postoffice) {
  BoundObject map("ZVAOAM.AddressMap", currentHost);
  map.setText("Account", postoffice);
  map.setText("DestinationAddress", "[SF:" + postoffice + "/" + name + "]");
  map.setText("Scope", "");
  map.setText("SourceAddress", "");
  if (map.call("GetAddressMap") <= 0) return {};
  const std::string source = map.text("SourceAddress");
  const std::string start = "[SMTP:";
  if (source.size() < start.size() + 1 || source.compare(0, start.size(), start) != 0 || source.back() != ']')
    return {};
  return source.substr(start.size(), source.size() - start.size() - 1);
}

int32_t GetMailboxCount(const std::string& currentHost, const std::string& postoffice) {
  BoundObject mailbox("ZVAOPO.Mailbox", currentHost);
  mailbox.setText("Postoffice", postoffice);
  mailbox.setText("Mailbox", "");
  mailbox.setText("RedirectAddress", "");
  mailbox.setNumber("RedirectStatus", -1);
  mailbox.setNumber("Status", -1);
  mailbox.setNumber("Limit", -1);
  mailbox.setNumber("Size", -1);
  return mailbox.call("GetLength");
}

namespace {
[[noreturn]] void notHere(const char* what) { throw std::runtime_error(std::string(what) + " is not available"); }
}  // namespace

bool DeleteMailbox(const std::string&, const std::string&, const std::string&) { notHere("DeleteMailbox"); }
bool DeletePostoffice(const std::string&, const std::string&) { notHere("DeletePostoffice"); }
bool DeleteGroup(const std::string&, const std::string&, const std::string&) { notHere("DeleteGroup"); }

}  // namespace zv::console::modMain
