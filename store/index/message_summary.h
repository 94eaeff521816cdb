// MessageSummary: what the index keeps of one message file, read from its
// header block. ParseMessageHeader fills it: sender, recipients, subject,
// dates, importance, class, the IMAP flags and UID that travel in the
// private header lines X-Read, X-ZVTempFlags and X-UID, and whether the
// message carries attachments.
#pragma once

#include <cstdint>
#include <string>

namespace zv::store {

struct MessageSummary {
  char To[24000];
  char Cc[24000];
  char From[512];
  char ItemId[260];  // the file name; becomes the element's ID
  int32_t HasAttachments;
  char Received[64];     // arrival time, ISO form
  char MessageDate[64];  // Date:, ISO form
  char Subject[1024];
  int32_t Read;  // 1 when the file carries X-Read: 1
  uint32_t Size;
  char Class[128];
  char Flags[256];     // IMAP flag list
  uint32_t FolderKey;  // UID validity value of the folder being indexed
  int32_t Importance;  // X-Priority, 3 by default
  uint32_t Uid;
  uint32_t Modified;  // last write, MS-DOS date (high word) and time (low word)
};

// Every text empty, every number 0, Importance 3.
void ClearMessageSummary(MessageSummary* summary);

// What a parse saw besides the summary's fields.
struct ParseDetails {
  bool uidHeader = false;        // an X-UID line
  bool tempFlagsHeader = false;  // an X-ZVTempFlags line
  bool headerCut = false;        // stopped at the line limit before the header's end
};

// Reads the header of the message file into summary (fields the file does
// not name keep their values; Flags is emptied first with clearFlags).
// 1 read, 0 when the file cannot be opened.
int ParseMessageHeader(const std::string& path, MessageSummary* summary, int clearFlags,
                       ParseDetails* details = nullptr);
// The same for a file whose last write a listing gave (MS-DOS form): the
// file is not looked at for it again.
// dirFd: the file's folder, open, with name the file's name there (or -1).
// openFd: the file already open (closed by the parse), or -1.
int ParseMessageHeaderStamped(const std::string& path, uint32_t modified, MessageSummary* summary, int clearFlags,
                              ParseDetails* details = nullptr, int dirFd = -1, const std::string& name = {},
                              int openFd = -1);

// "X-UID: <key>.<uid>" as written for a folder key (the UID alone for key 0).
std::string UidHeaderLine(uint32_t folderKey, uint32_t uid);

}  // namespace zv::store
