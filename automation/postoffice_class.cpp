// ZVAOPO.Postoffice: the postoffice records, and the two folders of this
// machine read from the local registry whatever Host says.
#include <cstddef>

#include "automation/record_class.h"
#include "providers/interfaces/po_records.h"

namespace zv::automation::postoffice {
namespace {

using Type = Variant::Type;

const RecordClassDescription& postofficeDescription() {
  static const RecordClassDescription description{
      "ZVAOPO.Postoffice",
      "Postoffice",
      "ZVAIPO.DLL",
      "Postoffice",
      {sizeof(PostofficeRecord),
       {{"Name", FieldKind::Text, offsetof(PostofficeRecord, Name), sizeof PostofficeRecord::Name},
        {"Status", FieldKind::Integer, offsetof(PostofficeRecord, Status), 4},
        {"Account", FieldKind::Text, offsetof(PostofficeRecord, Account), sizeof PostofficeRecord::Account}}},
      LongText::Cut,
      true,
      {0, 1, 2},
      false,
      {},
  };
  return description;
}

const MemberTable& postofficeMembers() {
  static const MemberTable table = [] {
    MemberTable t = standardMembers(postofficeDescription());
    t.method("GetMailRootDirectory", {},
             [](AutomationObject&, std::vector<Variant>&) { return Variant::text(mailRootDirectory()); });
    t.method("GetConfigurationDirectory", {},
             [](AutomationObject&, std::vector<Variant>&) { return Variant::text(configurationDirectory()); });
    return t;
  }();
  return table;
}

}  // namespace

Dispatch* newPostoffice() { return new RecordObject(postofficeDescription(), postofficeMembers()); }

}  // namespace zv::automation::postoffice
