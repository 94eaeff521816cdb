// modMain: the operations' frame and the address maps.
#include "admin/console/mod_main.h"

#include "admin/console/bound_object.h"
#include "admin/console/operation_support.h"
#include "admin/console/ui_messages.h"
#include "platform/console/ui.h"

namespace zv::console {
namespace {

constexpr char kAddressMapClass[] = "ZVAOAM.AddressMap";
constexpr int32_t kBlockedStatus = 2;

// Account, source, destination and scope of a map object.
void setMap(BoundObject& map, const std::string& account, const std::string& source, const std::string& destination) {
  map.setText("Account", account);
  map.setText("SourceAddress", source);
  map.setText("DestinationAddress", destination);
  map.setText("Scope", "");
}

}  // namespace

ModMain::ModMain(Ui& ui, std::string currentHost)
    : ui_(ui), currentHost_(std::move(currentHost)), config_(ModRegistry(MessagesOn(ui))) {}

void ModMain::showError(const std::string& text) const { ui_.MsgBox(text, MsgButtons::Ok, MsgIcon::Error, "Error"); }

std::string MailboxInUseText(const std::string& mailbox) {
  return "The " + mailbox + " mailbox is in use and cannot be deleted. Disable the \r\n" +
         "mailbox to make sure it can't be used. You will also need to wait until the current user disconnects.";
}

std::string ModMain::LoginName(const std::string& postoffice, const std::string& mailbox) {
  return mailbox + "@" + postoffice;
}

void ModMain::AddAddressMapping(const std::string& connector, const std::string& address,
                                const std::string& postoffice, const std::string& target) {
  BoundObject map(kAddressMapClass, currentHost_);
  setMap(map, postoffice, SMTPAddressOf(address), "[" + connector + ":" + postoffice + "/" + target + "]");
  map.call("AddAddressMap");
}

bool ModMain::GetAddressMapping(const std::string& address, std::string& postoffice, std::string& destination) {
  BoundObject map(kAddressMapClass, currentHost_);
  setMap(map, "", SMTPAddressOf(address), "");
  map.setNumber("Status", -1);
  if (map.call("GetAddressMap") == 0) return false;
  postoffice = map.text("Account");
  destination = map.text("DestinationAddress");
  return true;
}

std::optional<std::string> ModMain::GetMailboxSMTPAddress(const std::string& name, const std::string& postoffice) {
  BoundObject map(kAddressMapClass, currentHost_);
  setMap(map, postoffice, "", SFAddressOf(postoffice, name));
  if (map.call("GetAddressMap") <= 0) return std::nullopt;
  return GetSMTPAddress(map.text("SourceAddress"));
}

void ModMain::RemoveAddressMapsForTarget(const std::string& target, const std::string& postoffice) {
  // An empty account would match every map of the server.
  if (postoffice.empty()) return;
  BoundObject map(kAddressMapClass, currentHost_);
  setMap(map, postoffice, "", target);
  map.call("RemoveAddressMap");
}

std::optional<bool> ModMain::RemoveAddressMapping(const std::string& sourceAddress) {
  if (sourceAddress.empty()) return std::nullopt;
  BoundObject map(kAddressMapClass, currentHost_);
  setMap(map, "", sourceAddress, "");
  map.setNumber("Status", kBlockedStatus);
  return map.call("RemoveAddressMap") == 1;
}

int32_t ModMain::GetAddressTargetType(const std::string& postoffice, const std::string& address) {
  size_t colon = address.find(':');
  if (colon == std::string::npos) return kNotLocalTarget;
  std::string prefix = address.substr(0, colon + 1);
  if (prefix == kLSPrefix) return kListTarget;
  if (prefix != kSFPrefix) return kNotLocalTarget;
  return IsGroupAddress(postoffice, address, currentHost_) ? kGroupTarget : kMailboxTarget;
}

bool ModMain::IsGroupAddress(const std::string& postoffice, const std::string& recipientAddress,
                             const std::string& host) {
  BoundObject group("ZVAOPO.Group", host);
  group.setText("GroupFile", "");
  group.setText("GroupName", "");
  group.setNumber("GroupStatus", -1);
  group.setText("Postoffice", postoffice);
  group.setText("RecipientAddress", recipientAddress);
  return group.call("GetGroup") != 0;
}

}  // namespace zv::console
