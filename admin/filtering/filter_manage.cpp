// frmManage, "Filter Management": the criteria of one filter, each opened in
// its editor, or for a server or postoffice filter its criteria script
// (activated or deactivated when the dialog closes), and its actions, added
// by kind, edited, switched on and off, deleted and moved.
//
// The criteria and the actions of a filter share one identifier: "CRT" and
// the digits of its FilterEntryID. Rows are keyed "CRITERIA-<id>-RULE-<n>"
// and "CRITERIA-<id>-TASK-<TaskID>"; a key whose identifiers are no plain
// names is left alone. A check box shows the stored state and a change is
// stored at once; the Status text follows once the store took it.
//
// Actions keep their order only by the order they were added in, so a move
// stores them all again; when that fails part-way the previous order is
// stored back, so no action is lost by a move.
#include <cstdlib>
#include <strings.h>

#include "admin/console/bound_object.h"
#include "admin/console/console_messages.h"
#include "admin/console/error_report.h"
#include "admin/console/ui_messages.h"
#include "admin/filtering/editors/filter_editors.h"
#include "admin/filtering/filter_list_rows.h"
#include "admin/filtering/filter_manage_hooks.h"
#include "admin/filtering/filter_routines.h"
#include "admin/filtering/filtering_dialogs.h"
#include "platform/console/controls.h"
#include "platform/console/ui.h"
#include "platform/names.h"

namespace zv::filtering {

using namespace zv::console;
using zv::automation::Variant;

namespace {

constexpr char kTaskClass[] = "ZVAOMF.Task";
constexpr char kStandardCriteria[] = "Use standard criteria";
constexpr char kCriteriaScript[] = "Use a criteria script";
constexpr char kRemoteScripting[] =
    "Warning: You cannot remotely edit advanced scripting. This must be done from the console of the server itself";
constexpr char kFilteringOff[] =
    "Filters are currently disabled, so this filter will not occur until you have enabled filters on the server. "
    "This can be done under the Servers|[Servername]|Filters item.";

// "CRT" + the digits of a console-made FilterEntryID; any other id as it is.
std::string CriteriaIdentifier(const std::string& filterID) {
  // "FLT1234" becomes "CRT1234", and "flt1234" gives the same because case is ignored. "FLT" alone
  // has no digits and is returned unchanged.
  if (filterID.size() > 3 && strncasecmp(filterID.c_str(), "FLT", 3) == 0) return "CRT" + filterID.substr(3);
  return filterID;
}

// The set's identifier and the rule or task of a row key; false unless both
// are there and are plain names.
bool RowIdentifiers(const std::string& key, const char* part, std::string& setID, std::string& id) {
  // "CRITERIA-CRT12-RULE-18" with part "RULE" gives setID "CRT12" and id "18". setID and id may
  // have been written even when the result is false, so use them only after true.
  if (key.rfind("CRITERIA-", 0) != 0) return false;
  if (!GetKeyValue(key, "CRITERIA", setID) || !GetKeyValue(key, part, id)) return false;
  return zv::names::isValidComponent(setID) && zv::names::isValidComponent(id);
}

// The criteria a filter of the scope lists, by RuleID.
bool Listed(const std::string& ruleID, bool systemFilter) {
  // Rule 11 is left out for every filter; 13, 15, 21, 22 and 23 are listed only for a filter of
  // the server itself. A criterion left out is still stored, it just gets no row. A text that is
  // no number reads as 0 and is listed.
  const long rule = std::strtol(ruleID.c_str(), nullptr, 10);
  if (rule == 11) return false;
  if (rule == 13 || rule == 15 || rule == 21 || rule == 22 || rule == 23) return systemFilter;
  return true;
}

// Only 1 is enabled here, in line with the check box. StatusText of the filter lists differs: a
// status of 2 reads "Disabled" here and "Enabled" there.
const char* CriterionStatusText(int32_t status) { return status == 1 ? "Enabled" : "Disabled"; }

// A move removes the stored actions and adds them again from these entries, so a field that is
// missing here would be lost by the first move.
struct ActionEntry {
  std::string ActionID, TaskID, Description, Values, TaskType;
  int32_t Status = 0;
};

// Notifications keep their text in Description: they show their kind.
std::string ActionText(const ActionEntry& entry) {
  // An action of type NOTIFY_SENDER with the description "Reason" is listed as "Notify Sender".
  if (entry.TaskType == "NOTIFY_SENDER") return "Notify Sender";
  if (entry.TaskType == "NOTIFY_RECIPIENTS") return "Notify Recipient";
  if (entry.TaskType == "NOTIFY_ADDRESS") return "Notify Address";
  return entry.Description;
}

// The form must be filled by Prepare before it is shown. After that the row keys carry the
// identifiers, and each handler gets its criterion or action from the key and reads it from the
// store again before it changes it.
class ManageForm : public Form {
 public:
  ManageForm() : Form("frmManage", "Filter Management", kControls) {
    // Each option is a control of its own with a single item: index 0 means chosen, -1 not chosen.
    // Choosing one does not clear the other by itself, so both handlers go through the Use...
    // methods, which set the pair.
    onClick("optStandardCriteria", [this] {
      if (optStandardCriteria.listIndex() == 0) UseStandardCriteria();
    });
    onClick("optAdvancedScripting", [this] {
      if (optAdvancedScripting.listIndex() == 0) UseCriteriaScript();
    });
    onClick("cmdAdvancedScripting", [this] { OpenScriptEditor(ui(), criteriaID_); });
    onClick("cmdClose", [this] { cmdClose_Click(); });
    onItemCheck("lvwCriteria", [this] { lvwCriteria_ItemCheck(lvwCriteria.eventItem()); });
    onDblClick("lvwCriteria", [this] { lvwCriteria_DblClick(); });
    onClick("lvwActions", [this] { SetListControls(); });
    onItemCheck("lvwActions", [this] { lvwActions_ItemCheck(lvwActions.eventItem()); });
    onDblClick("lvwActions", [this] { lvwActions_DblClick(); });
    onClick("cmdAdd", [this] { cmdAdd_Click(); });
    onClick("cmdDelete", [this] { cmdDelete_Click(); });
    onClick("cmdUp", [this] { move(-1); });
    onClick("cmdDown", [this] { move(1); });
  }

