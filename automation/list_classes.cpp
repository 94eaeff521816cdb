// ZVAOLS: the mailing lists and list members of the list front ZVAILS, and
// the list header and footer texts it keeps as annotations. Texts that do
// not fit their field are cut; neither class has a creation step.
#include <strings.h>

#include <cstddef>

#include "automation/annotations.h"
#include "automation/component_exports.h"
#include "automation/record_class.h"
#include "providers/interfaces/lists/list_records.h"

namespace zv::automation::lists {
namespace {

using Type = Variant::Type;

// Creates list and list member objects by ProgID and supplies the layouts and method tables they
// run on. createObject picks the class; its description says how properties become a record, and
// its table, built once on first use, says which methods it answers. Header and footer methods
// bypass the list record and go to the annotation functions, while editing a list member builds
// two records of its own. A further class needs an entry in this array as well as a branch in
// createObject.
constexpr const char* kProgIds[] = {"ZVAOLS.List", "ZVAOLS.ListMember"};

// The record member's name doubles as the property name. Status is therefore written out in the
// layout, because its property is called ListStatus.
#define LIST_TEXT(member) ZV_RECORD_TEXT(ListRecord, member, #member)
#define LIST_NUMBER(member) ZV_RECORD_INTEGER(ListRecord, member, #member)

// Indexes into listLayout, of which only the first eleven need names. kFieldCount is kept by hand
// and has to equal the number of layout entries: too high and the index loops below run past the
// layout, too low and they miss its last fields.
enum ListField : size_t {
  kListName, kAccountName, kListType, kModeratorAddress, kListStatus, kDescription,
  kHeaderAnnotationStatus, kHeaderAnnotation, kFooterAnnotationStatus, kFooterAnnotation, kListAddress,
  kFieldCount = 39
};

// The order here gives each field its index. The place in the record comes from the member's
// offset instead, so moving an entry leaves the record bytes alone but shifts the indexes that
// ListField and the edit lists rely on.
RecordLayout listLayout() {
  return {sizeof(ListRecord),
          {LIST_TEXT(ListName), LIST_TEXT(AccountName), LIST_NUMBER(ListType), LIST_TEXT(ModeratorAddress),
           ZV_RECORD_INTEGER(ListRecord, Status, "ListStatus"), LIST_TEXT(Description),
           LIST_NUMBER(HeaderAnnotationStatus), LIST_TEXT(HeaderAnnotation), LIST_NUMBER(FooterAnnotationStatus),
           LIST_TEXT(FooterAnnotation), LIST_TEXT(ListAddress), LIST_NUMBER(SubscribeMessageFileStatus),
           LIST_TEXT(SubscribeMessageFile), LIST_NUMBER(UnsubscribeMessageFileStatus),
           LIST_TEXT(UnsubscribeMessageFile), LIST_NUMBER(SubjectSuffixStatus), LIST_TEXT(SubjectSuffix),
           LIST_NUMBER(SubjectPrefixStatus), LIST_TEXT(SubjectPrefix), LIST_TEXT(Owner),
           LIST_NUMBER(HelpMessageFileStatus), LIST_TEXT(HelpMessageFile), LIST_NUMBER(RemovalMessageFileStatus),
           LIST_TEXT(RemovalMessageFile), LIST_NUMBER(ReplyToMode), LIST_NUMBER(MaxMessageSize),
           LIST_NUMBER(PostingMode), LIST_NUMBER(SubScriptionMode), LIST_NUMBER(AuthenticationMode),
           LIST_TEXT(Password), LIST_NUMBER(DigestMode), LIST_TEXT(DigestMailbox), LIST_NUMBER(DigestAnnotationMode),
           LIST_NUMBER(DigestAttachmentMode), LIST_NUMBER(DigestMessageSeparationMode),
           LIST_NUMBER(DigestSchedulingStatus), LIST_NUMBER(DigestSchedulingMode),
           LIST_NUMBER(DigestSchedulingInterval), LIST_NUMBER(FromAddressMode)}};
}

// EditList takes its eleven required arguments in an order of their own,
// then the rest of the record in its order; afterwards the list's identity
// comes from the new record and everything else from the match record.
std::vector<size_t> editArgumentOrder() {
  // Each entry is the layout index that the argument at that place fills: the first argument goes
  // to field 5 (Description), the second to field 1 (AccountName), the third to field 0
  // (ListName).
  std::vector<size_t> order{kDescription,      kAccountName,           kListName,        kListType,
                            kListStatus,       kHeaderAnnotationStatus, kHeaderAnnotation, kFooterAnnotationStatus,
                            kFooterAnnotation, kModeratorAddress,       kListAddress};
  // kListAddress is 10, so this appends 11 to 38. Those 28 and the eleven above name each of the
  // 39 fields exactly once.
  for (size_t field = kListAddress + 1; field < kFieldCount; ++field) order.push_back(field);
  return order;
}

// Yields 35 of the 39 indexes. The four left out are the ones listDescription names just before
// this list, so no field is claimed by both records.
std::vector<size_t> fieldsFromMatch() {
  std::vector<size_t> fields;
  for (size_t field = 0; field < kFieldCount; ++field)
    if (field != kListType && field != kAccountName && field != kListName && field != kDescription)
      fields.push_back(field);
  return fields;
}

const RecordClassDescription& listDescription() {
  // The closing 11 is the number of required EditList arguments and matches the explicitly listed
  // start of editArgumentOrder. Changing one means changing the other.
  static const RecordClassDescription description{
      "ZVAOLS.List",
      "List",
      "ZVAILS.DLL",
      "List",
      listLayout(),
      LongText::Cut,
      false,
      editArgumentOrder(),
      true,
      {kListType, kAccountName, kListName, kDescription},
      fieldsFromMatch(),
      11,
  };
  return description;
}

// Header and footer: annotations named after the list.
void annotationMethods(MemberTable& t, const char* what, const char* suffix) {
  // For "Header" the methods become SetHeader and GetHeader, and the text argument is named
  // ListHeader.
  const std::string textArgument = std::string("List") + what;
  // The lambda keeps the suffix pointer, not a copy, so callers must pass a string that outlives
  // the table, as the literals in listMembers do. List and post office come from the arguments
  // rather than the object's properties: for a list "news" the annotation is "news-HEADER".
  t.method(std::string("Set") + what,
           {{"Postoffice", Type::String, true, false, {}},
            {"List", Type::String, true, false, {}},
            {textArgument, Type::String, true, false, {}}},
           [suffix](AutomationObject& o, std::vector<Variant>& args) {
             // Works on a copy, so the caller's argument stays as it was passed.
             std::string text = args[2].rawText();
             return Variant::longValue(
                 annotationCall("AnnotationAdd", args[1].rawText() + suffix, args[0].rawText(), text, o.source()));
           });
  t.method(std::string("Get") + what,
           {{"Postoffice", Type::String, true, false, {}}, {"List", Type::String, true, false, {}}},
           [suffix](AutomationObject& o, std::vector<Variant>& args) {
             return Variant::text(annotationText(args[1].rawText() + suffix, args[0].rawText(), o.source()));
           });
}

const MemberTable& listMembers() {
  // The lambda lets the table be extended while it is still mutable; afterwards it is const and
  // shared by all list objects.
  static const MemberTable table = [] {
    MemberTable t = standardMembers(listDescription());
    annotationMethods(t, "Header", "-HEADER");
    annotationMethods(t, "Footer", "-FOOTER");
    return t;
  }();
  return table;
}

// Only the three texts travel; the two numbers of the record are always 0.
const RecordClassDescription& listMemberDescription() {
  // buildRecord starts from a zeroed buffer of the full struct size and writes only the fields of
  // the layout, which is why the numbers left out here reach the front as 0.
  static const RecordClassDescription description{
      "ZVAOLS.ListMember",
      "ListMember",
      "ZVAILS.DLL",
      "ListMember",
      {sizeof(ListMemberRecord),
       {ZV_RECORD_TEXT(ListMemberRecord, Address, "Address"),
        ZV_RECORD_TEXT(ListMemberRecord, AccountName, "AccountName"),
        ZV_RECORD_TEXT(ListMemberRecord, ListName, "ListName")}},
      LongText::Cut,
      false,
      {},
      false,
      {},
  };
  return description;
}

// The two numbers a list member object carries but never sends.
class ListMemberObject : public RecordObject {
 public:
  explicit ListMemberObject(const MemberTable& table) : RecordObject(listMemberDescription(), table) {}
  // Held outside the record values, so building a record or copying one back does not touch either
  // number; they change only through the property setters below.
  int32_t memberType = 0;
  int32_t status = 0;
};

// The cast is unchecked. It relies on listMemberMembers being given to ListMemberObject instances
// only, as createObject does.
ListMemberObject& member(AutomationObject& o) { return static_cast<ListMemberObject&>(o); }

// The new texts come back through the arguments; the properties stay.
Variant editListMember(AutomationObject& o, std::vector<Variant>& args) {
  ListMemberObject& self = member(o);
  const RecordLayout& layout = self.description().layout;
  auto function = reinterpret_cast<int (*)(void*, void*)>(self.exportOf("ListMemberEdit"));
  // The values must stand in layout order (Address, AccountName, ListName), because buildRecord
  // pairs them with the fields by index.
  FieldValues updated{Variant::text(args[0].toText()), Variant::text(args[1].toText()),
                      Variant::text(args[2].toText())};
  // The match record comes from the current properties, which identify the member to be edited;
  // the replacement carries the arguments.
  std::vector<char> match = buildRecord(layout, self.values());
  std::vector<char> replacement = buildRecord(layout, updated);
  int32_t result = function(match.data(), replacement.data());
  // Done whatever the result, so after a failed call too the caller gets the texts as they stand
  // in the record, including any cut to the field width.
  copyBack(layout, replacement, updated);
  for (size_t i = 0; i < 3; ++i) args[i] = updated[i];
  return Variant::longValue(result);
}

const MemberTable& listMemberMembers() {
  static const MemberTable table = [] {
    MemberTable t = standardMembers(listMemberDescription());
    // These two properties are added by hand because they have no field in the layout.
    t.property(
        "ListMemberType", Type::Long, [](AutomationObject& o) { return Variant::longValue(member(o).memberType); },
        [](AutomationObject& o, const Variant& v) { member(o).memberType = v.rawNumber(); });
    t.property(
        "Status", Type::Long, [](AutomationObject& o) { return Variant::longValue(member(o).status); },
        [](AutomationObject& o, const Variant& v) { member(o).status = v.rawNumber(); });
    t.method("EditListMember",
             {{"NewAddress", Type::Empty, true, false, {}},
              {"NewAccountName", Type::Empty, true, false, {}},
              {"NewListName", Type::Empty, true, false, {}},
              {"NewListMemberType", Type::Empty, true, false, {}},
              {"NewStatus", Type::Empty, true, false, {}}},
             editListMember);
    return t;
  }();
  return table;
}

}  // namespace

// ProgIDs match without regard to case, so "zvaols.list" also creates a list. A null or unknown
// ProgID gives a null pointer, not an error.
Dispatch* createObject(const char* progId) {
  if (progId == nullptr) return nullptr;
  if (strcasecmp(progId, "ZVAOLS.List") == 0) return new RecordObject(listDescription(), listMembers());
  if (strcasecmp(progId, "ZVAOLS.ListMember") == 0) return new ListMemberObject(listMemberMembers());
  return nullptr;
}

}  // namespace zv::automation::lists

ZV_AUTOMATION_COMPONENT(zv::automation::lists::kProgIds, zv::automation::lists::createObject)
