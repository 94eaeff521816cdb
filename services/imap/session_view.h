// What the client of a session knows of its selected folder: the messages
// in sequence order with their UIDs and flags, as last reported. Every
// command that reports a folder's state brings the client up to date from
// this view (EXPUNGE for messages gone, EXISTS for new ones, FETCH for
// changed flags), so sequence numbers only move with the lines that explain
// them and a message whose file is gone is never left in the view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct STOREINDEXTYPE;
struct SessionContext;

struct ViewedMessage {
  std::string id;  // the item file
  uint32_t uid = 0;
  std::string flags;  // as FETCH FLAGS shows them
};

struct SessionFolderView {
  std::vector<ViewedMessage> messages;
};

// The flags of an index element as FETCH FLAGS shows them.
std::string ElementFlags(const void* element);

// The view of an opened index (its sorted order).
SessionFolderView ReadFolderView(const STOREINDEXTYPE* index);

// The untagged lines that take a client from known to now, in this order:
// EXPUNGE for each message gone (numbered as the client counts when the
// line arrives), EXISTS (followed by afterExists) when the count is not
// what the client has after them, or always with alwaysExists, and FETCH
// (FLAGS ... UID ...) for each message still there whose flags changed.
// Empty when nothing changed.
std::string ViewChanges(const SessionFolderView& known, const SessionFolderView& now, bool alwaysExists,
                        const std::string& afterExists = "");

// The session's view: set, replaced and dropped with the selected folder.
SessionFolderView* SessionView(SessionContext* session);
void SetSessionView(SessionContext* session, SessionFolderView view);
void DropSessionView(SessionContext* session);