  // Steps of EditFilter before the dialog shows; false (nothing shown) on
  // any error.
  bool Prepare(Ui& ui, const std::string& filterID, const std::string& postoffice, const std::string& mailbox,
               const std::string& host) {
    attachUi(&ui);
    try {
      postoffice_ = postoffice;
      mailbox_ = mailbox;
      host_ = host;
      const std::string criteriaID = CriteriaIdentifier(filterID);
      // The identifier becomes part of the row keys and is passed to the script routines, so one
      // that is no plain name is refused before either happens.
      if (!zv::names::isValidComponent(criteriaID)) return false;
      criteriaID_ = criteriaID;
      // Scripts are offered only for filters without a mailbox and only while ScriptingStatus is
      // not 0. Otherwise the three script controls are hidden and the standard criteria are used.
      const bool offersScripts = mailbox_.empty() && ScriptingStatus() != 0;
      offersScripts_ = offersScripts;
      optStandardCriteria.setVisible(offersScripts);
      optAdvancedScripting.setVisible(offersScripts);
      cmdAdvancedScripting.setVisible(offersScripts);
      if (offersScripts) {
        if (ScriptState(criteriaID_) == 1) UseCriteriaScript();
        else UseStandardCriteria();
        // This comes after the choice by ScriptState, which it overrides: for another server the
        // dialog starts with the standard criteria, whatever the state was.
        if (!isLocalHost(host_)) {
          ui.MsgBox(kRemoteScripting, MsgButtons::Ok, MsgIcon::Information, "Advanced Scripting");
          UseStandardCriteria();
        }
      } else {
        UseStandardCriteria();
      }
      Label3.setVisible(GetMTAFilterStatus(host_, MessagesOn(ui)) == 0);
      lvLoadCriteria(criteriaID_, lvwCriteria, 0);
      // Set before the actions are loaded, since adding, reloading and reordering them later all
      // use this identifier.
      actionID_ = criteriaID_;
      LoadTasks(actionID_, lvwActions, 0);
      return true;
    } catch (const std::exception&) {
      // An error in any step, such as a store that cannot be reached, becomes false.
      return false;
    }
  }

