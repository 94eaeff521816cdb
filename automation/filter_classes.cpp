// ZVAOMF: the filters, filter criteria and filter tasks of the filter front
// ZVAIMF. All three refuse (0, nothing called) a text that does not fit its
// field, send Postoffice and Mailbox trimmed while the properties keep
// their blanks, copy back only some fields after get, find and add and
// nothing after remove and edit, and build an edit's new record from the
// arguments with an empty Postoffice and Mailbox.
#include <strings.h>

#include <cstddef>
#include <optional>

#include "automation/component_exports.h"
#include "automation/record_class.h"
#include "providers/interfaces/filters/filter_records.h"

namespace zv::automation::filters {
namespace {

using Type = Variant::Type;

// These are the ids the export macro at the end registers. Each one needs a matching branch in
// createObject, or it would be registered and still yield a null object.
constexpr const char* kProgIds[] = {"ZVAOMF.Filter", "ZVAOMF.Criteria", "ZVAOMF.Task"};

// What a class of the family adds to its record description.
struct FamilyRules {
  // Both lists hold field indexes from the enum of the class, so they are right only while that
  // enum and the record layout keep the same order.
  std::vector<size_t> trimmed;     // sent without leading and trailing blanks
  std::vector<size_t> copiedBack;  // after get, find and add
  // When false, Remove sends the listed fields with their blanks, while the other methods still
  // trim them. The Task rules use this.
  bool removeTrims = true;
  // The Order field and what each method sends in it (Filter only).
  std::optional<size_t> order;
};

// The cast is unchecked. It holds because createObject gives these member tables to RecordObject
// instances only.
RecordObject& self(AutomationObject& o) { return static_cast<RecordObject&>(o); }

// Strips spaces only; tabs stay. For "  a b " first is 2 and the last non-blank is at 4, so 3
// characters from index 2 give "a b". A text of blanks alone returns early, because substr would
// throw when started at npos.
std::string trimBlanks(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Works on a copy, which is how the properties keep their blanks while the record goes out
// trimmed.
FieldValues sentValues(RecordObject& object, const FamilyRules& rules, bool trim) {
  FieldValues sent = object.values();
  if (trim)
    for (size_t field : rules.trimmed) sent[field] = Variant::text(trimBlanks(sent[field].rawText()));
  return sent;
}

enum class Kind { Get, FindFirst, FindNext, Add, Remove };

// Shared body of the five methods without arguments. The export is looked up before the length
// test, so the lookup takes place even for a call that is then refused.
int32_t familyCall(RecordObject& object, const FamilyRules& rules, Kind kind, const std::string& exportName) {
  auto function = reinterpret_cast<int (*)(void*)>(object.exportOf(exportName));
  // The test sees the untrimmed properties: a Postoffice that is too long only because of its
  // blanks is refused, although its trimmed text would fit.
  if (!object.fits(object.values())) return 0;
  FieldValues sent = sentValues(object, rules, kind != Kind::Remove || rules.removeTrims);
  // The override touches only the sent copy, and Order is not among the copied-back fields, so the
  // property survives. With Order 3, Add sends 3, Get and both finds send 0, and Remove sends -1.
  if (rules.order) {
    // Add places the filter where Order says; the others match any place.
    if (kind == Kind::Remove) sent[*rules.order] = Variant::longValue(-1);
    else if (kind != Kind::Add) sent[*rules.order] = Variant::longValue(0);
  }
  const RecordLayout& layout = object.description().layout;
  std::vector<char> record = buildRecord(layout, sent);
  int32_t result = function(record.data());
  // Done whatever the result is. The copied fields become properties, so a FindNext after
  // FindFirst sends the values of the entry just found, unless the caller changes them in between.
  if (kind != Kind::Remove) copyBack(layout, record, object.values(), rules.copiedBack);
  return result;
}

// The edit: match record from the properties, new record as built; no copy-back.
int32_t familyEdit(RecordObject& object, const FieldValues& match, const FieldValues& updated) {
  auto function =
      reinterpret_cast<int (*)(void*, void*)>(object.exportOf(std::string(object.description().frontEntity) + "Edit"));
  // As in familyCall, the properties are tested untrimmed rather than the match values built from
  // them. The new values must fit too, or the front is not called.
  if (!object.fits(object.values()) || !object.fits(updated)) return 0;
  const RecordLayout& layout = object.description().layout;
  std::vector<char> matchRecord = buildRecord(layout, match);
  std::vector<char> newRecord = buildRecord(layout, updated);
  return function(matchRecord.data(), newRecord.data());
}

// Builds the properties and the five common methods. The names are put together in opposite order:
// the method GetFilter calls the export FilterGet. The edit method is added by each class, since
// its parameters differ.
MemberTable familyMembers(const RecordClassDescription& description, const FamilyRules& rules) {
  MemberTable t = recordProperties(description);
  const std::string entity = description.entity, front = description.frontEntity;
  const std::pair<Kind, const char*> methods[] = {
      {Kind::Get, "Get"}, {Kind::FindFirst, "FindFirst"}, {Kind::FindNext, "FindNext"},
      {Kind::Add, "Add"}, {Kind::Remove, "Remove"}};
  for (const auto& [kind, verb] : methods) {
    std::string exportName = front + verb;
    // The rules are captured by reference and must outlive the table, so callers pass the
    // function-local statics. The kind and the export name are loop values and are captured by
    // copy.
    t.method(verb + entity, {}, [&rules, kind, exportName](AutomationObject& o, std::vector<Variant>&) {
      return Variant::longValue(familyCall(self(o), rules, kind, exportName));
    });
  }
  return t;
}

Parameter text(const char* name) { return {name, Type::String, false, false, {}}; }
Parameter number(const char* name) { return {name, Type::Long, false, false, {}}; }

// --- Filter -----------------------------------------------------------------

enum FilterField : size_t {
  // The order must equal that of the fields in filterDescription, because values are addressed by
  // these indexes. A field added to one must go to the same place in the other.
  kFilterEntryID, kFilterCriteriaID, kFilterActionID, kFilterStatus, kFilterDescription, kNote,
  kFilterPostoffice, kFilterMailbox, kOrder, kLogic, kScoreMode, kScore
};

const RecordClassDescription& filterDescription() {
  static const RecordClassDescription description{
      "ZVAOMF.Filter",
      "Filter",
      "ZVAIMF.DLL",
      "Filter",
      {sizeof(FilterRecord),
       {ZV_RECORD_TEXT(FilterRecord, FilterEntryID, "FilterEntryID"),
        ZV_RECORD_TEXT(FilterRecord, CriteriaID, "CriteriaID"), ZV_RECORD_TEXT(FilterRecord, ActionID, "ActionID"),
        ZV_RECORD_INTEGER(FilterRecord, Status, "Status"), ZV_RECORD_TEXT(FilterRecord, Description, "Description"),
        ZV_RECORD_TEXT(FilterRecord, Note, "Note"), ZV_RECORD_TEXT(FilterRecord, Postoffice, "Postoffice"),
        ZV_RECORD_TEXT(FilterRecord, Mailbox, "Mailbox"), ZV_RECORD_INTEGER(FilterRecord, Order, "Order"),
        ZV_RECORD_TEXT(FilterRecord, Logic, "Logic"), ZV_RECORD_INTEGER(FilterRecord, ScoreMode, "ScoreMode"),
        ZV_RECORD_INTEGER(FilterRecord, Score, "Score")}},
      LongText::Refused,
      true,
      {},
      false,
      {},
  };
  return description;
}

// Logic is trimmed along with the two address fields. Logic, ScoreMode and Score are not copied
// back, so after GetFilter they still hold what the caller set, not what the front returned.
const FamilyRules& filterRules() {
  static const FamilyRules rules{{kFilterPostoffice, kFilterMailbox, kLogic},
                                 {kFilterEntryID, kFilterCriteriaID, kFilterStatus, kFilterActionID, kNote,
                                  kFilterDescription},
                                 true,
                                 kOrder};
  return rules;
}

// NewLogic (trimmed), ScoreMode and Score go into the new record; the match
// record carries the properties' values.
Variant editFilter(AutomationObject& o, std::vector<Variant>& args) {
  RecordObject& filter = self(o);
  FieldValues match = sentValues(filter, filterRules(), true);
  // The same order value that Remove sends, so the Order property takes no part in the match
  // record.
  match[kOrder] = Variant::longValue(-1);
  FieldValues updated = emptyValues(filter.description().layout);
  updated[kFilterEntryID] = args[0];
  updated[kFilterStatus] = args[1];
  updated[kFilterDescription] = args[2];
  updated[kFilterActionID] = args[3];
  updated[kNote] = args[4];
  updated[kFilterCriteriaID] = args[5];
  updated[kOrder] = args[6];
  // NewLogic is not declared as a String parameter, so its text is obtained here.
  std::string logic = args[7].toText();
  // The untrimmed text must fit, as the caller gave it.
  updated[kLogic] = Variant::text(logic);
  // Refuses before familyEdit is reached, so not even the edit export is looked up. familyEdit
  // tests again, but by then it sees the trimmed Logic.
  if (!filter.fits(updated)) return Variant::longValue(0);
  updated[kLogic] = Variant::text(trimBlanks(logic));
  updated[kScoreMode] = args[8];
  updated[kScore] = args[9];
  return Variant::longValue(familyEdit(filter, match, updated));
}

const MemberTable& filterMembers() {
  static const MemberTable table = [] {
    MemberTable t = familyMembers(filterDescription(), filterRules());
    // editFilter reads its arguments by position, args[0] to args[9], so this list and that
    // function must change together.
    t.method("EditFilter",
             {text("NewFilterEntryID"), number("NewStatus"), text("NewDescription"), text("NewActionID"),
              text("NewNote"), text("NewCriteriaID"), number("NewOrder"),
              {"NewLogic", Type::Empty, false, true, Variant::text("")},
              {"ScoreMode", Type::Long, true, true, Variant::longValue(0)},
              {"Score", Type::Long, true, true, Variant::longValue(100)}},
             editFilter);
    return t;
  }();
  return table;
}

// --- Criteria ---------------------------------------------------------------

enum CriteriaField : size_t {
  kCriteriaID, kRuleID, kCriteriaValues, kCriteriaStatus, kCriteriaType, kCriteriaDescription, kFrequency,
  kCriteriaPostoffice, kCriteriaMailbox
};

const RecordClassDescription& criteriaDescription() {
  static const RecordClassDescription description{
      "ZVAOMF.Criteria",
      "Criteria",
      "ZVAIMF.DLL",
      "Criteria",
      {sizeof(CriteriaRecord),
       {ZV_RECORD_TEXT(CriteriaRecord, CriteriaID, "CriteriaID"), ZV_RECORD_TEXT(CriteriaRecord, RuleID, "RuleID"),
        ZV_RECORD_TEXT(CriteriaRecord, Values, "Values"), ZV_RECORD_INTEGER(CriteriaRecord, Status, "Status"),
        ZV_RECORD_TEXT(CriteriaRecord, CriteriaType, "CriteriaType"),
        ZV_RECORD_TEXT(CriteriaRecord, Description, "Description"),
        ZV_RECORD_INTEGER(CriteriaRecord, Frequency, "Frequency"),
        ZV_RECORD_TEXT(CriteriaRecord, Postoffice, "Postoffice"),
        ZV_RECORD_TEXT(CriteriaRecord, Mailbox, "Mailbox")}},
      LongText::Refused,
      true,
      {},
      false,
      {},
  };
  return description;
}

// CriteriaID is not copied back, so a series of finds keeps the set the caller named while RuleID
// and the other fields follow each entry found.
const FamilyRules& criteriaRules() {
  static const FamilyRules rules{{kCriteriaPostoffice, kCriteriaMailbox},
                                 {kRuleID, kCriteriaValues, kCriteriaStatus, kCriteriaType, kCriteriaDescription,
                                  kFrequency},
                                 true,
                                 std::nullopt};
  return rules;
}

// The edited entry stays in its set: the new record takes the property's
// CriteriaID, whatever the locator argument says.
Variant editCriteria(AutomationObject& o, std::vector<Variant>& args) {
  RecordObject& criteria = self(o);
  FieldValues updated = emptyValues(criteria.description().layout);
  updated[kCriteriaID] = criteria.values()[kCriteriaID];
  updated[kRuleID] = args[0];
  updated[kCriteriaStatus] = args[1];
  updated[kCriteriaType] = args[3];
  updated[kCriteriaDescription] = args[4];
  updated[kCriteriaValues] = args[5];
  updated[kFrequency] = args[6];
  // The match record takes all properties as they stand at the call, with only Postoffice and
  // Mailbox trimmed. Properties changed after a get therefore alter what is matched, not what is
  // written.
  return Variant::longValue(
      familyEdit(criteria, sentValues(criteria, criteriaRules(), true), updated));
}

const MemberTable& criteriaMembers() {
  static const MemberTable table = [] {
    MemberTable t = familyMembers(criteriaDescription(), criteriaRules());
    // editCriteria reads these by position and passes over args[2], NewCriteriaLocatorID. Removing
    // that parameter would shift every later index.
    t.method("EditCriteria",
             {text("NewRuleID"), number("NewStatus"), text("NewCriteriaLocatorID"), text("NewCriteriaType"),
              text("NewDescription"), text("NewValues"), number("NewFrequency")},
             editCriteria);
    return t;
  }();
  return table;
}

// --- Task -------------------------------------------------------------------

enum TaskField : size_t {
  kActionID, kTaskID, kTaskValues, kTaskStatus, kTaskType, kTaskDescription, kTaskPostoffice, kTaskMailbox
};

const RecordClassDescription& taskDescription() {
  static const RecordClassDescription description{
      "ZVAOMF.Task",
      "Task",
      "ZVAIMF.DLL",
      "Task",
      {sizeof(TaskRecord),
       {ZV_RECORD_TEXT(TaskRecord, ActionID, "ActionID"), ZV_RECORD_TEXT(TaskRecord, TaskID, "TaskID"),
        ZV_RECORD_TEXT(TaskRecord, Values, "Values"), ZV_RECORD_INTEGER(TaskRecord, Status, "Status"),
        ZV_RECORD_TEXT(TaskRecord, TaskType, "TaskType"), ZV_RECORD_TEXT(TaskRecord, Description, "Description"),
        ZV_RECORD_TEXT(TaskRecord, Postoffice, "Postoffice"), ZV_RECORD_TEXT(TaskRecord, Mailbox, "Mailbox")}},
      LongText::Refused,
      true,
      {},
      false,
      {},
  };
  return description;
}

// The false is removeTrims: RemoveTask sends Postoffice and Mailbox exactly as set. ActionID is
// not copied back, so it keeps the caller's value through gets and finds.
const FamilyRules& taskRules() {
  static const FamilyRules rules{{kTaskPostoffice, kTaskMailbox},
                                 {kTaskID, kTaskValues, kTaskStatus, kTaskType, kTaskDescription},
                                 false,
                                 std::nullopt};
  return rules;
}

// Follows editCriteria: the new record keeps the ActionID property, and args[2], NewTaskLocatorID,
// is not used. A task therefore cannot be moved to another action by this call.
Variant editTask(AutomationObject& o, std::vector<Variant>& args) {
  RecordObject& task = self(o);
  FieldValues updated = emptyValues(task.description().layout);
  updated[kActionID] = task.values()[kActionID];
  updated[kTaskID] = args[0];
  updated[kTaskStatus] = args[1];
  updated[kTaskType] = args[3];
  updated[kTaskDescription] = args[4];
  updated[kTaskValues] = args[5];
  return Variant::longValue(familyEdit(task, sentValues(task, taskRules(), true), updated));
}

const MemberTable& taskMembers() {
  static const MemberTable table = [] {
    MemberTable t = familyMembers(taskDescription(), taskRules());
    t.method("EditTask",
             {text("NewTaskID"), number("NewStatus"), text("NewTaskLocatorID"), text("NewTaskType"),
              text("NewDescription"), text("NewValues")},
             editTask);
    return t;
  }();
  return table;
}

}  // namespace

// Ids are compared without regard to case. The null test comes first because strcasecmp needs
// valid strings. Each branch must pair a description with the table built from the same
// description, since the field indexes used by the methods depend on that layout.
Dispatch* createObject(const char* progId) {
  if (progId == nullptr) return nullptr;
  if (strcasecmp(progId, "ZVAOMF.Filter") == 0) return new RecordObject(filterDescription(), filterMembers());
  if (strcasecmp(progId, "ZVAOMF.Criteria") == 0) return new RecordObject(criteriaDescription(), criteriaMembers());
  if (strcasecmp(progId, "ZVAOMF.Task") == 0) return new RecordObject(taskDescription(), taskMembers());
  return nullptr;
}

}  // namespace zv::automation::filters

// Stands outside the namespaces, so both names are fully qualified.
ZV_AUTOMATION_COMPONENT(zv::automation::filters::kProgIds, zv::automation::filters::createObject)
