// modMain: postoffices, domains and groups.
#include <algorithm>

#include "admin/console/bound_object.h"
#include "admin/console/delimited_lines.h"
#include "admin/console/mod_main.h"
#include "admin/console/operation_support.h"
#include "common/files.h"
#include "platform/automation/automation_error.h"
#include "platform/change_batch.h"
#include "platform/console/ui.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/mail_layout.h"

namespace zv::console {
namespace {

using automation::Variant;
namespace ops = operations;

constexpr char kPostofficeClass[] = "ZVAOPO.Postoffice";
constexpr char kDomainClass[] = "ZVAOSM.Domain";
constexpr char kGroupClass[] = "ZVAOPO.Group";
constexpr char kMemberClass[] = "ZVAOPO.GroupMember";

void deleteFolder(const std::string& folder) {
  if (ops::isFolder(folder) && DeleteDirectoryTree(folder.c_str()) != 1) ops::raiseFileError(zv::path::lastError());
}

void setDomain(BoundObject& domain, const std::string& postoffice, const std::string& name, int32_t redirection,
               int32_t status) {
  domain.setText("AccountName", postoffice);
  domain.setText("DomainName", name);
  domain.setText("DomainRedirectionHosts", "");
  domain.setNumber("DomainRedirectionStatus", redirection);
  domain.setNumber("Status", status);
}

void setMemberQuery(BoundObject& member, const std::string& address, const std::string& group,
                    const std::string& postoffice) {
  member.setText("Address", address);
  member.setText("Mailbox", group);
  member.setText("Postoffice", postoffice);
}

std::string trimSpaces(const std::string& text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

}  // namespace

// ---- Postoffices ------------------------------------------------------------

bool ModMain::CreatePostoffice(const std::string& name, const std::string& host) {
  try {
    ops::requireComponent(name);
    const bool local = isLocal();
    // Looked at before the record is added: the front makes the folder with it.
    const zv::store::MailLayout layout(ops::mailRoot(config_, host), false);
    std::string mailFolder;
    bool leftOver = false;
    if (local) {
      mailFolder = layout.postofficeDirectory(name);
      leftOver = ops::isFolder(mailFolder);
    }
    BoundObject postoffice(kPostofficeClass, currentHost_);
    postoffice.setText("Account", name);
    postoffice.setText("Name", name);
    postoffice.setNumber("Status", 1);
    if (postoffice.call("AddPostoffice") == 0)
      throw automation::AutomationError(0, ops::kSource, "The postoffice " + name + " was not added.");
    if (!local) return true;

    const std::string postoffices = ops::postofficesConfigFolder(config_, host);
    const std::string configFolder = zv::path::join(postoffices, name);
    ops::makeFolder(postoffices);
    ops::makeFolder(configFolder);
    ops::makeFolder(zv::path::join(configFolder, "GROUPS"));
    if (leftOver)
      ui_.MsgBox(kPostofficeFolderExistsWarning, MsgButtons::Ok, MsgIcon::Warning, "Warning");
    else
      ops::makeFolder(mailFolder);
    ops::makeFolder(layout.mailboxesDirectory(name));
    ops::makeFolder(layout.publicRoot(name));
    for (const char* file : {"POSTOFFICE.SYS", "MAILBOX.SYS"}) {
      const std::string serverTemplate = zv::path::join(postoffices, file);
      if (ops::isFile(serverTemplate)) ops::copyNew(serverTemplate, zv::path::join(configFolder, file));
    }
    return true;
  } catch (const std::exception& error) {
    showError(std::string("Error creating postoffice. Error: ") + error.what());
    return false;
  }
}

bool ModMain::DeletePostoffice(const std::string& name, const std::string& host) {
  try {
    // An empty name would match every map, login and domain below.
    ops::requireComponent(name);
    BoundObject postoffice(kPostofficeClass, currentHost_);
    postoffice.setText("Account", name);
    postoffice.setText("Name", "");
    postoffice.setNumber("Status", -1);
    postoffice.call("RemovePostoffice");
    postoffice.bind(currentHost_);
    postoffice.setText("Account", "");
    postoffice.setText("Name", name);
    postoffice.setNumber("Status", -1);
    postoffice.call("RemovePostoffice");

    RemoveAddressMapsForTarget("", name);
    RemoveLogins(name, "");
    RemoveDomains(name, "");
    if (!isLocal()) return true;
    deleteFolder(ops::postofficeConfigFolder(config_, host, name));
    deleteFolder(zv::store::MailLayout(ops::mailRoot(config_, host), false).postofficeDirectory(name));
    return true;
  } catch (const std::exception& error) {
    showError(std::string("Error deleting postoffice. Error:") + error.what());
    return false;
  }
}

bool ModMain::PostofficeExists(const std::string& name) {
  BoundObject postoffice(kPostofficeClass, currentHost_);
  postoffice.setText("Account", "");
  postoffice.setText("Name", name);
  postoffice.setNumber("Status", -1);
  return postoffice.call("GetPostoffice") != 0;
}

namespace {

void setPostofficeStatus(const std::string& host, const std::string& name, int32_t status) {
  BoundObject postoffice(kPostofficeClass, host);
  postoffice.setText("Account", name);
  postoffice.setText("Name", name);
  postoffice.call("GetPostoffice");
  postoffice.call("EditPostoffice", {Variant::text(postoffice.text("Name")), Variant::longValue(status),
                                     Variant::text(postoffice.text("Account"))});
}

}  // namespace

void ModMain::EnablePostoffice(const std::string& name) { setPostofficeStatus(currentHost_, name, 1); }
void ModMain::DisablePostoffice(const std::string& name) { setPostofficeStatus(currentHost_, name, 0); }

// ---- Domains ----------------------------------------------------------------

void ModMain::CreateDomain(const std::string& domain, const std::string& postoffice) {
  BoundObject record(kDomainClass, currentHost_);
  setDomain(record, postoffice, domain, 0, 1);
  record.call("AddDomain");
}

void ModMain::RemoveDomains(const std::string& postoffice, const std::string& domain) {
  // An empty account would match every domain of the server.
  if (postoffice.empty()) return;
  try {
    BoundObject record(kDomainClass, currentHost_);
    setDomain(record, postoffice, domain, -1, -1);
    record.call("RemoveDomain");
  } catch (const std::exception& error) {
    showError(std::string("Error removing domain. Error: ") + error.what());
  }
}

namespace {

void setDomainStatus(const std::string& host, const std::string& postoffice, const std::string& domain,
                     int32_t status) {
  BoundObject record(kDomainClass, host);
  setDomain(record, postoffice, domain, -1, -1);
  record.call("GetDomain");
  record.call("EditDomain", {Variant::text(record.text("DomainName")), Variant::longValue(status),
                             Variant::longValue(record.number("DomainRedirectionStatus")),
                             Variant::text(record.text("DomainRedirectionHosts")),
                             Variant::text(record.text("AccountName"))});
}

}  // namespace

void ModMain::EnableDomain(const std::string& postoffice, const std::string& domain) {
  setDomainStatus(currentHost_, postoffice, domain, 1);
}

void ModMain::DisableDomain(const std::string& postoffice, const std::string& domain) {
  setDomainStatus(currentHost_, postoffice, domain, 0);
}

bool ModMain::GetDomainPostoffice(const std::string& domain, std::string& postoffice) {
  BoundObject record(kDomainClass, currentHost_);
  setDomain(record, "", domain, -1, -1);
  if (record.call("GetDomain") == 0) return false;
  postoffice = record.text("AccountName");
  return true;
}

void ModMain::RenameDomainAddresses(const std::string& postoffice, const std::string& oldDomain,
                                    const std::string& newDomain) {
  BoundObject map("ZVAOAM.AddressMap", currentHost_);
  auto setFilter = [&] {
    map.setText("Account", postoffice);
    map.setText("DestinationAddress", "");
    map.setText("Scope", "");
    map.setText("SourceAddress", "");
  };
  // The address map is rewritten once for all the addresses.
  zv::batch::Scope batch;
  setFilter();
  for (int32_t found = map.call("FindFirstAddressMap"); found == 1; found = map.call("FindNextAddressMap")) {
    const std::string address = GetSMTPAddress(map.text("SourceAddress"));
    const std::string local = GetField(address, "@", 1);
    // A source that is no SMTP address has no domain to compare.
    if (!address.empty() && zv::path::equalNoCase(GetField(address, "@", 2), oldDomain)) {
      map.call("EditAddressMap", {Variant::text(postoffice), Variant::text(SMTPAddressOf(local + "@" + newDomain)),
                                  Variant::text(map.text("DestinationAddress")), Variant::text(map.text("Scope"))});
    }
    setFilter();
  }
  if (!batch.Commit()) showError(kChangesNotSaved);
}

// ---- Groups -----------------------------------------------------------------

bool ModMain::DeleteGroup(const std::string& group, const std::string& postoffice) {
  try {
    if (!zv::names::isValidComponent(group) || !zv::names::isValidComponent(postoffice)) {
      showError(kGroupNotDeleted);
      return false;
    }
    BoundObject record(kGroupClass, currentHost_);
    record.setText("GroupFile", "");
    record.setText("GroupName", group);
    record.setNumber("GroupStatus", -1);
    record.setText("Postoffice", postoffice);
    record.setText("RecipientAddress", "");
    if (record.call("RemoveGroup") == 0) {
      showError(kGroupNotDeleted);
      return false;
    }
    RemoveAddressMapsForTarget(SFAddressOf(postoffice, group), postoffice);
    if (isLocal()) {
      try {
        // <group>.* by its name, so that a wildcard in a name matches nothing else.
        const std::string folder =
            zv::path::resolve(zv::path::join(ops::postofficeConfigFolder(config_, currentHost_, postoffice), "GROUPS"));
        const std::string prefix = zv::path::upperCase(group + ".");
        for (const zv::path::DirEntry& entry : zv::path::list(folder)) {
          if (entry.isDirectory || zv::path::upperCase(entry.name).rfind(prefix, 0) != 0) continue;
          zv::path::removeFile(zv::path::join(folder, entry.name));
        }
      } catch (const std::exception&) {
        // The group is gone; a file left behind does no harm.
      }
    }
    return true;
  } catch (const std::exception& error) {
    showError(std::string("Error deleting group. Error: ") + error.what());
    return false;
  }
}

namespace {

void setGroupStatus(const std::string& host, const std::string& group, const std::string& postoffice,
                    int32_t status) {
  BoundObject record(kGroupClass, host);
  record.setText("GroupName", group);
  record.setText("Postoffice", postoffice);
  record.call("GetGroup");
  record.call("EditGroup", {Variant::text(record.text("RecipientAddress")), Variant::text(record.text("Postoffice")),
                            Variant::text(record.text("GroupName")), Variant::text(record.text("GroupFile")),
                            Variant::longValue(status)});
}

}  // namespace

void ModMain::EnableGroup(const std::string& group, const std::string& postoffice) {
  setGroupStatus(currentHost_, group, postoffice, 1);
}

void ModMain::DisableGroup(const std::string& group, const std::string& postoffice) {
  setGroupStatus(currentHost_, group, postoffice, 0);
}

void ModMain::AddGroupMember(const std::string& address, const std::string& group, const std::string& postoffice) {
  BoundObject member(kMemberClass, currentHost_);
  setMemberQuery(member, address, group, postoffice);
  member.call("AddGroupMember");
}

std::optional<bool> ModMain::ImportGroupMembers(const std::string& filePath, const std::string& group,
                                                const std::string& postoffice, int16_t column,
                                                const std::string& delimiter, bool& skipFirstLine) {
  try {
    std::string data;
    if (filePath.empty() || !zv::path::readFile(zv::path::resolve(zv::path::toNative(filePath)), data))
      ops::raiseFileError(zv::path::lastError() ? zv::path::lastError() : 2);
    bool rejected = false;
    // The group's table is rewritten once for the whole file.
    zv::batch::Scope batch;
    for (const std::string& line : TextLines(data)) {
      if (!skipFirstLine && !line.empty()) {
        // A quoted separator also drops the quotes around the line's first and last value.
        std::string value;
        GetColumnValue(line, delimiter, column, value);
        std::string address = StripSMTPAddress(trimSpaces(value));
        if (IsValidEmailAddress(address))
          AddGroupMember(SMTPAddressOf(address), group, postoffice);
        else
          rejected = true;
      }
      skipFirstLine = false;
    }
    if (!batch.Commit()) throw std::runtime_error(zv::path::errorText(zv::path::lastError()));
    return rejected;
  } catch (const std::exception& error) {
    showError(std::string("Error importing group members. Error: ") + error.what());
    return std::nullopt;
  }
}

void ModMain::MoveGroupMembers(const std::string& postoffice, const std::string& /*host*/,
                               const std::string& oldGroup, const std::string& newGroup) {
  BoundObject reader(kMemberClass, currentHost_);
  BoundObject writer(kMemberClass, currentHost_, false);
  bool failed = false;
  // The new group's table is written once; the old members go only after it was.
  zv::batch::Scope batch;
  setMemberQuery(reader, "", oldGroup, postoffice);
  for (int32_t found = reader.call("FindFirstGroupMember"); found == 1;
       found = reader.call("FindNextGroupMember")) {
    writer.bind(currentHost_);
    writer.setText("Postoffice", postoffice);
    writer.setText("Address", reader.text("Address"));
    writer.setText("Mailbox", newGroup);
    if (writer.call("AddGroupMember") == 0) failed = true;
    setMemberQuery(reader, "", oldGroup, postoffice);
  }
  if (!batch.Commit()) {
    showError(kChangesNotSaved);
    return;
  }
  if (failed) return;
  setMemberQuery(reader, "", oldGroup, postoffice);
  reader.call("RemoveGroupMember");
}

}  // namespace zv::console
