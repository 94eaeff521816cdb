// StoreItemSummary: the caller-owned record that GetStoreItemByMessageID
// fills from a message's index element (and SetStoreItemByMessageID reads).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct StoreItemSummary {
  char Subject[4096];
  char Flags[1024];  // the FLAGSTATUS text
  char From[512];
  char To[24000];
  char Cc[24000];
  int32_t Size;
  char Reserved[128];  // never written by the library
  int32_t Attachments;
  char Received[64];
  char MessageDate[64];
  uint32_t UID;
  uint32_t Sequence;  // the sorted view's SEQ
  uint32_t Position;  // the sorted view's IDX
  int32_t Importance;
};

}  // extern "C"

static_assert(offsetof(StoreItemSummary, Flags) == 4096);
static_assert(offsetof(StoreItemSummary, To) == 5632);
static_assert(offsetof(StoreItemSummary, Size) == 53632);
static_assert(offsetof(StoreItemSummary, Attachments) == 53764);
static_assert(offsetof(StoreItemSummary, Received) == 53768);
static_assert(offsetof(StoreItemSummary, UID) == 53896);
static_assert(offsetof(StoreItemSummary, Importance) == 53908);
static_assert(sizeof(StoreItemSummary) == 53912);
