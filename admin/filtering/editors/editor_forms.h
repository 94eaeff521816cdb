// The editor forms, one a file, as the dispatch (filter_editors.cpp)
// creates them for one opening.
#pragma once

#include <memory>

#include "admin/filtering/editors/action_editor.h"
#include "admin/filtering/editors/criterion_editor.h"

namespace zv::filtering::editors {

// Factories for the editor forms, each returning a new form that the caller owns. The caller fills
// its props and then runs SetCriteria or EditTask, so values specific to an opening needn't pass
// through the constructor. The dispatch tables hold pointers to the factories without parameters,
// whose signatures must therefore stay alike.
std::unique_ptr<CriterionEditor> NewCriteriaItem();
// Serves seven rule IDs, "1" to "5", "7" and "12"; the form learns which one from props.RuleID.
std::unique_ptr<CriterionEditor> NewCriteriaWordList();
std::unique_ptr<CriterionEditor> NewCriteriaAttachment();
std::unique_ptr<CriterionEditor> NewCriteriaSizeLimit();
std::unique_ptr<CriterionEditor> NewCriteriaSpamProbability();
std::unique_ptr<CriterionEditor> NewCriteriaSPFMatch();
std::unique_ptr<CriterionEditor> NewCriteriaContainsVirus();
std::unique_ptr<CriterionEditor> NewCriteriaAllMessages();
std::unique_ptr<CriterionEditor> NewCriteriaSenderAuthenticated();
std::unique_ptr<CriterionEditor> NewCriteriaIPMatch();
std::unique_ptr<CriterionEditor> NewCriteriaForPostoffice();
std::unique_ptr<CriterionEditor> NewCriteriaFromConnector();

// frmCriteriaImportance has an entry of its own.
int32_t SetImportance(Ui& ui, const std::string& host, const std::string& criteriaID, const std::string& ruleID,
                      const std::string& postoffice, const std::string& mailbox);

std::unique_ptr<ActionEditor> NewTaskBadMail();
std::unique_ptr<ActionEditor> NewTaskDeleteMessage();
std::unique_ptr<ActionEditor> NewTaskQuarantine();
// Reached by the code EXTRA_ACTION_MARKASSPAM for a new action and by a stored ADD_HEADER with the
// matching description.
std::unique_ptr<ActionEditor> NewTaskMarkasSpam();
// The caption of lblDescription is the opener's.
std::unique_ptr<ActionEditor> NewTaskGeneric(const std::string& label);
// Used for COPY and MOVE, the generic types whose folder flag is set.
std::unique_ptr<ActionEditor> NewTaskGenericFolder(const std::string& label);
std::unique_ptr<ActionEditor> NewTaskAddPrefix();
std::unique_ptr<ActionEditor> NewTaskNotifySender();
std::unique_ptr<ActionEditor> NewTaskNotifyRecipients();
std::unique_ptr<ActionEditor> NewTaskNotifyAddress();
std::unique_ptr<ActionEditor> NewForward();
std::unique_ptr<ActionEditor> NewTaskExecuteApp();
std::unique_ptr<ActionEditor> NewTaskAddHeader();

}  // namespace zv::filtering::editors
