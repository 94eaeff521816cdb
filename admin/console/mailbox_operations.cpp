// modMain: the mailbox lifecycle.
#include "admin/console/bound_object.h"
#include "admin/console/mod_main.h"
#include "admin/console/operation_support.h"
#include "common/files.h"
#include "platform/automation/automation_error.h"
#include "platform/console/ui.h"
#include "platform/paths.h"
#include "store/api/mail_layout.h"

namespace zv::console {
namespace {

using automation::Variant;
namespace ops = operations;

constexpr char kMailboxClass[] = "ZVAOPO.Mailbox";
constexpr char kLoginClass[] = "ZVAOAU.Login";
constexpr char kDomainClass[] = "ZVAOSM.Domain";

[[noreturn]] void refused(const std::string& what) {
  throw automation::AutomationError(0, ops::kSource, what);
}

void setDomainQuery(BoundObject& domain, const std::string& postoffice) {
  domain.setText("AccountName", postoffice);
  domain.setText("DomainName", "");
  domain.setNumber("Status", -1);
  domain.setNumber("DomainRedirectionStatus", -1);
  domain.setText("DomainRedirectionHosts", "");
}

void setLoginQuery(BoundObject& login, const std::string& account, const std::string& userName) {
  login.setText("Account", account);
  login.setText("Description", "");
  login.setText("Password", "");
  login.setText("Rights", "");
  login.setNumber("Status", -1);
  login.setText("UserName", userName);
}

}  // namespace

bool ModMain::CreateMailbox(const std::string& postoffice, const std::string& mailbox, const std::string& password,
                            int32_t limit, const std::string& rights) {
  return createMailbox(postoffice, mailbox, password, limit, rights, nullptr, nullptr);
}

bool ModMain::CreateMailboxWithFolders(const std::string& postoffice, const std::string& mailbox,
                                       const std::string& password, int32_t limit, const std::string& rights,
                                       const std::string& folderRefusal,
                                       const std::function<void()>& recordRefused) {
  return createMailbox(postoffice, mailbox, password, limit, rights, &folderRefusal, &recordRefused);
}

bool ModMain::createMailbox(const std::string& postoffice, const std::string& mailbox, const std::string& password,
                            int32_t limit, const std::string& rights, const std::string* folderRefusal,
                            const std::function<void()>* recordRefused) {
  bool made = false;
  try {
    ops::requireComponent(postoffice);
    ops::requireComponent(mailbox);
    if (folderRefusal && !folderRefusal->empty()) refused(*folderRefusal);
    BoundObject box(kMailboxClass, currentHost_);
    box.setText("Postoffice", postoffice);
    box.setText("Mailbox", mailbox);
    box.setNumber("Limit", limit);
    box.setText("RedirectAddress", "");
    box.setNumber("RedirectStatus", 0);
    box.setNumber("Status", 1);
    if (box.call("AddMailbox") == 0) {
      if (recordRefused && *recordRefused) (*recordRefused)();
      refused("The mailbox " + mailbox + " was not added.");
    }

    BoundObject login(kLoginClass, currentHost_);
    login.setText("Account", postoffice);
    login.setText("Description", "");
    login.setText("Password", password);
    login.setText("Rights", rights);
    login.setNumber("Status", 1);
    login.setText("UserName", LoginName(postoffice, mailbox));
    if (login.call("AddLogin") == 0) refused("The login " + LoginName(postoffice, mailbox) + " was not added.");
    made = true;

    if (!isLocal()) return true;
    if (!folderRefusal) {
      const std::string root = ops::mailRoot(config_, currentHost_);
      const std::string mailboxFolder = zv::store::MailLayout(root).mailboxDirectory(postoffice, mailbox);
      // Made a folder at a time: a link where one should be is not followed.
      if (mailboxFolder.empty()) refused("The mailbox " + mailbox + " has no folder.");
      const zv::nofollow::Folder inbox =
          openMailFolder(root, zv::store::MailLayout(root).mailboxFolder(postoffice, mailbox, "Inbox"), true);
      if (!inbox) refused(inbox.refusal);
    }
    const std::string configFolder = ops::postofficeConfigFolder(config_, currentHost_, postoffice);
    const std::string mailboxTemplate = zv::path::join(configFolder, "MAILBOX.SYS");
    if (ops::isFile(mailboxTemplate))
      ops::copyNew(mailboxTemplate, zv::path::join(configFolder, "MAILBOXES/" + mailbox + ".SYS"));
    return true;
  } catch (const std::exception& error) {
    showError(std::string("Error creating mailbox:") + error.what());
    return made;
  }
}

void ModMain::AddMailboxDomainAddresses(const std::string& postoffice, const std::string& mailbox) {
  try {
    BoundObject domains(kDomainClass, currentHost_);
    BoundObject map("ZVAOAM.AddressMap", currentHost_, false);
    setDomainQuery(domains, postoffice);
    for (int32_t found = domains.call("FindFirstDomain"); found == 1; found = domains.call("FindNextDomain")) {
      const std::string address = mailbox + "@" + domains.text("DomainName");
      std::string account, destination;
      if (!GetAddressMapping(address, account, destination)) {
        map.bind(currentHost_);
        map.setText("Account", postoffice);
        map.setText("DestinationAddress", SFAddressOf(postoffice, mailbox));
        map.setText("Scope", "");
        map.setText("SourceAddress", SMTPAddressOf(address));
        map.call("AddAddressMap");
      }
      setDomainQuery(domains, postoffice);
    }
  } catch (const std::exception&) {
    // The addresses added so far stay; the page goes on without the rest.
  }
}

bool ModMain::DeleteMailbox(const std::string& postoffice, const std::string& mailbox) {
  if (ui_.MsgBox(kDeleteMailboxQuestion, MsgButtons::YesNo, MsgIcon::Error, "Delete") != MsgAnswer::Yes) return false;
  try {
    ops::requireComponent(postoffice);
    ops::requireComponent(mailbox);
    if (isLocal()) {
      const std::string folder =
          zv::store::MailLayout(ops::mailRoot(config_, currentHost_)).mailboxDirectory(postoffice, mailbox);
      if (ops::isFolder(folder) && DeleteDirectoryTree(folder.c_str()) != 1) {
        ui_.MsgBox(MailboxInUseText(mailbox), MsgButtons::Ok, MsgIcon::None, "");
        return false;
      }
    }
    BoundObject box(kMailboxClass, currentHost_);
    box.setText("Postoffice", postoffice);
    box.setText("Mailbox", mailbox);
    box.setNumber("Limit", 0);
    box.setText("RedirectAddress", "");
    box.setNumber("RedirectStatus", 0);
    box.setNumber("Size", 0);
    box.call("RemoveMailbox");
    RemoveAddressMapsForTarget(SFAddressOf(postoffice, mailbox), postoffice);
    RemoveLogins(postoffice, LoginName(postoffice, mailbox));
    return true;
  } catch (const std::exception& error) {
    showError(std::string("Error deleting mailbox. Error:") + error.what());
    return false;
  }
}

namespace {

void setMailboxStatus(ModMain& main, const std::string& postoffice, const std::string& mailbox, int32_t status) {
  BoundObject box(kMailboxClass, main.currentHost());
  ops::setMailboxQuery(box, postoffice, mailbox);
  box.call("GetMailbox");
  box.call("EditMailbox", {Variant::text(box.text("Postoffice")), Variant::text(box.text("Mailbox")),
                           Variant::text(box.text("RedirectAddress")), Variant::longValue(box.number("RedirectStatus")),
                           Variant::longValue(status), Variant::longValue(box.number("Limit")),
                           Variant::longValue(box.number("Size"))});

  BoundObject login(kLoginClass, main.currentHost());
  setLoginQuery(login, postoffice, ModMain::LoginName(postoffice, mailbox));
  if (login.call("GetLogin") != 1) return;
  login.call("EditLogin",
             {Variant::text(login.text("UserName")), Variant::longValue(status), Variant::text(login.text("Password")),
              Variant::text(postoffice), Variant::text(login.text("Description")),
              Variant::longValue(login.number("LoginAttempts")), Variant::longValue(login.number("LastAttempt")),
              Variant::longValue(login.number("LastSuccessfulLogin")), Variant::text(login.text("Rights"))});
}

}  // namespace

void ModMain::EnableMailbox(const std::string& postoffice, const std::string& mailbox) {
  setMailboxStatus(*this, postoffice, mailbox, 1);
}

void ModMain::DisableMailbox(const std::string& postoffice, const std::string& mailbox) {
  setMailboxStatus(*this, postoffice, mailbox, 0);
}

std::string ModMain::GetMailboxPassword(const std::string& mailbox, const std::string& postoffice,
                                        const std::string& host) {
  try {
    BoundObject login(kLoginClass, host);
    login.setText("Account", "");
    login.setText("Password", "");
    login.setNumber("Status", -1);
    login.setText("UserName", LoginName(postoffice, mailbox));
    login.setText("Description", "");
    if (login.call("GetLogin") != 0) return login.text("Password");

    showError(
        "Failed to get password entry from authentication configuration store.  An entry will be created for you "
        "with a random password to fix this error. You should enter a new password when possible.");
    login.bind(host);
    login.setText("Account", postoffice);
    login.setText("Description", "");
    login.setText("Password", CreateRandomPassword());
    login.setText("Rights", "");
    login.setNumber("Status", 1);
    login.setText("UserName", LoginName(postoffice, mailbox));
    if (login.call("AddLogin") == 0)
      showError("Failed to create entry in authentication configuration store. Logins to this mailbox will be disabled.");
    return {};
  } catch (const std::exception&) {
    showError("Could not retrieve password from AUTH.TAB file.");
    return {};
  }
}

void ModMain::RemoveLogins(const std::string& postoffice, const std::string& userName) {
  // An empty account would match every login of the server.
  if (postoffice.empty()) return;
  BoundObject login(kLoginClass, currentHost_);
  login.setText("Account", postoffice);
  login.setText("Password", "");
  login.setNumber("Status", -1);
  login.setText("UserName", userName);
  login.setText("Description", "");
  login.call("RemoveLogin");
}

bool ModMain::MailboxExists(const std::string& postoffice, const std::string& mailbox) {
  BoundObject box(kMailboxClass, currentHost_);
  ops::setMailboxQuery(box, postoffice, mailbox);
  return box.call("GetMailbox") != 0;
}

int32_t ModMain::GetMailboxCount(const std::string& postoffice, const std::string& host) {
  BoundObject box(kMailboxClass, host);
  ops::setMailboxQuery(box, postoffice, "");
  return box.call("GetLength");
}

}  // namespace zv::console