 private:
  // ---- Criteria.

  void UseStandardCriteria() {
    // The two options, the script button and the criteria list change together, so that exactly
    // one way of setting the criteria can be used at a time. The list stays visible under a
    // script, but disabled.
    optStandardCriteria.setListIndex(0);
    optAdvancedScripting.setListIndex(-1);
    cmdAdvancedScripting.setEnabled(false);
    lvwCriteria.setEnabled(true);
  }

  void UseCriteriaScript() {
    optAdvancedScripting.setListIndex(0);
    optStandardCriteria.setListIndex(-1);
    cmdAdvancedScripting.setEnabled(true);
    lvwCriteria.setEnabled(false);
  }

  BoundObject criteriaQuery(const std::string& criteriaID) const {
    BoundObject criteria(kCriteriaClass, host_);
    setCriteriaQuery(criteria, criteriaID, "");
    return criteria;
  }

  // A call leaves its answer in the same fields that form the query, so every field is set here
  // and not only the identifiers. An empty ruleID asks for the whole set, as the listing does;
  // GetCriteria is called with one rule.
  void setCriteriaQuery(BoundObject& criteria, const std::string& criteriaID, const std::string& ruleID) const {
    criteria.setText("CriteriaID", criteriaID);
    criteria.setText("RuleID", ruleID);
    criteria.setText("CriteriaType", "");
    criteria.setText("Description", "");
    criteria.setText("Values", "");
    criteria.setNumber("Status", -1);
    criteria.setNumber("Frequency", -1);
    criteria.setText("Postoffice", postoffice_);
    criteria.setText("Mailbox", mailbox_);
  }

  void lvLoadCriteria(const std::string& criteriaID, Control& list, int selectedRule) {
    // The object is made before the rows are cleared, so if making it fails the old rows are still
    // there.
    BoundObject criteria = criteriaQuery(criteriaID);
    list.clearRows();
    const bool systemFilter = postoffice_.empty() && mailbox_.empty();
    for (int32_t found = criteria.call("FindFirstCriteria"); found == 1; found = criteria.call("FindNextCriteria")) {
      const std::string ruleID = criteria.text("RuleID");
      if (Listed(ruleID, systemFilter)) {
        const int32_t status = criteria.number("Status");
        Control::Row& row = list.addRow("CRITERIA-" + criteriaID + "-RULE-" + ruleID,
                                        {CriterionStatusText(status), criteria.text("Description")});
        // The check box and the Status text come from the same status and must agree: both treat
        // only 1 as enabled.
        row.checked = status == 1;
      }
      // FindNextCriteria would otherwise search with the RuleID and texts of the criterion just
      // read. This stands outside the test above because it is needed after a criterion that got
      // no row, too.
      setCriteriaQuery(criteria, criteriaID, "");
    }
    const int count = static_cast<int>(list.rows().size());
    // A number outside the list falls back to the first row: with 3 rows, 0 and 5 both select row
    // 1. In an empty list nothing is selected.
    SelectRow(list, selectedRule >= 1 && selectedRule <= count ? selectedRule : 1);
  }

