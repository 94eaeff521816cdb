// Calendar buckets: short lines beside a mailbox's Calendar folder, one per
// appointment ("<start>\t<finish>\t<item name>", CR LF between lines, none
// after the last), so that a day, a month or a year can be listed without
// opening every item file. An appointment lives in the bucket of the
// smallest period holding both its start and its finish (GetAppointmentBucket).
//
// Writers of one bucket exclude each other through <Bucket>.BLK, created
// exclusively and held with flock for the call, so that a waiter that
// gives up can tell a dead holder's lock (removed) from a live one (kept,
// the waiter fails). Readers take no lock but wait while it exists. New
// contents go to <Bucket>.TMP and are renamed over <Bucket>.CAL; the
// previous contents stay in <Bucket>.BAK. Every change writes _CHANGE.DTY.
//
// Each operation first asks the remote-administration decision for
// "ZVAICP.DLL" and forwards the call to the selected host when it is remote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zv::store {

struct AppointmentRecord {
  char Mailbox[256];
  char Postoffice[256];
  int32_t StartTime;   // seconds since 1970-01-01 00:00 UTC
  int32_t FinishTime;
  char ItemName[64];   // empty in a query matches any line
  char Bucket[64];     // base name of the bucket file, without ".CAL"
};
static_assert(sizeof(AppointmentRecord) == 648);
static_assert(offsetof(AppointmentRecord, StartTime) == 512);
static_assert(offsetof(AppointmentRecord, ItemName) == 520);
static_assert(offsetof(AppointmentRecord, Bucket) == 584);

constexpr const char* kCalendarLibraryFileName = "ZVAICP.DLL";

// All give 1 for success or found, 0 otherwise.
int AppointmentAdd(AppointmentRecord* record);
int AppointmentRemove(AppointmentRecord* record);
int AppointmentEdit(AppointmentRecord* match, AppointmentRecord* newValues);
int AppointmentGet(AppointmentRecord* record);
int AppointmentFindFirst(AppointmentRecord* record);
int AppointmentFindNext(AppointmentRecord* record);

// The same on this computer, without the remote decision: for a caller that
// has made the decision itself (the calendar front, through ZVAISP).
int AppointmentAddHere(AppointmentRecord* record);
int AppointmentRemoveHere(AppointmentRecord* record);
int AppointmentEditHere(AppointmentRecord* match, AppointmentRecord* newValues);
int AppointmentGetHere(AppointmentRecord* record);
int AppointmentFindFirstHere(AppointmentRecord* record);
int AppointmentFindNextHere(AppointmentRecord* record);

// Fills the record's Bucket from its start and finish (UTC). 1.
int GetAppointmentBucket(AppointmentRecord* record);

// The bucket's path without extension, <calendar folder>/<Bucket> with the
// mailbox's calendar folder of the mail layout; creates the Calendar folder
// when missing. False (nothing touched) for an empty postoffice or a name
// that would leave its folder.
bool CalendarBucket_Prepare(const AppointmentRecord* record, std::string& relativeName);
// The full path on disk of a bucket name plus extension.
std::string CalendarBucketPath(const std::string& relativeName, const char* extension);

int WriteCalendarChangeFlag(const std::string& relativeName);
int CalendarBucket_Block(const std::string& relativeName);
int CalendarBucket_Unblock(const std::string& relativeName);
void CalendarBucket_WaitUnblocked(const std::string& relativeName);
int CalendarBucket_IsBlocked(const std::string& relativeName);
// Moves <Bucket>.TMP over <Bucket>.CAL and releases the lock; 0 when the new
// contents could not be put in place (the old bucket then stays).
int CalendarBucket_Commit(const std::string& relativeName);

}  // namespace zv::store
