// The thread contexts and the record side of properties.
#include "providers/interfaces/directory/directory_context.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/ascii.h"
#include "providers/interfaces/directory/record_text.h"

namespace zv::directory {

namespace {
// Freed with its property map when the thread ends.
thread_local std::unique_ptr<DirectoryThreadContext> threadContext;
}  // namespace

// The records are plain C structs without initialisers, so they would hold indeterminate bytes if
// they were not cleared here.
DirectoryThreadContext::DirectoryThreadContext() {
  ClearRecord(filter);
  ClearRecord(working);
  ClearRecord(asRead);
}

// Keeps at most 1023 characters and cuts a longer locator silently.
void DirectoryThreadContext::setCurrentLocator(std::string_view locator) {
  currentLocator.assign(locator.substr(0, kLocatorWidth - 1));
}

// A failed allocation leaves the slot empty, so the call returns null and the thread's next call
// tries again.
DirectoryThreadContext* ThreadContext() noexcept {
  if (!threadContext) threadContext.reset(new (std::nothrow) DirectoryThreadContext);
  return threadContext.get();
}

void ClearRecord(DirectoryRecord& record) {
  std::memset(&record, 0, sizeof record);
  record.EntryType = 0;
}

// The sizes are compared first because equalNoCase gets a single length, which must hold for both
// views.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && zv::ascii::equalNoCase(a.data(), b.data(), a.size());
}

void ApplyPropertyToRecord(DirectoryRecord& record, std::string_view name, std::string_view value) {
  if (SameName(name, "POSTOFFICE")) {
    SetField(record.Account, value);
  } else if (SameName(name, "DIRECTORYID")) {
    SetField(record.DirectoryEntryID, value);
  } else if (SameName(name, "DLID")) {
    SetField(record.DirectoryLocatorID, value);
  } else if (SameName(name, "DISPLAYNAME")) {
    SetField(record.DisplayName, value);
  } else if (SameName(name, "EMAIL")) {
    // With the value a@b the field becomes [SMTP:a@b], while [X:y] is stored unchanged. An empty
    // value does not begin with a bracket, so it gives [SMTP:].
    if (value.starts_with("["))
      SetField(record.MailAddress, value);
    else
      SetField(record.MailAddress, "[SMTP:" + std::string(value) + "]");
  } else {
    // Reached only for names that are not built in; the branches above leave EntryType alone.
    record.EntryType = 0;
  }
}

}  // namespace zv::directory
