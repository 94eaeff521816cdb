// The calendar front's listing (through ZVAISP's StoreCalendar_* exports):
// the appointments of one time window of a mailbox as index elements, built
// in memory from the buckets (never written to disk) and optionally passed
// through a caller's stylesheet. Each thread keeps its own listing and
// position.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::store {

struct AppointmentListQuery {
  char Unused[1024];
  int32_t WindowStart;  // seconds since 1970
  int32_t WindowEnd;
  char Postoffice[128];
  char Mailbox[128];
  char Stylesheet[4100];  // XSL text; empty lists the window unchanged
};
static_assert(sizeof(AppointmentListQuery) == 5388);
static_assert(offsetof(AppointmentListQuery, WindowStart) == 1024);
static_assert(offsetof(AppointmentListQuery, Postoffice) == 1032);
static_assert(offsetof(AppointmentListQuery, Stylesheet) == 1288);

struct AppointmentListItemRecord {
  char Mailbox[256];
  char Postoffice[256];
  int32_t StartTime;
  int32_t FinishTime;
  char ItemName[64];
  char Data[8192];  // the element's XML text, at most 2047 characters
  int32_t Length;
};
static_assert(sizeof(AppointmentListItemRecord) == 8780);
static_assert(offsetof(AppointmentListItemRecord, StartTime) == 512);
static_assert(offsetof(AppointmentListItemRecord, ItemName) == 520);
static_assert(offsetof(AppointmentListItemRecord, Data) == 584);
static_assert(offsetof(AppointmentListItemRecord, Length) == 8776);

// 1 and the first / next appointment of the listing, or 0 (the item then
// stays as it was). A stylesheet that does not load gives an empty listing.
int CalendarListFindFirst(const AppointmentListQuery* query, AppointmentListItemRecord* item);
int CalendarListFindNext(AppointmentListItemRecord* item);
// Ends the thread's listing. 1.
int CalendarListFindClose();

}  // namespace zv::store
