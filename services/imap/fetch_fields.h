// Which index fields a FETCH item list needs. FETCH and UID FETCH load only
// these from the folder index, and skip reloading the current message when
// the mask of the previous FETCH is the same; SELECT clears the session's
// last mask so that a newly selected folder is always read afresh.
#pragma once

#include <cstdint>
#include <string_view>

namespace zv::imap {

struct FetchFieldMask {
  int32_t Flags;
  int32_t UID;
  int32_t From;
  int32_t FromCopy;
  int32_t To;
  int32_t Subject;
  int32_t Received;
  int32_t Size;
  int32_t Attachments;
  int32_t ID;
  int32_t ModifiedDate;
  int32_t Valid;  // 1 in every mask built from an item list
  int32_t Reserved1;
  int32_t Reserved2;
};

// Every switch 0. Returns 1.
int ClearFetchFieldMask(FetchFieldMask* mask);
// Fills the mask from the words of the item text (split at single spaces).
// A word is tested for the item names it contains, without regard to case,
// so "(FLAGS" counts as FLAGS and BODY[HEADER] needs every field. Returns 1.
int BuildFetchFieldMask(std::string_view itemText, FetchFieldMask* mask);
// 0 when every switch is equal, 1 otherwise.
int CompareFetchFieldMask(const FetchFieldMask* a, const FetchFieldMask* b);

}  // namespace zv::imap
