// The calendar front's operations beside the bucket lines: appointment item
// files read and written in chunks of 8192 bytes, and the free/busy day list
// of a bucket prefix. ZVAICP reaches them through ZVAISP's StoreCalendar_*
// exports, so a process holds one copy of the store. The read offset is
// kept per thread, so two threads reading items never disturb each other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::store {

struct AppointmentItemRecord {
  char Mailbox[256];
  char Postoffice[256];
  char ItemName[64];
  char Data[8192];
  int32_t Length;
};
static_assert(sizeof(AppointmentItemRecord) == 8772);
static_assert(offsetof(AppointmentItemRecord, Data) == 576);
static_assert(offsetof(AppointmentItemRecord, Length) == 8768);

struct FreeBusyRecord {
  char Mailbox[256];
  char Postoffice[256];
  char Prefix[64];
  char Unused[4];
  char Data[8192];
  int32_t Length;
};
static_assert(sizeof(FreeBusyRecord) == 8776);
static_assert(offsetof(FreeBusyRecord, Data) == 580);
static_assert(offsetof(FreeBusyRecord, Length) == 8772);

int CalendarItemGetFirstChunk(AppointmentItemRecord* item);
int CalendarItemGetNextChunk(AppointmentItemRecord* item);
// Length = the file's size (0 when missing); resets the read offset. 0.
int CalendarItemGetSize(AppointmentItemRecord* item);
int32_t CalendarItemCurrentOffset();
// Data is text: Length becomes its string length. 1 written, 0 not.
int CalendarItemWriteFirstChunk(AppointmentItemRecord* item);
int CalendarItemWriteNextChunk(AppointmentItemRecord* item);
int CalendarItemDelete(AppointmentItemRecord* item);
// Data = the days ("05,15") of the day buckets whose names start with Prefix.
int CalendarFreeBusyData(FreeBusyRecord* record);

}  // namespace zv::store
