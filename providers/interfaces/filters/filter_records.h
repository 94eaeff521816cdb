// Records of the filter provider: filters, their criteria, their tasks and
// the entries of the filter-action table. Every record carries the scope
// pair Postoffice/Mailbox (both empty: the system's filters; only Postoffice:
// a postoffice's; both: a mailbox's). In a query an empty text or -1 means
// "any". Byte-exact: the same bytes go to the backend and over the wire.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct FilterRecord {
  char FilterEntryID[128];
  char CriteriaID[128];  // names the filter's criteria table
  char ActionID[128];    // stored with the filter, never interpreted
  int32_t Status;        // non-zero: enabled
  char Description[128];
  char Note[1024];
  char Postoffice[128];
  char Mailbox[128];
  int32_t Order;  // new values of FilterEdit only: above 0 moves the filter there (1-based)
  char Logic[1024];  // Logic, ScoreMode and Score travel with the record but are not stored
  int32_t ScoreMode;
  int32_t Score;
};

struct CriteriaRecord {
  char CriteriaID[128];  // the criteria set (its filter's CriteriaID): names the table
  char RuleID[128];      // the kind of criterion, a decimal number as text
  char Values[2048];
  int32_t Status;
  char CriteriaType[128];
  char Description[128];
  int32_t Frequency;
  char Postoffice[128];
  char Mailbox[128];
};

struct ActionRecord {
  char ActionEntryID[128];
  char Key1[128];
  char Key2[128];
  int32_t Status;
  char Text1[128];
  char Text2[128];
  char Postoffice[128];
  char Mailbox[128];
};

struct TaskRecord {
  char ActionID[128];  // the action list (the tools use the filter's FilterEntryID): names the table
  char TaskID[128];
  char Values[128];
  int32_t Status;
  char TaskType[128];
  char Description[1024];
  char Postoffice[128];
  char Mailbox[128];
};

}  // extern "C"

static_assert(sizeof(FilterRecord) == 2832);
static_assert(offsetof(FilterRecord, Status) == 384);
static_assert(offsetof(FilterRecord, Note) == 516);
static_assert(offsetof(FilterRecord, Postoffice) == 1540);
static_assert(offsetof(FilterRecord, Order) == 1796);
static_assert(offsetof(FilterRecord, Logic) == 1800);
static_assert(offsetof(FilterRecord, Score) == 2828);
static_assert(sizeof(CriteriaRecord) == 2824);
static_assert(offsetof(CriteriaRecord, Values) == 256);
static_assert(offsetof(CriteriaRecord, Status) == 2304);
static_assert(offsetof(CriteriaRecord, Frequency) == 2564);
static_assert(offsetof(CriteriaRecord, Postoffice) == 2568);
static_assert(sizeof(ActionRecord) == 900);
static_assert(offsetof(ActionRecord, Status) == 384);
static_assert(offsetof(ActionRecord, Postoffice) == 644);
static_assert(sizeof(TaskRecord) == 1796);
static_assert(offsetof(TaskRecord, Status) == 384);
static_assert(offsetof(TaskRecord, Description) == 516);
static_assert(offsetof(TaskRecord, Postoffice) == 1540);
