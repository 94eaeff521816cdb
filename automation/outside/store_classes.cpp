// ZVAOSP: the classes over the store library ZVAISP through which the
// console lists and reads a host's folders.
//   Messages        the files of one of the host's folders (find first and
//                   next): MessageID the name, MessageSize the size in
//                   bytes, MessageDateTime the time in seconds since 1970
//                   UTC; Folderpath the folder, the other three the filter
//                   (empty text and -1 match anything).
//   MessageControl  the command file of one queue item (getcommandmessage).
//   Folders         the postoffice's public folder root (GetFolderRoot 1)
//                   and a folder made below one of the host's folders
//                   (AddFolder).
// The store accepts only folders that are, or lie below, one of the host's
// own roots (the mail root, the queues, the bad mail, quarantine and
// administration log folders), on the host itself; names with a separator,
// "." or ".." are never returned nor sent. SetHost selects the host of the
// store library for the process, and that host is the one GetFolderRoot
// reads the mail root of.
#include <strings.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "automation/component_exports.h"
#include "automation/host_binding.h"
#include "automation/outside/fixed_text.h"
#include "common/settings/tables/mapi.h"
#include "common/settings/tables/root.h"
#include "platform/automation/automation_object.h"
#include "platform/names.h"
#include "store/api/command_messages.h"
#include "store/api/mail_layout.h"
#include "store/api/message_files.h"
#include "store/api/plain_folders.h"

namespace zv::automation::outside {
namespace {

using Type = Variant::Type;

constexpr const char* kProgIds[] = {"ZVAOSP.Messages", "ZVAOSP.MessageControl", "ZVAOSP.Folders"};
constexpr char kStore[] = "ZVAISP.DLL";
constexpr char kSystemFront[] = "ZVAISO.DLL";
constexpr int32_t kPublicFolderRoot = 1;

// The host the last SetHost of any of these objects selected.
std::mutex hostLock;
std::string& selectedHost() {
  static std::string host;
  return host;
}

bool isPlainName(const std::string& name) { return zv::names::isValidComponent(name); }

// Host, SetHost and the text and number properties of a class.
class StoreObject : public AutomationObject {
 public:
  using AutomationObject::AutomationObject;
  std::string host;

  int32_t setHost() {
    int32_t result = selectHost(kStore, host, source());
    std::lock_guard guard(hostLock);
    selectedHost() = host;
    return result;
  }
  template <class Record>
  auto exportOf(const char* name) const {
    return reinterpret_cast<int (*)(Record*)>(frontExport(kStore, name, source()));
  }
};

template <class Object>
void textProperty(MemberTable& t, const char* name, std::string Object::*member) {
  t.property(
      name, Type::String, [member](AutomationObject& o) { return Variant::text(static_cast<Object&>(o).*member); },
      [member](AutomationObject& o, const Variant& v) { static_cast<Object&>(o).*member = v.rawText(); });
}
template <class Object>
void numberProperty(MemberTable& t, const char* name, int32_t Object::*member) {
  t.property(
      name, Type::Long, [member](AutomationObject& o) { return Variant::longValue(static_cast<Object&>(o).*member); },
      [member](AutomationObject& o, const Variant& v) { static_cast<Object&>(o).*member = v.rawNumber(); });
}
template <class Object>
void hostMembers(MemberTable& t) {
  textProperty<Object>(t, "Host", &Object::host);
  t.method("SetHost", {}, [](AutomationObject& o, std::vector<Variant>&) {
    return Variant::longValue(static_cast<Object&>(o).setHost());
  });
}

// ---- Messages ---------------------------------------------------------

class MessagesObject : public StoreObject {
 public:
  explicit MessagesObject(const MemberTable& table) : StoreObject(kProgIds[0], table) {}
  std::string folderPath, messageId;
  int32_t messageSize = 0, messageDateTime = 0;

