// The result list loaders: services, servers, domains, group members,
// directory entries, and the bad mail, quarantine and debug log folders of
// this machine or of the administered host.
#include <strings.h>

#include "admin/console/console_utilities.h"
#include "admin/console/error_report.h"
#include "admin/console/mod_time.h"
#include "admin/snapin/zelvane_snapin.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace zv::console {

namespace {

void alignNumbers(ListView& list) {
  for (auto& column : list.columns)
    if (!column.key.empty() && column.key[0] == 'n') column.alignment = ColumnHeader::Alignment::Right;
}

bool endsWithNoCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && strcasecmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

void domainFilter(BoundObject& domain, const std::string& postoffice) {
  domain.setText("AccountName", postoffice);
  domain.setText("DomainName", "");
  domain.setText("DomainRedirectionHosts", "");
  domain.setText("UpStreamHost", "");
  domain.setText("Alias", "");
  domain.setNumber("Status", -1);
  domain.setNumber("DomainRedirectionStatus", -1);
  domain.setNumber("RetainMode", -1);
  domain.setNumber("PollForMessages", -1);
  domain.setNumber("PollInterval", -1);
  domain.setNumber("AliasMode", -1);
}

void memberFilter(BoundObject& member, const std::string& postoffice, const std::string& group) {
  member.setText("Address", "");
  member.setText("Mailbox", group);
  member.setText("Postoffice", postoffice);
}

void directoryFilter(BoundObject& directory, const std::string& postoffice) {
  directory.setText("Account", postoffice);
  directory.setText("DirectoryEntryID", "");
  directory.setText("DirectoryLocatorID", "");
  directory.setText("DisplayName", "");
  directory.setText("MailAddress", "");
  directory.setNumber("EntryType", -1);
}

void messageFilter(BoundObject& messages, const std::string& folder) {
  messages.setText("Folderpath", folder);
  messages.setNumber("MessageSize", -1);
  messages.setNumber("MessageDateTime", -1);
  messages.setText("MessageID", "");
}

}  // namespace

void Zelvane::LoadServicesList(ResultView& view) {
  ReportErrors(ui(), {}, [&] {
    ListView& list = view.listView();
    list.tag = "services";
    // Only an empty host is this machine here: "LOCALHOST" goes through the
    // services object.
    if (!CurrentHost.empty()) {
      forEachRemoteService([&](const std::string& shortName, const std::string& displayName, int32_t status) {
        const bool running = status == 4;
        ListItem& item = list.Add(shortName, shortName, running ? "23" : "3");
        item.tag = running ? "running" : "stopped";
        item.setSubItem(1, displayName);
        item.setSubItem(2, running ? "Running" : "Stopped");
      });
      return;
    }
    for (const char* key : {"SOFTWARE\\Zelvane\\Zelvane\\Agents", "SOFTWARE\\Zelvane\\Zelvane\\Connectors",
                            "SOFTWARE\\Zelvane\\Zelvane\\Providers", "SOFTWARE\\Zelvane\\Zelvane\\Services"})
      AddServicesFromRegistry(key, view);
  });
}

void Zelvane::AddServicesFromRegistry(const std::string& key, ResultView& view) {
  ListView& list = view.listView();
  // A key that cannot be opened lists nothing.
  for (const std::string& subkey : zv::reg::subkeys(zv::reg::Hive::LocalMachine, key)) {
    const std::string shortName = registry_.getStringValue(key + "\\" + subkey, std::string(kServiceNameValue), "");
    if (shortName.empty()) continue;
    const std::string displayName = services_.getDisplayName(shortName);
    const std::string state = services_.getServiceStatusText(shortName);
    const bool running = state == "Running";
    ListItem& item = list.Add(shortName, displayName, running ? "23" : "3");
    item.tag = running ? "running" : "stopped";
    item.setSubItem(1, displayName);
    item.setSubItem(2, state);
  }
}

void Zelvane::LoadServersList(ResultView& view) {
  ReportErrors(ui(), {}, [&] {
    ListView& list = view.listView();
    list.multiSelect = false;
    list.tag = "servers";
    list.showScopeItems = false;
    if (CurrentHost.empty()) {
      ListItem& item = list.Add("localhost", "localhost", "2");
      item.tag = "localhost";
      return;
    }
    BoundObject server("ZVAOSV.Server", CurrentHost);
    auto filter = [&] {
      server.setText("Address", "");
      server.setText("DisplayName", "");
      server.setNumber("Status", -1);
      server.setNumber("Port", -1);
    };
    filter();
    int32_t found = server.call("FindFirstServer");
    while (found == 1) {
      const std::string name = server.text("DisplayName");
      ListItem& item = list.Add(name, name, "2");
      item.tag = name;
      filter();
      found = server.call("FindNextServer");
    }
  });
}

