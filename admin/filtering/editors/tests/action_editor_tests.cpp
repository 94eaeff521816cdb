// The action editors opened as the filter management dialog opens them
// (EditAction), for new actions (Mode 0) and stored ones (Mode 1), their
// actions read back through ZVAOMF.Task.
#include <string>
#include <vector>

#include "admin/filtering/editors/filter_editors.h"
#include "admin/filtering/editors/tests/editor_test_support.h"
#include "testsupport/files.h"

namespace editortest {
namespace {

using zv::filtering::editors::ActionOpening;
using zv::filtering::editors::EditAction;

constexpr char kActions[] = "FLT0001";

class Actions : public EditorTest {
 protected:
  // A new action of the chosen code.
  void add(const std::string& code, std::vector<Json> given, const std::string& leftTaskID = "LEFT-OVER") {
    open(ActionOpening{"", kActions, leftTaskID, 0, code, "", "", ""}, std::move(given));
  }
  // The stored action taskID, opened as its row is.
  void edit(const std::string& taskID, std::vector<Json> given) {
    std::string type, description;
    for (const Task& t : storedTasks(kActions))
      if (t.taskID == taskID) {
        type = t.type;
        description = t.description;
      }
    open(ActionOpening{"", kActions, taskID, 1, type, description, "", ""}, std::move(given));
  }
  void open(const ActionOpening& action, std::vector<Json> given) {
    answers(std::move(given));
    EXPECT_TRUE(EditAction(ui, action)) << action.code;
    EXPECT_EQ(ui.answersLeft(), 0u);
    EXPECT_TRUE(ui.refusals().empty()) << ui.refusals().front();
  }
  Task only() {
    const std::vector<Task> tasks = storedTasks(kActions);
    EXPECT_EQ(tasks.size(), 1u);
    return tasks.empty() ? Task{} : tasks[0];
  }
  static std::string title(const Json& prompt) {
    const Json* form = prompt.member("form");
    return form ? text(*form, "title") : text(prompt, "title");
  }
  void templateFile(const std::string& name) { testsupport::WriteBytes(templates + "/" + name, "Dear sender"); }
};

// ---- The contract and the plain editors ---------------------------------------

TEST_F(Actions, NewActionsOfEveryPlainTypeAreStoredWithTheirTypeAndDescription) {
  struct Case {
    const char* code;
    const char* form;
    const char* caption;
    const char* type;
    const char* description;
    const char* values;
  };
  const Case cases[] = {
      {"COPY_TO_BADMAIL", "frmTaskBadMail", "Action - Copy to BadMail", "COPY_TO_BADMAIL", "Copy Message to Bad Mail",
       ""},
      {"COPY_TO_QUARANTINE", "FrmTaskQuarantine", "Action - Quarantine Message", "COPY_TO_QUARANTINE",
       "Copy the message to the Quarantine directory", ""},
      {"DELETE", "frmTaskDeleteMessage", "Action - Delete Message", "DELETE", "Delete Message", ""},
      {"EXTRA_ACTION_MARKASSPAM", "frmTaskMarkasSpam", "Mark message as spam", "ADD_HEADER", "Mark message as spam",
       "X-ZV-Content|Deliver-To=Junk"},
      {"JUNK", "frmTaskGeneric", "Action - Generic", "JUNK", "Move Message to Junk E-Mail Folder", ""},
      {"QUARANTINE", "frmTaskGeneric", "Action - Generic", "QUARANTINE", "Move Message to Quarantine Folder", ""},
      {"STOP_PROCESSING", "frmTaskGeneric", "Action - Generic", "STOP_PROCESSING", "Stop processing filters", ""},
  };
  std::vector<std::string> taskIDs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    clearReload();
    add(c.code, {answer("")});
    const std::vector<Json> shown = prompts();
    ASSERT_EQ(summary(shown), std::vector<std::string>{std::string("form:") + c.form});
    EXPECT_EQ(title(shown[0]), c.caption);
    EXPECT_EQ(value(shown[0], "chkStatus"), "1");
    const Task stored = storedTasks(kActions).back();
    EXPECT_EQ(stored.type, c.type);
    EXPECT_EQ(stored.description, c.description);
    EXPECT_EQ(stored.values, c.values);
    EXPECT_EQ(stored.status, 1);
    EXPECT_EQ(stored.taskID.size(), 32u);
    EXPECT_EQ(stored.taskID.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    taskIDs.push_back(stored.taskID);
    EXPECT_EQ(reloadValue(), 1);
  }
  std::sort(taskIDs.begin(), taskIDs.end());
  EXPECT_EQ(std::unique(taskIDs.begin(), taskIDs.end()), taskIDs.end());
  EXPECT_EQ(storedTasks(kActions).size(), std::size(cases));
}

TEST_F(Actions, ANewActionClearedIsStoredDisabledAndCancelWritesNothing) {
  add("DELETE", {answer(R"("chkStatus":"0")")});
  EXPECT_EQ(only().status, 0);
  clearReload();
  add("DELETE", {answer(R"("chkStatus":"1")", "cmdCancel")});
  add("COPY_TO_BADMAIL", {word("cancel")});
  EXPECT_EQ(storedTasks(kActions).size(), 1u);
  EXPECT_EQ(reloadValue(), -1);
}

TEST_F(Actions, AnExistingActionGetsItsTypeAndDescriptionRewritten) {
  addTask(kActions, "T1", "COPY_TO_BADMAIL", "param", "Changed elsewhere", 1);
  edit("T1", {answer(R"("chkStatus":"0")")});
  EXPECT_EQ(value(prompts()[0], "chkStatus"), "1");
  const Task stored = only();
  EXPECT_EQ(stored.taskID, "T1");
  EXPECT_EQ(stored.description, "Copy Message to Bad Mail");
  EXPECT_EQ(stored.values, "param");
  EXPECT_EQ(stored.status, 0);
  EXPECT_EQ(reloadValue(), 1);
}

TEST_F(Actions, MarkAsSpamIsAHeaderActionTellingItselfByItsDescription) {
  addTask(kActions, "SPAM", "ADD_HEADER", "X-ZV-Content|Deliver-To=Junk", "Mark message as spam", 1);
  addTask(kActions, "HDR", "ADD_HEADER", "X-Spam|yes", "Add a header to a message", 1);
  edit("SPAM", {answer(R"("chkStatus":"0")")});
  edit("HDR", {word("cancel")});
  EXPECT_EQ(summary(prompts()), (std::vector<std::string>{"form:frmTaskMarkasSpam", "form:frmTaskAddHeader"}));
  const Task spam = storedTasks(kActions)[0];
  EXPECT_EQ(spam.type, "ADD_HEADER");
  EXPECT_EQ(spam.description, "Mark message as spam");
  EXPECT_EQ(spam.values, "X-ZV-Content|Deliver-To=Junk");
  EXPECT_EQ(spam.status, 0);
}

TEST_F(Actions, AnActionGoneShowsTaskNotFoundAndTheEditFailure) {
  struct Case {
    const char* type;
    const char* description;
    const char* notFound;
    const char* editFailure;
  };
  const Case cases[] = {
      {"DELETE", "Delete Message", "Task Not Found", "Unable to Add Task"},
      {"ADD_HEADER", "Mark message as spam", "Task Not Found", "Unable to add action"},
      {"EXECUTE_APPLICATION", "Execute an application", "Action Not Found", "Unable to add action"},
      {"ADD_SUBJECT_PREFIX", "Add a prefix", "Task Not Found", "Unable to add action"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    clearReload();
    const ActionOpening gone{"", kActions, "GONE", 1, c.type, c.description, "", ""};
    open(gone, {word("ok"), answer("", "cmdCancel")});
    open(gone, {word("ok"), answer(""), word("ok")});
    const std::vector<Json> shown = prompts();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(text(shown[0], "text"), c.notFound);
    EXPECT_EQ(text(shown[0], "icon"), "error");
    EXPECT_EQ(value(shown[1], "chkStatus"), "0");
    EXPECT_EQ(text(shown[4], "text"), c.editFailure);
    EXPECT_EQ(reloadValue(), 1);  // requested after the failed save too
  }
  EXPECT_TRUE(storedTasks(kActions).empty());
}

TEST_F(Actions, TheGenericEditorIsCaptionedByItsStoredDescription) {
  addTask(kActions, "S", "STOP_PROCESSING", "", "Stop processing filters", 0);
  edit("S", {word("cancel")});
  const Json shown = prompts()[0];
  EXPECT_EQ(title(shown), "Action - Stop processing filters");
  EXPECT_EQ(value(shown, "lblDescription"), "This task stops processing any more filters for the message");
  EXPECT_EQ(value(shown, "chkStatus"), "0");
}

TEST_F(Actions, ValuesTooLongAreRefusedWithTheAddFailure) {
  add("FORWARD_TO_ADDRESS", {answer("\"txtData\":\"" + std::string(115, 'a') + "@b.com\""), word("ok")});
  EXPECT_EQ(summary(prompts()).back(), "message:Unable to Add Task");
  EXPECT_TRUE(storedTasks(kActions).empty());
  EXPECT_EQ(reloadValue(), 1);
}

TEST_F(Actions, NoEditorServesAnUnknownCode) {
  for (const char* code : {"0", "", "EXTRA_ACTION_UNKNOWN"})
    EXPECT_FALSE(EditAction(ui, ActionOpening{"", kActions, "", 0, code, "", "", ""})) << code;
  EXPECT_FALSE(EditAction(ui, ActionOpening{"", kActions, "T", 1, "EXTRA_ACTION_MARKASSPAM", "", "", ""}));
  EXPECT_TRUE(prompts().empty());
}

// ---- Folder and prefix -------------------------------------------------------

TEST_F(Actions, FoldersAreStoredAsTyped) {
  add("MOVE", {answer("")});
  add("COPY", {answer(R"("txtFolder":" Archive/2026 ","chkStatus":"0")")});
  const std::vector<Json> shown = prompts();
  EXPECT_EQ(title(shown[1]), "Action - Move Message");
  EXPECT_EQ(value(shown[1], "lblDescription"), "This task copies the message to the specified folder");
  EXPECT_TRUE(enabled(shown[1], "txtFolder"));
  const std::vector<Task> tasks = storedTasks(kActions);
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].type, "MOVE");
  EXPECT_EQ(tasks[0].description, "Move Message to Folder...");
  EXPECT_EQ(tasks[0].values, "");
  EXPECT_EQ(tasks[1].type, "COPY");
  EXPECT_EQ(tasks[1].values, " Archive/2026 ");
  EXPECT_EQ(tasks[1].status, 0);