  int32_t find(bool first) {
    auto findFirst = exportOf<MessageFileRecord>("MessagesFindFirst");
    auto findNext = exportOf<MessageFileRecord>("MessagesFindNext");
    const std::string wantedId = messageId;
    const int32_t wantedSize = messageSize, wantedTime = messageDateTime;
    MessageFileRecord record{};
    if (folderPath.empty() || !putFixedText(record.Path, folderPath)) return 0;
    const MessageFileRecord query = record;
    int32_t result = first ? findFirst(&record) : findNext(&record);
    while (result == 1) {
      std::string name = fixedText(record.Name);
      if (isPlainName(name) && (wantedId.empty() || strcasecmp(wantedId.c_str(), name.c_str()) == 0) &&
          (wantedSize == -1 || wantedSize == record.Size) && (wantedTime == -1 || wantedTime == record.Created)) {
        messageId = name;
        messageSize = record.Size;
        messageDateTime = record.Created;
        return 1;
      }
      record = query;
      result = findNext(&record);
    }
    return result;
  }
};

const MemberTable& messagesMembers() {
  static const MemberTable table = [] {
    MemberTable t;
    hostMembers<MessagesObject>(t);
    textProperty<MessagesObject>(t, "Folderpath", &MessagesObject::folderPath);
    textProperty<MessagesObject>(t, "MessageID", &MessagesObject::messageId);
    numberProperty<MessagesObject>(t, "MessageSize", &MessagesObject::messageSize);
    numberProperty<MessagesObject>(t, "MessageDateTime", &MessagesObject::messageDateTime);
    t.method("FindFirstMessage", {}, [](AutomationObject& o, std::vector<Variant>&) {
      return Variant::longValue(static_cast<MessagesObject&>(o).find(true));
    });
    t.method("FindNextMessage", {}, [](AutomationObject& o, std::vector<Variant>&) {
      return Variant::longValue(static_cast<MessagesObject&>(o).find(false));
    });
    return t;
  }();
  return table;
}

// ---- MessageControl ---------------------------------------------------

class MessageControlObject : public StoreObject {
 public:
  explicit MessageControlObject(const MemberTable& table) : StoreObject(kProgIds[1], table) {}
  std::string folderPath, messageId, computerName, domainName, recipients, sender, priority, status;
  int32_t timeAcquired = 0, nextSendTime = 0, numRetries = 0, currentState = 0;

  // The item's values; keys the file does not hold keep what the properties
  // held before the call.
  int32_t getCommandMessage() {
    auto get = exportOf<CommandMessage>("CommandMessageGet");
    auto message = std::make_unique<CommandMessage>();
    CommandMessage& m = *message;
    if (folderPath.empty() || !isPlainName(messageId) || !putFixedText(m.QueuePath, folderPath) ||
        !putFixedText(m.MessageID, messageId) || !putFixedText(m.Server, computerName) ||
        !putFixedText(m.DomainName, domainName) || !putFixedText(m.Recipients, recipients) ||
        !putFixedText(m.Sender, sender) || !putFixedText(m.Priority, priority) || !putFixedText(m.Status, status))
      return 0;
    m.TimeAcquired = timeAcquired;
    m.NextSendTime = nextSendTime;
    m.Retries = numRetries;
    int32_t result = get(&m);
    if (result != 1) return result;
    domainName = fixedText(m.DomainName);
    recipients = fixedText(m.Recipients);
    sender = fixedText(m.Sender);
    priority = fixedText(m.Priority);
    status = fixedText(m.Status);
    timeAcquired = m.TimeAcquired;
    nextSendTime = m.NextSendTime;
    numRetries = m.Retries;
    return result;
  }
};

const MemberTable& messageControlMembers() {
  static const MemberTable table = [] {
    using O = MessageControlObject;
    MemberTable t;
    hostMembers<O>(t);
    textProperty<O>(t, "Folderpath", &O::folderPath);
    textProperty<O>(t, "MessageID", &O::messageId);
    textProperty<O>(t, "ComputerName", &O::computerName);
    textProperty<O>(t, "DomainName", &O::domainName);
    textProperty<O>(t, "Recipients", &O::recipients);
    textProperty<O>(t, "MsgSender", &O::sender);
    textProperty<O>(t, "Priority", &O::priority);
    textProperty<O>(t, "Status", &O::status);
    numberProperty<O>(t, "TimeAcquired", &O::timeAcquired);
    numberProperty<O>(t, "NextSendTime", &O::nextSendTime);
    numberProperty<O>(t, "NumRetries", &O::numRetries);
    numberProperty<O>(t, "CurrentState", &O::currentState);
    t.method("GetCommandMessage", {}, [](AutomationObject& o, std::vector<Variant>&) {
      return Variant::longValue(static_cast<O&>(o).getCommandMessage());
    });
    return t;
  }();
  return table;
}

// ---- Folders ----------------------------------------------------------

class FoldersObject : public StoreObject {
 public:
  explicit FoldersObject(const MemberTable& table) : StoreObject(kProgIds[2], table) {}
  std::string parentFolderPath, folderName;