  void lvwCriteria_ItemCheck(int index) {
    ReportErrors(ui(), {.prefix = "Error saving criteria: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      // The index of a check event counts from 0, unlike the numbers of SelectedIndex and
      // SelectRow, which count from 1.
      if (index < 0 || index >= static_cast<int>(lvwCriteria.rows().size())) return;
      const Control::Row& row = lvwCriteria.rows()[static_cast<size_t>(index)];
      std::string criteriaID, ruleID;
      if (!RowIdentifiers(row.key, "RULE", criteriaID, ruleID)) return;
      // The row already holds the new check mark when the event arrives, so this is the state to
      // store.
      const int32_t status = row.checked ? 1 : 0;
      BoundObject criteria(kCriteriaClass, host_);
      setCriteriaQuery(criteria, criteriaID, ruleID);
      // Without the stored criterion there is nothing to rewrite: an edit
      // with the query's empty texts would blank its description and values.
      int32_t saved = 0;
      // GetCriteria fills the object with the stored type, description, values and frequency. They
      // are passed back as they were, so only the status changes.
      if (criteria.call("GetCriteria") == 1)
        saved = criteria.call("EditCriteria", {Variant::text(ruleID), Variant::longValue(status), Variant::text(""),
                                               Variant::text(criteria.text("CriteriaType")),
                                               Variant::text(criteria.text("Description")),
                                               Variant::text(criteria.text("Values")),
                                               Variant::longValue(criteria.number("Frequency"))});
      if (saved != 1) {
        ui().MsgBox("Unable to update Criteria", MsgButtons::Ok, MsgIcon::Error, "Error");
        return;
      }
      lvwCriteria.rows()[static_cast<size_t>(index)].cells.at(0) = CriterionStatusText(status);
    });
  }

  void lvwCriteria_DblClick() {
    if (lvwCriteria.rows().empty()) return;
    const int index = SelectedIndex(lvwCriteria);
    // 0 means that no row is selected.
    if (index == 0) return;
    EditCriteriaRule(index);
  }

  // The editor of the row's criterion; the row follows what it stored.
  void EditCriteriaRule(int index) {
    // index counts from 1 here, so the row is at index - 1.
    std::string criteriaID, ruleID;
    if (!RowIdentifiers(lvwCriteria.rows()[static_cast<size_t>(index - 1)].key, "RULE", criteriaID, ruleID)) return;
    ReportErrors(ui(), {.prefix = "Error editing criteria: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      // An empty result means that the rule has no editor. 1 means stored as enabled and 2 stored
      // as disabled; after any other result the row is left as it is.
      const std::optional<int32_t> result = editors::EditCriterion(
          ui(), editors::CriterionOpening{host_, criteriaID, ruleID, postoffice_, mailbox_});
      if (!result) {
        ui().MsgBox("This criteria has no editable options.", MsgButtons::Ok, MsgIcon::Information, "Warning");
        return;
      }
      if (*result != 1 && *result != 2) return;
      // The row is looked up again after the editor has closed, so no reference to it is held
      // while another modal form runs.
      Control::Row& row = lvwCriteria.rows().at(static_cast<size_t>(index - 1));
      row.cells.at(0) = CriterionStatusText(*result == 1 ? 1 : 0);
      row.checked = *result == 1;
    });
  }

  void cmdClose_Click() {
    if (!isLocalHost(host_)) {
      // The script files are this machine's: nothing changes for a filter of another server.
      ui().MsgBox(kRemoteScripting, MsgButtons::Ok, MsgIcon::Information, "Advanced Scripting");
      Unload();
      return;
    }
    // Without the script options shown nobody chose anything: the script
    // stays as it is.
    if (!offersScripts_) {
      Unload();
      return;
    }
    try {
      // The state is read at closing time and compared with the choice, so the script files are
      // touched only when the two differ. A chosen script that is already active, or standard
      // criteria with no active script, changes nothing.
      const int32_t state = ScriptState(criteriaID_);
      const bool script = optAdvancedScripting.listIndex() == 0;
      if (script && state != 1) ActivateScript(criteriaID_);
      else if (!script && state == 1) DeactivateScript(criteriaID_);
    } catch (const std::exception&) {
      // The script files stay as they were.
    }
    // Reached after an error as well, so a script that cannot be switched does not keep the dialog
    // open.
    Unload();
  }

  // ---- Actions.

