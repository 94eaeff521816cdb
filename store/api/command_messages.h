// Command files of the connector queues, read and rewritten through a fixed
// record. A queue item is a message file in the queue's Messages folder and,
// under the same name in the queue folder, its command file: lines of
// "Key=value" ended by CR LF. The record carries the keys that the queue
// details show; CommandMessageSet rewrites those and keeps every other line
// of the file (CommandType, User, ...) as it was.
//
// A key counts only at the start of its line, so a Subject holding
// "Status=" never changes the status. Queue folders must lie below the
// connector root (or the bad mail or quarantine directory), item names are single
// components, and values that hold a line break are refused: they would
// add lines of their own to the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {

struct CommandMessage {
  char QueuePath[1024];  // the folder of the command files
  char Server[256];      // written only
  char DomainName[256];  // read only
  char Recipients[24000];
  char Sender[512];
  int32_t TimeAcquired;
  int32_t NextSendTime;
  char MessageID[64];  // the command file's name; also its MessageID value
  int32_t Retries;
  int32_t Reserved;
  char Priority[32];
  char Status[16];
};

}  // extern "C"

static_assert(sizeof(CommandMessage) == 26176);
static_assert(offsetof(CommandMessage, Server) == 1024);
static_assert(offsetof(CommandMessage, DomainName) == 1280);
static_assert(offsetof(CommandMessage, Recipients) == 1536);
static_assert(offsetof(CommandMessage, Sender) == 25536);
static_assert(offsetof(CommandMessage, TimeAcquired) == 26048);
static_assert(offsetof(CommandMessage, NextSendTime) == 26052);
static_assert(offsetof(CommandMessage, MessageID) == 26056);
static_assert(offsetof(CommandMessage, Retries) == 26120);
static_assert(offsetof(CommandMessage, Priority) == 26128);
static_assert(offsetof(CommandMessage, Status) == 26160);

namespace zv::store {

// The thread's enumeration of <QueuePath>/*.MAI: 1 with the name in MessageID.
int CommandMessageFindFirst(CommandMessage& message);
int CommandMessageFindNext(CommandMessage& message);
// Fills the fields whose keys the file holds (the last line of a key wins);
// the others keep the caller's values. 0 when the file cannot be read.
int CommandMessageGet(CommandMessage& message);
// Rewrites the file whole. 1 written, 0 refused or not written (the file
// then as it was).
int CommandMessageSet(const CommandMessage& message);

// The folders that may hold command files: the connector root
// (`Connector Root Directory`, else the installation's queues folder), the
// bad mail and the quarantine directory. The folder on disk, or "" when refused.
std::string CommandQueueDirectory(const CommandMessage& message);

}  // namespace zv::store
