// The built ZVAIMFTD.so (and the ZVAIMF front over it), loaded with dlopen as
// their callers load them, with the 24 record exports looked up by name; and
// records filled the way the administration tools fill them.
#pragma once

#include <cstdint>
#include <string>

#include "providers/interfaces/filters/filter_records.h"

namespace filtertest {

struct FilterCalls {
  template <typename Record>
  using RecordCall = int (*)(Record*);
  template <typename Record>
  using EditCall = int (*)(Record*, Record*);

  void* handle = nullptr;
  RecordCall<FilterRecord> FilterAdd, FilterRemove, FilterGet, FilterFindFirst, FilterFindNext;
  EditCall<FilterRecord> FilterEdit;
  RecordCall<CriteriaRecord> CriteriaAdd, CriteriaRemove, CriteriaGet, CriteriaFindFirst, CriteriaFindNext;
  EditCall<CriteriaRecord> CriteriaEdit;
  RecordCall<ActionRecord> ActionAdd, ActionRemove, ActionGet, ActionFindFirst, ActionFindNext;
  EditCall<ActionRecord> ActionEdit;
  RecordCall<TaskRecord> TaskAdd, TaskRemove, TaskGet, TaskFindFirst, TaskFindNext;
  EditCall<TaskRecord> TaskEdit;

  // The backend itself; aborts the test program when it cannot be loaded.
  static const FilterCalls& backend();
  // The front, its area naming the backend (loaded once per process).
  static const FilterCalls& front();
};

// A scope: both empty for the system, a postoffice, or a postoffice and mailbox.
struct Scope {
  const char* postoffice = "";
  const char* mailbox = "";
};

FilterRecord Filter(Scope scope, const char* id, int32_t status = -1, const char* criteria = "",
                    const char* action = "", const char* description = "", const char* note = "");
CriteriaRecord Criteria(Scope scope, const char* criteriaId, int32_t status = -1, const char* rule = "",
                        const char* values = "", const char* type = "", const char* description = "",
                        int32_t frequency = -1);
ActionRecord Action(Scope scope, const char* id, int32_t status = -1, const char* key1 = "", const char* key2 = "",
                    const char* text1 = "", const char* text2 = "");
TaskRecord Task(Scope scope, const char* actionId, int32_t status = -1, const char* taskId = "",
                const char* values = "", const char* type = "", const char* description = "");

// An id as ActionAdd makes them: 32 upper-case hexadecimal digits and ".MAI".
bool IsNewEntryId(const std::string& id);

}  // namespace filtertest