  void setTaskQuery(BoundObject& task, const std::string& actionID, const std::string& taskID) const {
    // As with the criteria, query and answer share these fields, so each one is set before a call.
    // An empty taskID stands for the whole set: the listing uses it with FindFirstTask, and
    // SaveActionOrder with RemoveTask to remove every action. To delete a single action, taskID
    // must be given.
    task.setText("ActionID", actionID);
    task.setText("TaskID", taskID);
    task.setText("TaskType", "");
    task.setText("Description", "");
    task.setText("Values", "");
    task.setNumber("Status", -1);
    task.setText("Postoffice", postoffice_);
    task.setText("Mailbox", mailbox_);
  }

  // entries_ and the rows are rebuilt together from the store. The rows are filled by
  // RefreshActionList, which works on lvwActions, so list has to be that same control.
  void LoadTasks(const std::string& actionID, Control& list, int selectedTask) {
    BoundObject task(kTaskClass, host_);
    entries_.clear();
    list.clearRows();
    list.setColumns({"Actions"});
    setTaskQuery(task, actionID, "");
    for (int32_t found = task.call("FindFirstTask"); found == 1; found = task.call("FindNextTask")) {
      // The values are matched to the members of ActionEntry by position. Five of them are
      // strings, so reordering the members there would still compile but mix up the fields.
      entries_.push_back({task.text("ActionID"), task.text("TaskID"), task.text("Description"), task.text("Values"),
                          task.text("TaskType"), task.number("Status")});
      // Clears the answer out of the query, so that the search goes on over the whole set and not
      // from the fields of this action.
      setTaskQuery(task, actionID, "");
    }
    RefreshActionList();
    const int count = static_cast<int>(entries_.size());
    // Needed because rebuilding the rows dropped the selection. A selectedTask of 0 or beyond the
    // last action selects the first one.
    SelectRow(list, selectedTask >= 1 && selectedTask <= count ? selectedTask : 1);
    // Without actions there is nothing to delete or move.
    if (entries_.empty()) {
      cmdDelete.setEnabled(false);
      cmdUp.setEnabled(false);
      cmdDown.setEnabled(false);
    }
  }

  // Row i shows entries_[i], and the check handler relies on that when it updates an entry by its
  // row index. Clearing the rows loses the selection, so LoadTasks and ListSwap select a row again
  // afterwards.
  void RefreshActionList() {
    lvwActions.clearRows();
    for (const ActionEntry& entry : entries_) {
      Control::Row& row = lvwActions.addRow("CRITERIA-" + entry.ActionID + "-TASK-" + entry.TaskID, {ActionText(entry)});
      row.checked = entry.Status == 1;
    }
  }

  void SetListControls() {
    const int count = static_cast<int>(lvwActions.rows().size());
    if (count == 0) {
      cmdUp.setEnabled(false);
      cmdDown.setEnabled(false);
      return;
    }
    const int selected = SelectedIndex(lvwActions);
    // Without a selected row the buttons keep their state.
    if (selected == 0) return;
    // Of three actions, the first can only go down and the last only up. A single action is both
    // first and last, so both buttons are off.
    cmdUp.setEnabled(selected != 1);
    cmdDown.setEnabled(selected != count);
    cmdDelete.setEnabled(true);
  }

  void lvwActions_ItemCheck(int index) {
    ReportErrors(ui(), {.prefix = "Error saving action: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      if (index < 0 || index >= static_cast<int>(lvwActions.rows().size())) return;
      const Control::Row& row = lvwActions.rows()[static_cast<size_t>(index)];
      std::string actionID, taskID;
      if (!RowIdentifiers(row.key, "TASK", actionID, taskID)) return;
      const int32_t status = row.checked ? 1 : 0;
      BoundObject task(kTaskClass, host_);
      setTaskQuery(task, actionID, taskID);
      // As for criteria: no rewrite of an action that was not read.
      int32_t saved = 0;
      // GetTask supplies the stored type, description and values, which go back unchanged with the
      // new status.
      if (task.call("GetTask") == 1)
        saved = task.call("EditTask", {Variant::text(taskID), Variant::longValue(status), Variant::text(""),
                                       Variant::text(task.text("TaskType")), Variant::text(task.text("Description")),
                                       Variant::text(task.text("Values"))});
      if (saved != 1) {
        ui().MsgBox("Unable to update action", MsgButtons::Ok, MsgIcon::Error, "Error");
        return;
      }
      // A move writes the actions back from entries_. Without this line it would store the old
      // status again and undo the change of the check box.
      if (index < static_cast<int>(entries_.size())) entries_[static_cast<size_t>(index)].Status = status;
    });
  }