  edit(tasks[1].taskID, {answer("")});
  const Json reopened = prompts()[0];
  EXPECT_EQ(value(reopened, "txtFolder"), " Archive/2026 ");
  EXPECT_FALSE(enabled(reopened, "txtFolder"));
}

TEST_F(Actions, APrefixIsNeededOnlyWhileEnabled) {
  add("ADD_SUBJECT_PREFIX", {answer(R"("txtPrefix":"   ")"), word("ok"), answer(R"("chkStatus":"0")")});
  EXPECT_EQ(summary(prompts())[1], "message:You need to enter a subject prefix.");
  const Task stored = only();
  EXPECT_EQ(stored.values, "   ");
  EXPECT_EQ(stored.status, 0);
  EXPECT_EQ(stored.description, "Add a prefix to the subject of the message");

  addTask(kActions, "P", "ADD_SUBJECT_PREFIX", "[SPAM]|rest", "Add a prefix to the subject of the message", 1);
  edit("P", {answer("")});
  EXPECT_EQ(value(prompts()[0], "txtPrefix"), "[SPAM]");
  EXPECT_EQ(storedTasks(kActions)[1].values, "[SPAM]");
}

// ---- Notifications -------------------------------------------------------------

TEST_F(Actions, TheTemplateListTakesTemplateFilesOnly) {
  for (const char* name : {"ZVFILTER-Offer.TXT", "ZVFILTER-Late.txt", "zvfilter-offer.txt", "ZVFILTER-Offer.txt.bak",
                           "Offer.TXT", "ZVFILTER-.TXT"})
    templateFile(name);
  add("NOTIFY_SENDER", {word("cancel")});
  EXPECT_EQ(items(prompts()[0], "cboTemplate"), (std::vector<std::string>{"", "Late", "Offer"}));
}

TEST_F(Actions, NotificationValuesAndReasonTexts) {
  templateFile("ZVFILTER-Offer.TXT");
  const std::string useTemplate = R"("optUseTemplate":"Use template for notification")";
  add("NOTIFY_SENDER", {answer(R"("txtData":"Spam found")")});
  add("NOTIFY_RECIPIENTS", {answer(R"("txtData":"Blocked",)" + useTemplate)});
  add("NOTIFY_ADDRESS", {answer(R"("txtAddress":"boss@example.com","txtData":"Look")")});
  add("NOTIFY_ADDRESS", {answer(R"("txtAddress":"boss@example.com",)" + useTemplate)});
  const std::vector<Task> tasks = storedTasks(kActions);
  ASSERT_EQ(tasks.size(), 4u);
  EXPECT_EQ(tasks[0].type, "NOTIFY_SENDER");
  EXPECT_EQ(tasks[0].values, "");
  EXPECT_EQ(tasks[0].description, "Spam found");
  EXPECT_EQ(tasks[1].type, "NOTIFY_RECIPIENTS");
  EXPECT_EQ(tasks[1].values, "ZVFILTER-Offer");
  EXPECT_EQ(tasks[1].description, "Blocked");
  EXPECT_EQ(tasks[2].values, "<REFERENCE><ADDRESS>boss@example.com</ADDRESS><FILE></FILE></REFERENCE>");
  EXPECT_EQ(tasks[3].values, "<REFERENCE><ADDRESS>boss@example.com</ADDRESS><FILE>ZVFILTER-Offer</FILE></REFERENCE>");
  prompts();

  // Opened again: the stored forms select what they name.
  edit(tasks[1].taskID, {word("cancel")});
  edit(tasks[3].taskID, {word("cancel")});
  const std::vector<Json> shown = prompts();
  EXPECT_EQ(value(shown[0], "optUseTemplate"), "Use template for notification");
  EXPECT_EQ(value(shown[0], "cboTemplate"), "Offer");
  EXPECT_EQ(value(shown[0], "txtData"), "Blocked");
  EXPECT_FALSE(enabled(shown[0], "txtData"));
  EXPECT_EQ(value(shown[1], "txtAddress"), "boss@example.com");
  EXPECT_EQ(value(shown[1], "cboTemplate"), "Offer");
}

TEST_F(Actions, NotificationChecks) {
  add("NOTIFY_ADDRESS", {answer(R"("txtAddress":" boss@example.com")"), word("ok"),
                         answer(R"("txtAddress":"boss@example.com","chkStatus":"0")"), });
  std::vector<Json> shown = prompts();
  EXPECT_EQ(text(shown[1], "text"), "The recipient email address is not valid.");
  EXPECT_EQ(text(shown[1], "title"), "Error");
  EXPECT_EQ(only().status, 0);

  // The template option without templates.
  add("NOTIFY_SENDER", {answer(R"("optUseTemplate":"Use template for notification")"), word("ok"),
                        answer(R"("optUseDefault":"Use default notification message")")});
  shown = prompts();
  EXPECT_FALSE(enabled(shown[0], "cmdEdit"));
  EXPECT_TRUE(enabled(shown[2], "cmdEdit"));  // the option enables it whatever the list holds
  EXPECT_EQ(text(shown[1], "text"), "There are no templates configured. You must create a template.");
  EXPECT_EQ(storedTasks(kActions).size(), 2u);
}

TEST_F(Actions, AReasonTooLongIsRefusedByTheSave) {
  add("NOTIFY_SENDER", {answer("\"txtData\":\"" + std::string(1030, 'r') + "\""), word("ok")});
  const std::vector<Json> shown = prompts();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(text(shown[1], "text"), "Unable to add action");  // the sender editor's add failure
  EXPECT_TRUE(storedTasks(kActions).empty());
  EXPECT_EQ(reloadValue(), 1);
}

TEST_F(Actions, AnAddressOutsideTheReferenceFormIsNotShown) {
  struct Case {
    const char* stored;
    const char* address;
    const char* option;
  };
  const Case cases[] = {
      {"<reference><ADDRESS>a@b.c</ADDRESS><FILE></FILE></reference>", "a@b.c", "optUseDefault"},
      {"<REFERENCE><address>a@b.c</address><FILE></FILE></REFERENCE>", "", "optUseDefault"},
      {"a@b.c", "", "optUseDefault"},
      {"<REFERENCE><ADDRESS>a@b.c</ADDRESS><FILE>ZVFILTER-Gone</FILE></REFERENCE>", "a@b.c", "optUseTemplate"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const std::string id = "N" + std::to_string(++n);
    addTask(kActions, id, "NOTIFY_ADDRESS", c.stored, "Reason", 1);
    edit(id, {word("cancel")});
    const Json shown = prompts()[0];
    EXPECT_EQ(value(shown, "txtAddress"), c.address);
    EXPECT_NE(value(shown, c.option), "");
    EXPECT_EQ(value(shown, "txtData"), "Reason");
  }
}

TEST_F(Actions, ATemplateGoneOpensOnTheFirstListedOne) {
  templateFile("ZVFILTER-First.txt");
  addTask(kActions, "N", "NOTIFY_RECIPIENTS", "ZVFILTER-Deleted", "Reason", 0);
  edit("N", {answer(R"("chkStatus":"1")")});
  const Json shown = prompts()[0];
  EXPECT_EQ(value(shown, "cboTemplate"), "First");
  EXPECT_FALSE(enabled(shown, "optUseDefault"));
  EXPECT_FALSE(enabled(shown, "cboTemplate"));
  EXPECT_EQ(only().values, "ZVFILTER-First");
}

TEST_F(Actions, EditOpensTheTemplateInTheTextEditor) {
  templateFile("ZVFILTER-Offer.TXT");
  add("NOTIFY_SENDER",
      {answer(R"("optUseTemplate":"Use template for notification")", "cmdEdit"),
       answer(R"("txtText":"Your message was held.")", "cmdSave"), word("cancel")});
  const std::vector<Json> shown = prompts();
  ASSERT_EQ(summary(shown), (std::vector<std::string>{"form:frmTaskNotifySender", "form:frmTextFile",
                                                      "form:frmTaskNotifySender"}));
  EXPECT_EQ(value(shown[1], "txtText"), "Dear sender");
  EXPECT_EQ(testsupport::ReadBytes(templates + "/ZVFILTER-Offer.TXT"), "Your message was held.");
  EXPECT_TRUE(storedTasks(kActions).empty());
}

// ---- Forward, execute, header ----------------------------------------------------

TEST_F(Actions, ForwardStoresTheAddressInBrackets) {
  add("FORWARD_TO_ADDRESS", {answer(R"("txtData":"not valid")"), word("ok"), answer(R"("chkStatus":"0")")});
  EXPECT_EQ(text(prompts()[1], "text"), "You need to enter a valid email address.");
  EXPECT_EQ(only().values, "[SMTP:not valid]");

  addTask(kActions, "F", "FORWARD_TO_ADDRESS", "[SMTP:joe@example.com]", "x", 1);
  edit("F", {answer("")});
  EXPECT_EQ(value(prompts()[0], "txtData"), "joe@example.com");
  const Task stored = storedTasks(kActions)[1];
  EXPECT_EQ(stored.values, "[SMTP:joe@example.com]");
  EXPECT_EQ(stored.description, "Forward message to specified recipient.");
}

TEST_F(Actions, ExecuteStoresApplicationAndParametersAsTyped) {
  add("EXECUTE_APPLICATION", {answer(R"("txtApp":" ")"), word("ok"),
                              answer(R"("txtApp":"C:\\Tools\\scan.exe","txtParameters":"[ID] [CONNECTOR]")")});
  EXPECT_EQ(text(prompts()[1], "text"), "You need to select the application to execute.");
  const Task stored = only();
  EXPECT_EQ(stored.values, "C:\\Tools\\scan.exe|[ID] [CONNECTOR]");
  EXPECT_EQ(stored.description, "Execute an application");
  edit(stored.taskID, {answer(R"("chkStatus":"0")", "")});
  const std::vector<Json> shown = prompts();
  EXPECT_EQ(value(shown[0], "txtApp"), "C:\\Tools\\scan.exe");
  EXPECT_EQ(value(shown[0], "txtParameters"), "[ID] [CONNECTOR]");
  EXPECT_FALSE(enabled(shown[1], "txtApp"));
  EXPECT_FALSE(enabled(shown[1], "txtParameters"));
}

TEST_F(Actions, HeaderItemsLoseOneTrailingColon) {
  struct Case {
    const char* item;
    const char* value;
    const char* tick;
    const char* stored;
  };
  const Case cases[] = {{"X-Spam:", "yes", "1", "X-Spam|yes"},
                        {"X-Two::", " v ", "1", "X-Two:| v "},
                        {"", "", "0", "|"},
                        {":", "v", "1", "|v"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    add("ADD_HEADER", {answer(std::string(R"("txtHeaderItem":")") + c.item + R"(","txtHeaderValue":")" + c.value +
                              R"(","chkStatus":")" + c.tick + "\"")});
    const Task stored = storedTasks(kActions).back();
    EXPECT_EQ(stored.values, c.stored);
    EXPECT_EQ(stored.description, "Add a header to a message");
  }
  prompts();
  add("ADD_HEADER", {answer(R"("txtHeaderItem":"X-A")"), word("ok"), word("cancel")});
  EXPECT_EQ(summary(prompts())[1], "message:You need to enter a header value.");
}

}  // namespace
}  // namespace editortest
