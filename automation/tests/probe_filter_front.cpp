// A stand-in filter front for the automation tests, in the folder of the
// stand-in postoffice front, answering as that one does (probe_log.h).
#include <cstdint>

#include "automation/tests/probe_log.h"
#include "platform/export.h"
#include "providers/interfaces/filters/filter_records.h"

using probe::upper;

static void change(FilterRecord* r, int32_t by) {
  for (char* field : {r->FilterEntryID, r->CriteriaID, r->ActionID, r->Description, r->Postoffice, r->Mailbox})
    upper(field, 128);
  upper(r->Note, sizeof r->Note);
  upper(r->Logic, sizeof r->Logic);
  r->Status += by;
  r->Order += by;
  r->ScoreMode += by;
  r->Score += by;
}

static void change(CriteriaRecord* r, int32_t by) {
  for (char* field : {r->CriteriaID, r->RuleID, r->CriteriaType, r->Description, r->Postoffice, r->Mailbox})
    upper(field, 128);
  upper(r->Values, sizeof r->Values);
  r->Status += by;
  r->Frequency += by;
}

static void change(TaskRecord* r, int32_t by) {
  for (char* field : {r->ActionID, r->TaskID, r->Values, r->TaskType, r->Postoffice, r->Mailbox}) upper(field, 128);
  upper(r->Description, sizeof r->Description);
  r->Status += by;
}

PROBE_SET_CURRENT_HOST_EXPORT()

PROBE_FAMILY(Filter, FilterRecord, FilterEntryID)
PROBE_FAMILY(Criteria, CriteriaRecord, CriteriaID)
PROBE_FAMILY(Task, TaskRecord, ActionID)