  void cmdAdd_Click() {
    ReportErrors(ui(), {.prefix = "Error selecting action: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      const std::string code = frmActionSelect::SelectAction(ui(), mailbox_, postoffice_);
      // 0 with an empty TaskID and description opens the editor for a new action, while an
      // existing one is opened with 1 and its stored data. When the editor returns false the list
      // is left as it is.
      if (!editors::EditAction(ui(), editors::ActionOpening{host_, actionID_, "", 0, code, "", postoffice_, mailbox_}))
        return;
      // The list is read from the store again, so the new row carries the TaskID under which the
      // action was stored.
      LoadTasks(actionID_, lvwActions, 0);
    });
  }

  void lvwActions_DblClick() {
    if (lvwActions.rows().empty()) return;
    // Kept because LoadTasks below selects the first row again.
    const int remembered = SelectedIndex(lvwActions);
    if (remembered == 0) return;
    ReportErrors(ui(), {.prefix = "Error editing action: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      EditAction(lvwActions.rows()[static_cast<size_t>(remembered - 1)].key);
      LoadTasks(actionID_, lvwActions, 0);
      // The row is selected again only if the list is still that long. Otherwise the selection of
      // LoadTasks stands, the first row.
      if (static_cast<int>(lvwActions.rows().size()) >= remembered) SelectRow(lvwActions, remembered);
      SetListControls();
    });
  }

  // The stored action of a row key in the editor of its type.
  void EditAction(const std::string& key) {
    // Inside this class the name EditAction means this method, so the editor's function of the
    // same name has to be called with its namespace.
    std::string actionID, taskID;
    if (!RowIdentifiers(key, "TASK", actionID, taskID)) return;
    BoundObject task(kTaskClass, host_);
    setTaskQuery(task, actionID, taskID);
    // An action that is no longer stored opens no editor. The caller reloads the list next, and
    // the row goes with it.
    if (task.call("GetTask") != 1) return;
    editors::EditAction(ui(), editors::ActionOpening{host_, actionID, taskID, 1, task.text("TaskType"),
                                                     task.text("Description"), postoffice_, mailbox_});
  }

  void cmdDelete_Click() {
    if (lvwActions.rows().empty()) return;
    const Control::Row* row = lvwActions.selectedRow();
    if (!row) return;
    // The key is copied, so the deletion does not depend on the row pointer once the question has
    // been shown.
    const std::string key = row->key;
    if (ui().MsgBox("Are you sure you wish to delete this action?", MsgButtons::YesNo, MsgIcon::Warning,
                    "Delete Action") != MsgAnswer::Yes)
      return;
    ReportErrors(ui(), {.prefix = "Error deleting action: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      DeleteAction(key);
      LoadTasks(actionID_, lvwActions, 0);
    });
  }

  void DeleteAction(const std::string& key) {
    std::string actionID, taskID;
    if (!RowIdentifiers(key, "TASK", actionID, taskID)) return;
    BoundObject task(kTaskClass, host_);
    setTaskQuery(task, actionID, taskID);
    // The stored action is read first because RemoveTask below is given its type as well as its
    // identifiers.
    if (task.call("GetTask") != 1) return;
    const std::string taskType = task.text("TaskType");
    // The read left description, values and status in the object. They are blanked again, and only
    // the type is put back, so the removal goes by the identifiers and the type.
    setTaskQuery(task, actionID, taskID);
    task.setText("TaskType", taskType);
    if (task.call("RemoveTask") != 1)
      ui().MsgBox("Could not delete action.", MsgButtons::Ok, MsgIcon::Error, "Error");
  }

