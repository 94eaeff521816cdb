// ZVAOPO.Mailbox: the mailbox records, the Edit copy-back that keeps
// Status, Limit and Size, and the positioned access of the console's list.
#include <cstddef>

#include "automation/record_class.h"
#include "providers/interfaces/po_records.h"

namespace zv::automation::postoffice {

// The auto-responder, options and signature of a mailbox.
void addMailboxSettings(MemberTable& table);

namespace {

using Type = Variant::Type;

// Describes the mailbox record and adds position-based calls to the standard methods of a record
// object. The enumerators follow the layout's order, since the index lists select fields by them.
// The added methods build a record from the object's properties where the export takes one, call
// it, and hand changed values back through properties or arguments. The member table is completed
// once, on first use, and shared by all mailbox objects.
enum MailboxField : size_t { kPostoffice, kMailbox, kRedirectAddress, kRedirectStatus, kStatus, kLimit, kSize };

// The property Limit is stored in the record member SizeLimit; the other names agree. The last
// list leaves out kStatus, kLimit and kSize, which is what keeps those three through an Edit.
const RecordClassDescription& mailboxDescription() {
  static const RecordClassDescription description{
      "ZVAOPO.Mailbox",
      "Mailbox",
      "ZVAIPO.DLL",
      "Mailbox",
      {sizeof(MailboxRecord),
       {{"Postoffice", FieldKind::Text, offsetof(MailboxRecord, Postoffice), sizeof MailboxRecord::Postoffice},
        {"Mailbox", FieldKind::Text, offsetof(MailboxRecord, Mailbox), sizeof MailboxRecord::Mailbox},
        {"RedirectAddress", FieldKind::Text, offsetof(MailboxRecord, RedirectAddress),
         sizeof MailboxRecord::RedirectAddress},
        {"RedirectStatus", FieldKind::Integer, offsetof(MailboxRecord, RedirectStatus), 4},
        {"Status", FieldKind::Integer, offsetof(MailboxRecord, Status), 4},
        {"Limit", FieldKind::Integer, offsetof(MailboxRecord, SizeLimit), 4},
        {"Size", FieldKind::Integer, offsetof(MailboxRecord, Size), 4}}},
      LongText::Cut,
      true,
      {kPostoffice, kMailbox, kRedirectAddress, kRedirectStatus, kStatus, kLimit, kSize},
      false,
      {kMailbox, kPostoffice, kRedirectAddress, kRedirectStatus},
  };
  return description;
}

// Unchecked cast: this member table may only be used with objects that are RecordObjects, as
// newMailbox ensures.
RecordObject& self(AutomationObject& o) { return static_cast<RecordObject&>(o); }

const MemberTable& mailboxMembers() {
  static const MemberTable table = [] {
    MemberTable t = standardMembers(mailboxDescription());
    const Parameter position{"Position", Type::Long, true, false, {}};
    t.method("GetMailboxByPosition", {position}, [](AutomationObject& o, std::vector<Variant>& args) {
      RecordObject& mailbox = self(o);
      auto function = reinterpret_cast<int (*)(void*, int32_t*)>(mailbox.exportOf("MailboxGetByPosition"));
      // The record goes in filled from the current properties and comes back into all of them,
      // whatever the result, so a failed call can change the properties too.
      std::vector<char> record = buildRecord(mailbox.description().layout, mailbox.values());
      // The export takes the position by address, so it goes through a local and the possibly
      // changed value is returned in the argument.
      int32_t at = args[0].rawNumber();
      int32_t result = function(record.data(), &at);
      copyBack(mailbox.description().layout, record, mailbox.values());
      args[0] = Variant::longValue(at);
      return Variant::longValue(result);
    });
    // The record is only input here: nothing is copied back, so the properties stay as they are.
    t.method("GetLength", {}, [](AutomationObject& o, std::vector<Variant>&) {
      RecordObject& mailbox = self(o);
      auto function = reinterpret_cast<int (*)(void*)>(mailbox.exportOf("MailboxGetLength"));
      std::vector<char> record = buildRecord(mailbox.description().layout, mailbox.values());
      return Variant::longValue(function(record.data()));
    });
    // No record is passed, so the object's properties play no part in this call; only the position
    // goes in and comes back.
    t.method("SetPosition", {position}, [](AutomationObject& o, std::vector<Variant>& args) {
      auto function = reinterpret_cast<int (*)(int32_t*)>(self(o).exportOf("MailboxSetPosition"));
      int32_t at = args[0].rawNumber();
      int32_t result = function(&at);
      args[0] = Variant::longValue(at);
      return Variant::longValue(result);
    });
    // Has to happen before the table is returned, because it is const from then on.
    addMailboxSettings(t);
    return t;
  }();
  return table;
}

}  // namespace

Dispatch* newMailbox() { return new RecordObject(mailboxDescription(), mailboxMembers()); }

}  // namespace zv::automation::postoffice