  // The host's mail root as the store finds it: `Mail Root Directory` of
  // Services\MAPI, else `Mail Root`, else `Data Directory` + POSTOFFICES.
  std::string mailRoot() const {
    std::string hostName;
    {
      std::lock_guard guard(hostLock);
      hostName = selectedHost();
    }
    auto read = reinterpret_cast<int (*)(char*, char*, char*, char*)>(
        frontExport(kSystemFront, "GetRemoteRegistryString", source()));
    auto value = [&](const zv::settings::Setting& setting) {
      char hostBuffer[1024], keyBuffer[1024], nameBuffer[1024], out[1024] = {};
      if (!putFixedText(hostBuffer, hostName) || !putFixedText(keyBuffer, zv::settings::keyOf(setting)) ||
          !putFixedText(nameBuffer, std::string(setting.name)))
        return std::string();
      return read(hostBuffer, keyBuffer, nameBuffer, out) ? fixedText(out) : std::string();
    };
    std::string root = value(zv::settings::mapi::MailRootDirectory);
    if (root.empty()) root = value(zv::settings::root::MailRoot);
    if (root.empty()) {
      std::string data = value(zv::settings::root::DataDirectory);
      if (!data.empty()) root = data + "/POSTOFFICES";
    }
    return root;
  }

  std::string folderRoot(int32_t kind, const std::string& postoffice) const {
    if (kind != kPublicFolderRoot || !isPlainName(postoffice)) return {};
    std::string root = mailRoot();
    return root.empty() ? std::string() : zv::store::MailLayout(root, false).publicRoot(postoffice);
  }

  // FolderName below ParentFolderPath; without a name ParentFolderPath itself.
  int32_t addFolder() {
    auto add = exportOf<PlainFolderRecord>("FolderAdd");
    std::string parent = parentFolderPath, name = folderName;
    while (parent.size() > 1 && (parent.back() == '/' || parent.back() == '\\')) parent.pop_back();
    if (name.empty()) {
      size_t cut = parent.find_last_of("/\\");
      if (cut == std::string::npos || cut == 0) return 0;
      name = parent.substr(cut + 1);
      parent.resize(cut);
    }
    PlainFolderRecord record{};
    if (parent.empty() || !isPlainName(name) || !putFixedText(record.Path, parent) || !putFixedText(record.Name, name))
      return 0;
    return add(&record);
  }
};

const MemberTable& foldersMembers() {
  static const MemberTable table = [] {
    using O = FoldersObject;
    MemberTable t;
    hostMembers<O>(t);
    textProperty<O>(t, "ParentFolderPath", &O::parentFolderPath);
    textProperty<O>(t, "FolderName", &O::folderName);
    t.method("GetFolderRoot", {{"FolderType", Type::Long, false, false, Variant()}, {"Postoffice", Type::String, false, false, Variant()}},
             [](AutomationObject& o, std::vector<Variant>& args) {
               return Variant::text(static_cast<O&>(o).folderRoot(args[0].rawNumber(), args[1].rawText()));
             });
    t.method("AddFolder", {}, [](AutomationObject& o, std::vector<Variant>&) {
      return Variant::longValue(static_cast<O&>(o).addFolder());
    });
    return t;
  }();
  return table;
}

Dispatch* createObject(const char* progId) {
  if (progId == nullptr) return nullptr;
  if (strcasecmp(progId, kProgIds[0]) == 0) return new MessagesObject(messagesMembers());
  if (strcasecmp(progId, kProgIds[1]) == 0) return new MessageControlObject(messageControlMembers());
  if (strcasecmp(progId, kProgIds[2]) == 0) return new FoldersObject(foldersMembers());
  return nullptr;
}

}  // namespace
}  // namespace zv::automation::outside

ZV_AUTOMATION_COMPONENT(zv::automation::outside::kProgIds, zv::automation::outside::createObject)