void Zelvane::LoadDomainsList(ResultView& view, const std::string& postoffice) {
  ReportErrors(ui(), {}, [&] {
    ListView& list = view.listView();
    BoundObject domain("ZVAOSM.Domain", CurrentHost);
    domainFilter(domain, postoffice);
    int32_t found = domain.call("FindFirstDomain");
    if (found == 1) {
      list.multiSelect = false;
      list.tag = "domains";
    }
    while (found == 1) {
      const std::string name = domain.text("DomainName");
      const bool disabled = domain.number("Status") == 0;
      ListItem& item = list.Add(name, name, disabled ? "5" : "4");
      item.tag = postoffice;
      item.setSubItem(1, name);
      item.setSubItem(2, disabled ? "Disabled" : "Enabled");
      domain.bind(CurrentHost);
      domainFilter(domain, postoffice);
      found = domain.call("FindNextDomain");
    }
  });
}

void Zelvane::LoadGroupMembersList(ResultView& view, const std::string& postoffice, const std::string& group) {
  ReportErrors(ui(), {}, [&] {
    ListView& list = view.listView();
    BoundObject member("ZVAOPO.GroupMember", CurrentHost);
    memberFilter(member, postoffice, group);
    int32_t found = member.call("FindFirstGroupMember");
    if (found == 1) list.tag = "groupmembers";
    while (found == 1) {
      const std::string address = member.text("Address");
      ListItem& item = list.Add(address, address, "14");
      item.tag = "groupmember\t" + group + "\t" + postoffice;
      item.setSubItem(1, address);
      memberFilter(member, postoffice, group);
      found = member.call("FindNextGroupMember");
    }
  });
}

void Zelvane::LoadDirectoryList(ResultView& view, const std::string& postoffice) {
  ReportErrors(ui(), {.prefix = "Error displaying directory:"}, [&] {
    ListView& list = view.listView();
    BoundObject directory("ZVAODP.Directory", CurrentHost);
    directoryFilter(directory, postoffice);
    int32_t found = directory.call("FindFirstDirectory");
    if (found == 1) list.tag = "directorymembers";
    while (found == 1) {
      const std::string address = directory.text("MailAddress");
      const std::string displayName = directory.text("DisplayName");
      ListItem* item = nullptr;
      try {
        item = &list.Add(address, address, "14");
      } catch (const ConsoleError& e) {
        if (e.number() == kErrorDuplicateKey)
          ui().MsgBox("Directory entry " + address +
                          " seems to be a duplicate in your directory so this has been ignored.",
                      MsgButtons::Ok, MsgIcon::None, "Warning");
      }
      if (item) {
        item->tag = "directorymember\t" + postoffice + "\t" + displayName + "\t" + address;
        item->setSubItem(1, displayName);
        item->setSubItem(2, address);
      }
      directoryFilter(directory, postoffice);
      found = directory.call("FindNextDirectory");
    }
  });
}

void Zelvane::LoadFolderFileList(ResultView& view, const std::string& folder, const std::string&,
                                 const std::string& icon, const std::string& listTag, bool multiSelect) {
  ReportErrors(ui(), {}, [&] {
    ListView& list = view.listView();
    list.multiSelect = multiSelect;
    list.tag = listTag;
    alignNumbers(list);
    zv::path::DirEntry entry;
    if (folder.empty() || !zv::path::stat(folder, entry) || !entry.isDirectory) {
      ui().MsgBox("Could not find path:\r\n" + folder);
      return;
    }
    const std::string resolved = zv::path::resolve(zv::path::toNative(folder));
    for (const zv::path::DirEntry& file : zv::path::list(resolved)) {
      if (file.isDirectory) continue;
      ListItem& item = list.Add(file.name, file.name, icon);
      item.tag = zv::path::join(resolved, file.name);
      item.setSubItem(1, file.name);
      uint64_t size = file.size;
      if (listTag == "queueitems") {
        // A queue item's size is its message's, in the messages subfolder.
        zv::path::DirEntry message;
        size = zv::path::stat(zv::path::join(zv::path::join(resolved, "messages"), file.name), message) &&
                       !message.isDirectory
                   ? message.size
                   : 0;
      }
      item.setSubItem(2, std::to_string(size));
      item.setSubItem(3, dateTimeText(file.modified));
    }
  });
}

void Zelvane::LoadRemoteMessageList(ResultView& view, const std::string& folder, const std::string& nameSuffix,
                                    const std::string& icon, const std::string& listTag, bool multiSelect) {
  ReportErrors(ui(), {}, [&] {
    BoundObject messages("ZVAOSP.Messages", CurrentHost);
    ListView& list = view.listView();
    list.multiSelect = multiSelect;
    list.tag = listTag;
    alignNumbers(list);
    messageFilter(messages, folder);
    int32_t found = messages.call("FindFirstMessage");
    while (found == 1) {
      const std::string id = messages.text("MessageID");
      if (nameSuffix.empty() || endsWithNoCase(id, nameSuffix)) {
        ListItem& item = list.Add(id, id, icon);
        item.tag = zv::path::join(folder, id);
        item.setSubItem(1, id);
        try {
          item.setSubItem(2, std::to_string(messages.number("MessageSize")));
        } catch (const std::exception&) {
          item.setSubItem(2, "0");
        }
        try {
          item.setSubItem(3, dateTimeText(static_cast<time_t>(messages.number("MessageDateTime")), true));
        } catch (const std::exception&) {
        }
      }
      messageFilter(messages, folder);
      found = messages.call("FindNextMessage");
    }
  });
}

}  // namespace zv::console
