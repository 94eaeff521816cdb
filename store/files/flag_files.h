// Flag files by which processes tell each other that a folder changed:
// `_CHANGE.DTY` (any `_*.DTY`: the index must be rebuilt; a missing
// `_INDEX.XML` counts the same), `_NOTIFY.NFY` (any `_*.NFY`: the IMAP
// service should tell its clients) and the `_activity.tab` test.
#pragma once

#include <string>

namespace zv::store {

inline constexpr const char* kDirtyFlagFileName = "_CHANGE.DTY";
inline constexpr const char* kNotifyFlagFileName = "_NOTIFY.NFY";
inline constexpr const char* kFlagFileText = "This file is a flag file that denotes that this folder has been changed";

// Writes the folder's _CHANGE.DTY (whole) with the flag text. 1 when written.
int WriteDirtyFlag(const std::string& folderDirectory);

// Deletes every `_*.DTY` of the directory: 1 when one was deleted or the
// index file is missing, else 0. endsWithSeparator says how the directory
// was written (it ends in "/" or "\"); both forms name the same files.
int ClearDirtyFlags(const std::string& directory, int endsWithSeparator);
int ClearFolderDirtyFlags(const char* postoffice, const char* mailbox, const char* folderPath);
// Writes `_NOTIFY.NFY` in the folder (public folders below PUBROOT) and
// says so on standard output. 1.
int FlagFolderForNotify(const char* postoffice, const char* mailbox, const char* folderPath);
// Deletes the folder's notify flags, each after a pause of a second (a
// writer that flags again in that time is taken with it). 1 when one was found.
int TakeNotifyFlags(const char* postoffice, const char* mailbox, const char* folderPath);
int HasActivityFile(const std::string& directory);

// The pause of TakeNotifyFlags, 1000 ms unless a test shortens it.
void SetNotifyFlagPause(int milliseconds);

}  // namespace zv::store
