// Loading ZVAIMFTD.so and ZVAIMF.so for the tests.
#include "providers/tab/filters/tests/filter_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "common/registry_access.h"
#include "platform/registry.h"

namespace filtertest {

namespace {

// Function is deduced from the member being filled, so the cast always gives that member's type.
// Nothing compares it with the real signature of the export, so a changed export needs the
// declaration in FilterCalls changed by hand.
template <typename Function>
void bind(void* handle, Function& function, const char* name) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "no export %s\n", name);
    std::abort();
  }
  function = reinterpret_cast<Function>(symbol);
}

// Text longer than the field is cut to N - 1 characters and still terminated. Passing it through
// "%s" keeps a percent sign in the text from being read as a format.
template <size_t N>
void put(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

// RTLD_NOW makes an unresolved symbol fail here rather than at the first call. RTLD_LOCAL keeps
// the exports of the front and the backend, which have the same names, from being used to resolve
// each other's symbols. The handle stays open because the function pointers are valid only while
// the library is loaded.
FilterCalls load(const char* path) {
  FilterCalls calls;
  calls.handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (calls.handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, ::dlerror());
    std::abort();
  }
// For Filter, the Add line looks up "FilterAdd" and stores it in calls.FilterAdd. A new family
// needs its members in FilterCalls and one more line below.
#define ZV_BIND_FAMILY(Entity)                                                                        \
  bind(calls.handle, calls.Entity##Add, #Entity "Add");                                               \
  bind(calls.handle, calls.Entity##Remove, #Entity "Remove");                                         \
  bind(calls.handle, calls.Entity##Edit, #Entity "Edit");                                             \
  bind(calls.handle, calls.Entity##Get, #Entity "Get");                                               \
  bind(calls.handle, calls.Entity##FindFirst, #Entity "FindFirst");                                   \
  bind(calls.handle, calls.Entity##FindNext, #Entity "FindNext");
  ZV_BIND_FAMILY(Filter)
  ZV_BIND_FAMILY(Criteria)
  ZV_BIND_FAMILY(Action)
  ZV_BIND_FAMILY(Task)
#undef ZV_BIND_FAMILY
  return calls;
}

// Both fields share one N, so a record whose Postoffice and Mailbox differ in size does not
// compile.
template <size_t N>
void putScope(char (&postoffice)[N], char (&mailbox)[N], Scope scope) {
  put(postoffice, scope.postoffice);
  put(mailbox, scope.mailbox);
}

}  // namespace

// The static is initialised on the first call only, so all fixtures share one loaded library.
const FilterCalls& FilterCalls::backend() {
  static FilterCalls calls = load(ZV_APP_DIR "/ZVAIMFTD.so");
  return calls;
}

const FilterCalls& FilterCalls::front() {
  static FilterCalls calls = [] {
    using zv::reg::Hive;
    // The settings are written before the load, so they are in place whenever the front reads
    // them. "Current Provider" holds the name of the key below the area, so the two strings must
    // stay equal. The provider is registered with the ending .DLL, although the file built here
    // ends in .so.
    const std::string area = ZV_ROOT_KEY "\\Providers\\Filter";
    zv::reg::setString(Hive::LocalMachine, ZV_ROOT_KEY, "Application Directory", ZV_APP_DIR);
    zv::reg::setString(Hive::LocalMachine, area, "Current Provider", "Tab Delimited");
    zv::reg::setString(Hive::LocalMachine, area + "\\Tab Delimited", "Provider DLL", "ZVAIMFTD.DLL");
    return load(ZV_APP_DIR "/ZVAIMF.so");
  }();
  return calls;
}

FilterRecord Filter(Scope scope, const char* id, int32_t status, const char* criteria, const char* action,
                    const char* description, const char* note) {
  FilterRecord record{};
  put(record.FilterEntryID, id);
  put(record.CriteriaID, criteria);
  put(record.ActionID, action);
  record.Status = status;
  put(record.Description, description);
  put(record.Note, note);
  putScope(record.Postoffice, record.Mailbox, scope);
  // Order 0 asks FilterEdit for no move; a test that wants one sets Order afterwards. Order,
  // ScoreMode and Score are not columns of the list.
  record.Order = 0;
  record.ScoreMode = -1;
  record.Score = -1;
  return record;
}

// With the default arguments every column is -1 or empty and matches anything, so a scope and a
// set id alone make a query for the first criterion.
CriteriaRecord Criteria(Scope scope, const char* criteriaId, int32_t status, const char* rule, const char* values,
                        const char* type, const char* description, int32_t frequency) {
  CriteriaRecord record{};
  put(record.CriteriaID, criteriaId);
  put(record.RuleID, rule);
  put(record.Values, values);
  record.Status = status;
  put(record.CriteriaType, type);
  put(record.Description, description);
  record.Frequency = frequency;
  putScope(record.Postoffice, record.Mailbox, scope);
  return record;
}

// For an add the id matters only to the duplicate test, as a stored entry gets a new one.
ActionRecord Action(Scope scope, const char* id, int32_t status, const char* key1, const char* key2,
                    const char* text1, const char* text2) {
  ActionRecord record{};
  put(record.ActionEntryID, id);
  put(record.Key1, key1);
  put(record.Key2, key2);
  record.Status = status;
  put(record.Text1, text1);
  put(record.Text2, text2);
  putScope(record.Postoffice, record.Mailbox, scope);
  return record;
}

// The action id picks the table, while the remaining arguments are its columns.
TaskRecord Task(Scope scope, const char* actionId, int32_t status, const char* taskId, const char* values,
                const char* type, const char* description) {
  TaskRecord record{};
  put(record.ActionID, actionId);
  put(record.TaskID, taskId);
  put(record.Values, values);
  record.Status = status;
  put(record.TaskType, type);
  put(record.Description, description);
  putScope(record.Postoffice, record.Mailbox, scope);
  return record;
}

bool IsNewEntryId(const std::string& id) {
  // The length, 32 digits plus 4 for ".MAI", is tested first. That keeps substr from throwing on a
  // short id and the loop inside the string.
  if (id.size() != 36 || id.substr(32) != ".MAI") return false;
  for (size_t i = 0; i < 32; ++i)
    if (!((id[i] >= '0' && id[i] <= '9') || (id[i] >= 'A' && id[i] <= 'F'))) return false;
  return true;
}

}  // namespace filtertest