  void move(int step) {
    ReportErrors(ui(), {.prefix = "Error moving items:", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      const int count = static_cast<int>(lvwActions.rows().size());
      const int selected = SelectedIndex(lvwActions);
      if (count == 0 || selected == 0) return;
      // The first action cannot go up and the last cannot go down, so the swap below stays within
      // the list.
      if ((step < 0 && selected == 1) || (step > 0 && selected == count)) return;
      // Copied before the swap, because this is the order to store back if the new one cannot be
      // stored.
      const std::vector<ActionEntry> previous = entries_;
      // selected counts from 1 and ListSwap from 0. Moving row 3 up calls ListSwap(2, 1), and
      // moving row 2 down calls ListSwap(1, 2).
      ListSwap(selected - 1, step < 0 ? selected - 2 : selected);
      std::string why;
      if (!SaveActionOrder(previous, why)) {
        // Show what the store holds now, the moved action where it was.
        LoadTasks(actionID_, lvwActions, selected);
        SetListControls();
        ui().MsgBox("Error moving items:" + why, MsgButtons::Ok, MsgIcon::Error, "Error");
        return;
      }
      SetListControls();
    });
  }

  // Within this class the method hides the function of the same name for the filter lists, which
  // counts from 1 and exchanges row contents. This one counts from 0, exchanges the entries and
  // redraws the rows from them. The selection follows the moved action to itemIndex2.
  void ListSwap(int itemIndex1, int itemIndex2) {
    std::swap(entries_.at(static_cast<size_t>(itemIndex1)), entries_.at(static_cast<size_t>(itemIndex2)));
    RefreshActionList();
    SelectRow(lvwActions, itemIndex2 + 1);
  }

