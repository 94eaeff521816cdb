// The calendar front's own operations beside the bucket lines of the store:
// appointment item files read and written in chunks of 8192 bytes, and the
// free/busy day list of a bucket prefix. The read offset is kept per thread,
// so two threads reading items never disturb each other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::calendar {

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

int ItemGetFirstChunk(AppointmentItemRecord* item);
int ItemGetNextChunk(AppointmentItemRecord* item);
// Length = the file's size (0 when missing); resets the read offset. 0.
int ItemGetSize(AppointmentItemRecord* item);
int32_t ItemCurrentOffset();
// Data is text: Length becomes its string length. 1 written, 0 not.
int ItemWriteFirstChunk(AppointmentItemRecord* item);
int ItemWriteNextChunk(AppointmentItemRecord* item);
int ItemDelete(AppointmentItemRecord* item);
// Data = the days ("05,15") of the day buckets whose names start with Prefix.
int GetFreeBusyData(FreeBusyRecord* record);

}  // namespace zv::calendar
