// The postoffice front's own work around the forwarded calls.
#include "providers/interfaces/postoffice/postoffice_operations.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/remote_admin.h"
#include "platform/paths.h"
#include "providers/interfaces/postoffice/postoffice_folders.h"
#include "providers/interfaces/postoffice/redirect_address.h"
#include "providers/interfaces/remote_call.h"
#include "store/api/quota_size.h"

namespace zv::pofront {
namespace {

using zv::front::RemoteArgument;
using zv::front::RouteDecision;

// A mailbox list is read position by position; no backend holds more.
constexpr int32_t kMostListedMailboxes = 1000000;

// Callers do their follow-up work on folders and sizes only when local is set; a call carried out
// on a remote host leaves this machine's files alone.
struct Outcome {
  bool local = false;  // carried out by this process's backend
  int result = 0;
};

// A front call's three roads (local, remote, unreachable), telling the
// caller which one was taken. beforeLocal runs on the local road just
// before the backend.
template <size_t N, class BeforeLocal, class... Args>
Outcome routeCallPreparing(const Front& front, const char* exportName,
                           const std::array<RemoteArgument, N>& remoteArguments, BeforeLocal beforeLocal,
                           Args*... arguments) {
  RouteDecision decision(front.description().ownFileName);
  switch (decision.route()) {
    case REMOTE_ADMIN_LOCAL: {
      decision.release();
      Outcome outcome{true, 0};
      // A missing export still counts as the local road but with result 0, so callers must test
      // both fields. beforeLocal has not run in that case.
      void* backendFunction = front.backendExport(exportName);
      if (backendFunction == nullptr) {
        front.noteFailure(exportName);
        return outcome;
      }
      beforeLocal();
      // The export's type is taken from the arguments passed, and the compiler cannot check it:
      // their pointer types and order must match the backend's function exactly.
      outcome.result = reinterpret_cast<int (*)(Args * ...)>(backendFunction)(arguments...);
      return outcome;
    }
    case REMOTE_ADMIN_REMOTE:
      return {false, zv::front::callRemote(exportName, remoteArguments)};
    default:
      front.noteFailure(exportName, "the selected remote host cannot be reached");
      return {false, 0};
  }
}

template <size_t N, class... Args>
Outcome routeCall(const Front& front, const char* exportName, const std::array<RemoteArgument, N>& remoteArguments,
                  Args*... arguments) {
  return routeCallPreparing(
      front, exportName, remoteArguments, [] {}, arguments...);
}

template <size_t N>
std::string fieldText(const char (&field)[N]) {
  // The length is bounded by the array, so a field filled to its last byte without a terminator is
  // not read past its end.
  return std::string(field, strnlen(field, N));
}

// The names of a postoffice's mailboxes as the backend lists them, or
// nothing when it cannot list them. By position, so that a find the caller
// has running on this thread keeps its place.
std::optional<std::vector<std::string>> listedMailboxes(const Front& front, const std::string& postoffice) {
  auto getByPosition = reinterpret_cast<int (*)(MailboxRecord*, int32_t*)>(front.backendExport("MailboxGetByPosition"));
  if (getByPosition == nullptr) return std::nullopt;
  std::vector<std::string> names;
  for (int32_t position = 1; position <= kMostListedMailboxes; ++position) {
    // A new record for each position, because the call writes its answer into it and the last
    // mailbox's values would otherwise become part of the next question.
    MailboxRecord record{};
    snprintf(record.Postoffice, sizeof record.Postoffice, "%s", postoffice.c_str());
    record.RedirectStatus = record.Status = record.SizeLimit = record.Size = -1;
    // The backend gets a copy of the position, so whatever it writes there cannot disturb the
    // loop.
    int32_t asked = position;
    if (getByPosition(&record, &asked) != 1) break;
    names.push_back(fieldText(record.Mailbox));
  }
  return names;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
  // Names are compared without regard to case, so a mailbox that the backend lists in another
  // spelling still counts as listed and keeps its folders.
  for (const std::string& n : names)
    if (zv::path::equalNoCase(n, name)) return true;
  return false;
}

template <class Get>
int sizedGet(MailboxRecord* record, Get get) {
  // Size is both question and answer: the value asked for must be saved before the call overwrites
  // the record. After a remote call the Size that came back is left as it is.
  int32_t sizeAsked = record->Size;
  Outcome outcome = get();
  if (outcome.local) ApplySizeRule(*record, sizeAsked, outcome.result);
  return outcome.result;
}

}  // namespace

void ApplySizeRule(MailboxRecord& record, int32_t sizeAsked, int backendResult) {
  // A failed call reports 0, and so does a caller that asked with -2 for a mailbox whose SizeLimit
  // is -1. With -2 and a SizeLimit of 5000 the size is still worked out below.
  if (backendResult != 1 || (sizeAsked == -2 && record.SizeLimit == -1)) {
    record.Size = 0;
    return;
  }
  // The store works on this copy, and only its size is taken back; the record's other fields stay
  // as the backend filled them.
  zv::store::MailboxSizing sizing{fieldText(record.Postoffice), fieldText(record.Mailbox), record.Status,
                                  record.SizeLimit, record.Size};
  zv::store::UpdateMailboxSize(Roots().mailRoot, zv::store::ProcessQuotaSettings(), sizing);
  record.Size = sizing.size;
}

int PostofficeAdd(const Front& front, PostofficeRecord* record) {
  if (record == nullptr) return 0;
  Outcome outcome = routeCall(front, "PostofficeAdd", zv::front::recordCallArguments(record), record);
  // Folders follow the record, never the reverse: they are made only after the local backend has
  // accepted the postoffice, and the caller gets the backend's result whatever becomes of them.
  if (outcome.local && outcome.result == 1) CreatePostofficeFolders(Roots(), fieldText(record->Account));
  return outcome.result;
}

int PostofficeRemove(const Front& front, PostofficeRecord* filter) {
  if (filter == nullptr) return 0;
  Outcome outcome = routeCall(front, "PostofficeRemove", zv::front::recordCallArguments(filter), filter);
  if (outcome.local && outcome.result == 1) RemovePostofficeFolders(Roots(), fieldText(filter->Account));
  return outcome.result;
}

int MailboxAdd(const Front& front, MailboxRecord* record) {
  if (record == nullptr) return 0;
  // Wrapped before the arguments are gathered, so that the local backend and a remote host receive
  // the same form. The caller's own record is changed.
  WrapRedirectAddress(record->RedirectAddress);
  Outcome outcome = routeCall(front, "MailboxAdd", zv::front::recordCallArguments(record), record);
  if (outcome.local && outcome.result == 1)
    CreateMailboxFolders(Roots(), fieldText(record->Postoffice), fieldText(record->Mailbox));
  return outcome.result;
}

int MailboxEdit(const Front& front, MailboxRecord* match, MailboxRecord* values) {
  if (match == nullptr || values == nullptr) return 0;
  // Only the new values are wrapped; match goes on as the caller wrote it.
  WrapRedirectAddress(values->RedirectAddress);
  return routeCall(front, "MailboxEdit", zv::front::editCallArguments(match, values), match, values).result;
}

int MailboxRemove(const Front& front, MailboxRecord* filter) {
  if (filter == nullptr) return 0;
  // Both names are copied before the call, so the folder work does not depend on what the backend
  // leaves in the filter.
  std::string postoffice = fieldText(filter->Postoffice);
  std::string mailbox = fieldText(filter->Mailbox);
  // A filter on the redirection address may remove fewer mailboxes than
  // its name names (none, or some of all), so only the folders of those
  // the backend no longer lists go.
  bool byRedirect = filter->RedirectAddress[0] != '\0';
  std::optional<std::vector<std::string>> before;
  Outcome outcome = routeCallPreparing(
      front, "MailboxRemove", zv::front::recordCallArguments(filter),
      [&] {
        // The list has to be taken before the backend removes anything, and only on the local
        // road: on the remote one it would describe the wrong machine.
        if (byRedirect) before = listedMailboxes(front, postoffice);
      },
      filter);
  if (!outcome.local || outcome.result != 1) return outcome.result;
  if (!byRedirect) {
    // An empty mailbox is passed on as it is and stands for all mailboxes of the postoffice.
    RemoveMailboxFolders(Roots(), postoffice, mailbox);
    return outcome.result;
  }
  std::optional<std::vector<std::string>> after = listedMailboxes(front, postoffice);
  // Without both lists nobody can tell which mailboxes went, so all folders stay.
  if (!before || !after) return outcome.result;
  // With anna, bob and carl before, anna and carl after, and no mailbox named in the filter, only
  // bob's folders go.
  for (const std::string& name : *before) {
    // An empty name must never reach RemoveMailboxFolders, which would take it for the whole
    // postoffice and delete every mailbox's folders.
    if (name.empty() || listed(*after, name)) continue;
    // When the filter names a mailbox, another one that vanished between the two lists was not
    // removed by this call, and its folders are left alone.
    if (!mailbox.empty() && !zv::path::equalNoCase(name, mailbox)) continue;
    RemoveMailboxFolders(Roots(), postoffice, name);
  }
  return outcome.result;
}

int MailboxGet(const Front& front, MailboxRecord* record) {
  if (record == nullptr) return 0;
  return sizedGet(record,
                  [&] { return routeCall(front, "MailboxGet", zv::front::recordCallArguments(record), record); });
}

int MailboxFindNext(const Front& front, MailboxRecord* record) {
  if (record == nullptr) return 0;
  return sizedGet(record,
                  [&] { return routeCall(front, "MailboxFindNext", zv::front::recordCallArguments(record), record); });
}

int MailboxGetByPosition(const Front& front, MailboxRecord* record, int32_t* position) {
  if (record == nullptr || position == nullptr) return 0;
  // The position goes to the backend as the caller's own pointer, unlike in listedMailboxes, so
  // anything the backend writes there reaches the caller.
  return sizedGet(record, [&] {
    return routeCall(front, "MailboxGetByPosition", zv::front::getByPositionCallArguments(record, position), record,
                     position);
  });
}

}  // namespace zv::pofront
