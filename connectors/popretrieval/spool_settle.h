// The end of a conversation's spooling: the files of every item it finished
// and their folders are synced to disk, and only then are the unique ids of
// the kept messages recorded in the download history (a recorded id whose
// item was lost would never be fetched again). The POP3 client calls it
// before QUIT, since the server deletes the messages marked with DELE only
// at QUIT.
#pragma once

namespace zv::popc {

struct RetrievalContext;

// False when the items could not be synced (nothing is recorded then).
bool SettleSpooledItems(RetrievalContext& context);

}  // namespace zv::popc
