// The editors' tables: which editor serves which criterion and action type.
#include "admin/filtering/editors/filter_editors.h"

#include <map>

#include "admin/filtering/editors/editor_forms.h"

namespace zv::filtering::editors {
namespace {

using CriterionFactory = std::unique_ptr<CriterionEditor> (*)();

// Picks the form for a rule ID or action code, copies the opening's identifiers and scope into its
// props and runs it. Criteria go through one table of factories. Actions try the generic types
// first, then the special cases, then a table of their own. An unknown code ends before any form
// is created, and the caller learns of it through nullopt or false.
CriterionFactory criterionEditor(const std::string& ruleID) {
  // Holds function pointers, so a lookup creates no form. Rule "6" is absent because EditCriterion
  // handles it before looking here.
  static const std::map<std::string, CriterionFactory> editors = {
      {"1", NewCriteriaWordList},        {"2", NewCriteriaWordList},        {"3", NewCriteriaWordList},
      {"4", NewCriteriaWordList},        {"5", NewCriteriaWordList},        {"7", NewCriteriaWordList},
      {"12", NewCriteriaWordList},       {"8", NewCriteriaSizeLimit},       {"9", NewCriteriaAttachment},
      {"10", NewCriteriaItem},           {"11", NewCriteriaItem},           {"13", NewCriteriaSpamProbability},
      {"14", NewCriteriaSPFMatch},       {"15", NewCriteriaContainsVirus},  {"16", NewCriteriaAllMessages},
      {"17", NewCriteriaSenderAuthenticated}, {"18", NewCriteriaIPMatch}, {"19", NewCriteriaForPostoffice},
      {"20", NewCriteriaFromConnector},
  };
  auto found = editors.find(ruleID);
  return found == editors.end() ? nullptr : found->second;
}

// The generic editors' types: description and label the opener gives.
struct GenericType {
  std::string description;
  std::string label;
  // True selects NewTaskGenericFolder, false NewTaskGeneric.
  bool folder;
};

// The pointer refers into a static map that is not changed after it is built, so it stays valid
// for the caller.
const GenericType* genericType(const std::string& code) {
  static const std::map<std::string, GenericType> types = {
      {"JUNK", {"Move Message to Junk E-Mail Folder", "This task moves the message to Junk E-mail Folder", false}},
      {"QUARANTINE", {"Move Message to Quarantine Folder", "This task moves the message to Quarantine Folder", false}},
      {"STOP_PROCESSING",
       {"Stop processing filters", "This task stops processing any more filters for the message", false}},
      {"COPY", {"Copy Message to Folder...", "This task copies the message to the specified folder", true}},
      {"MOVE", {"Move Message to Folder...", "This task moves the message to the specified folder", true}},
  };
  auto found = types.find(code);
  return found == types.end() ? nullptr : &found->second;
}

std::unique_ptr<ActionEditor> actionEditor(const ActionOpening& action) {
  if (const GenericType* generic = genericType(action.code)) {
    auto editor = generic->folder ? NewTaskGenericFolder(generic->label) : NewTaskGeneric(generic->label);
    // The form can't tell the generic types apart by itself, so type and description are set here.
    // EditAction fills in the other properties later and leaves these two alone.
    editor->props.TaskType = action.code;
    editor->props.Description = generic->description;
    return editor;
  }
  static const std::map<std::string, std::unique_ptr<ActionEditor> (*)()> editors = {
      {"COPY_TO_BADMAIL", NewTaskBadMail},
      {"COPY_TO_QUARANTINE", NewTaskQuarantine},
      {"DELETE", NewTaskDeleteMessage},
      {"NOTIFY_SENDER", NewTaskNotifySender},
      {"NOTIFY_RECIPIENTS", NewTaskNotifyRecipients},
      {"NOTIFY_ADDRESS", NewTaskNotifyAddress},
      {"FORWARD_TO_ADDRESS", NewForward},
      {"EXECUTE_APPLICATION", NewTaskExecuteApp},
      {"ADD_SUBJECT_PREFIX", NewTaskAddPrefix},
      {"EXTRA_ACTION_MARKASSPAM", NewTaskMarkasSpam},
  };
  // Decided ahead of the table because the code alone is not enough. A stored action with exactly
  // this description opens the mark-as-spam form; the same text with mode 0 opens the header form.
  // The comparison is case-sensitive.
  if (action.code == "ADD_HEADER")
    return action.mode == 1 && action.description == "Mark message as spam" ? NewTaskMarkasSpam() : NewTaskAddHeader();
  // The selection code is never stored.
  if (action.code == "EXTRA_ACTION_MARKASSPAM" && action.mode != 0) return nullptr;
  // The factory is called only after a match.
  auto found = editors.find(action.code);
  return found == editors.end() ? nullptr : found->second();
}

}  // namespace

std::optional<int32_t> EditCriterion(zv::console::Ui& ui, const CriterionOpening& criterion) {
  // Must come before the table lookup, which would answer "6" with nullopt.
  if (criterion.ruleID == "6")
    return SetImportance(ui, criterion.host, criterion.criteriaID, criterion.ruleID, criterion.postoffice,
                         criterion.mailbox);
  CriterionFactory factory = criterionEditor(criterion.ruleID);
  if (!factory) return std::nullopt;
  // Owned here for the whole modal run and destroyed on return; only the numeric result leaves.
  std::unique_ptr<CriterionEditor> editor = factory();
  CriterionProperties& p = editor->props;
  p.CriteriaID = criterion.criteriaID;
  p.RuleID = criterion.ruleID;
  p.Mailbox = criterion.mailbox;
  p.Postoffice = criterion.postoffice;
  p.Host = criterion.host;
  // FormMode is left at its default 0, so SetCriteria loads the stored criterion.
  p.Status = -1;
  // The load does not copy Frequency back, so the value set here is the one a save sends unless
  // the editor changes it. For the other rules it starts at 0.
  if (criterion.ruleID == "14") p.Frequency = -1;
  return editor->SetCriteria(ui);
}

// True means that an editor was run, not that the user saved something; no result of EditTask is
// passed on.
bool EditAction(zv::console::Ui& ui, const ActionOpening& action) {
  std::unique_ptr<ActionEditor> editor = actionEditor(action);
  if (!editor) return false;
  ActionProperties& p = editor->props;
  p.ActionID = action.actionID;
  // A new action gets an empty TaskID even if the opening carries one.
  p.TaskID = action.mode == 1 ? action.taskID : std::string();
  p.Mode = action.mode;
  p.Postoffice = action.postoffice;
  p.Mailbox = action.mailbox;
  p.Host = action.host;
  editor->EditTask(ui);
  return true;
}

}  // namespace zv::filtering::editors