  // Every action removed and added again in entry order. When an add fails
  // the actions go again and the previous list is added back; false with
  // the reason then.
  bool SaveActionOrder(const std::vector<ActionEntry>& previous, std::string& why) {
    BoundObject task(kTaskClass, host_);
    auto removeAll = [&] {
      // The empty TaskID makes the removal cover the whole set.
      setTaskQuery(task, actionID_, "");
      return task.call("RemoveTask") == 1;
    };
    // The entry that could not be added, null when all were.
    auto addAll = [&](const std::vector<ActionEntry>& entries, bool stopAtFailure) -> const ActionEntry* {
      // Points into the list that was passed in, so it is valid only as long as that list is
      // unchanged.
      const ActionEntry* failed = nullptr;
      for (const ActionEntry& entry : entries) {
        task.setText("ActionID", entry.ActionID);
        task.setNumber("Status", entry.Status);
        task.setText("TaskID", entry.TaskID);
        task.setText("TaskType", entry.TaskType);
        task.setText("Values", entry.Values);
        task.setText("Description", entry.Description);
        task.setText("Postoffice", postoffice_);
        task.setText("Mailbox", mailbox_);
        if (task.call("AddTask") == 1) continue;
        if (!failed) failed = &entry;
        // The new order is given up at its first failure, since it will be removed again anyway.
        // When the previous order is stored back the loop goes on, so that one refused action does
        // not cost the ones after it.
        if (stopAtFailure) break;
      }
      return failed;
    };
    // Nothing has been added at this point. The caller reloads the list, so the dialog shows what
    // the store still holds.
    if (!removeAll()) {
      why = "The actions could not be stored in their new order.";
      return false;
    }
    const ActionEntry* failed = addAll(entries_, true);
    if (!failed) return true;
    why = "Unable to store the action '" + ActionText(*failed) + "'.";
    // Takes out the part of the new order that was already stored. If A, B, C was to become B, A,
    // C and adding A fails, B is stored; it is removed here before A, B and C are added back, so B
    // does not end up in front or twice.
    removeAll();
    if (addAll(previous, false)) why += " The previous order could not be stored back in full.";
    else why += " The previous order was stored back.";
    return false;
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Frame1", .kind = ControlKind::Frame, .label = "Criteria", .frame = {8, 8, 480, 300}},
      {.name = "Label1", .kind = ControlKind::Label,
       .label = "Enable the criteria which will be checked for this filter. If any of the criteria is met, then the "
                "action(s) will be performed. Double click an item to edit its properties.",
       .frame = {16, 24, 464, 44}, .container = "Frame1"},
      {.name = "optStandardCriteria", .kind = ControlKind::Option, .frame = {16, 72, 300, 20},
       .items = {kStandardCriteria}, .container = "Frame1"},
      {.name = "lvwCriteria", .kind = ControlKind::ListView, .frame = {32, 96, 448, 160},
       .columns = {"Status", "Description"}, .checkBoxes = true, .container = "Frame1"},
      {.name = "optAdvancedScripting", .kind = ControlKind::Option, .frame = {16, 268, 300, 20},
       .items = {kCriteriaScript}, .container = "Frame1"},
      {.name = "cmdAdvancedScripting", .kind = ControlKind::Button, .label = "Edit script...",
       .frame = {380, 264, 100, 24}, .enabled = false, .container = "Frame1"},
      {.name = "Frame2", .kind = ControlKind::Frame, .label = "Actions", .frame = {8, 316, 480, 220}},
      {.name = "Label2", .kind = ControlKind::Label,
       .label = "Add the actions that will be performed when the above criteria are met. Double click an item to "
                "edit its properties.",
       .frame = {16, 332, 464, 32}, .container = "Frame2"},
      {.name = "lvwActions", .kind = ControlKind::ListView, .frame = {16, 368, 420, 128}, .columns = {"Actions"},
       .checkBoxes = true, .container = "Frame2"},
      {.name = "cmdUp", .kind = ControlKind::Button, .label = "Move action up", .frame = {444, 368, 36, 36},
       .container = "Frame2"},
      {.name = "cmdDown", .kind = ControlKind::Button, .label = "Move action down", .frame = {444, 412, 36, 36},
       .container = "Frame2"},
      {.name = "cmdAdd", .kind = ControlKind::Button, .label = "Add Action...", .frame = {16, 504, 100, 24},
       .container = "Frame2"},
      {.name = "cmdDelete", .kind = ControlKind::Button, .label = "Delete Action", .frame = {124, 504, 100, 24},
       .container = "Frame2"},
      {.name = "cmdClose", .kind = ControlKind::Button, .label = "Close", .frame = {408, 544, 80, 24},
       .isCancel = true},
      {.name = "Label3", .kind = ControlKind::Label, .label = kFilteringOff, .frame = {8, 580, 480, 44}},
  };

  Control& optStandardCriteria = control("optStandardCriteria");
  Control& lvwCriteria = control("lvwCriteria");
  Control& optAdvancedScripting = control("optAdvancedScripting");
  // Set by Prepare and read by cmdClose_Click, which must not take the state of hidden options for
  // a choice of the user.
  bool offersScripts_ = false;
  Control& cmdAdvancedScripting = control("cmdAdvancedScripting");
  Control& lvwActions = control("lvwActions");
  Control& cmdUp = control("cmdUp");
  Control& cmdDown = control("cmdDown");
  Control& cmdDelete = control("cmdDelete");
  Control& Label3 = control("Label3");

  // Fixed by Prepare for the life of the dialog. The criteria and task objects are opened on
  // host_, and their queries carry the other two.
  std::string postoffice_, mailbox_, host_;
  std::string criteriaID_, actionID_;
  // The actions in stored order, one for each row of lvwActions. Change the two together: a move
  // stores this list, not the rows.
  std::vector<ActionEntry> entries_;
};

}  // namespace

void frmManage::EditFilter(Ui& ui, const std::string& filterEntryID, const std::string& postoffice,
                           const std::string& mailbox, const std::string& host) {
  ManageForm form;
  // A refused filter ends here without a message of its own, and the dialog does not appear.
  if (!form.Prepare(ui, filterEntryID, postoffice, mailbox, host)) return;
  ui.ShowModal(form);
}

}  // namespace zv::filtering
