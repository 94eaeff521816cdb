// IMAP commands: the client's bytes of one conversation, as they come, to
// the service's own line loop, dispatcher and command handlers, on a
// mailbox made afresh for each input (three messages in the Inbox and a
// second folder). The seeds log in first, so most inputs reach the commands
// of a logged-in session; the ones whose login the mutations broke try the
// commands before it.
#include "fuzz/fuzz_target.h"
#include "fuzz/imap_conversation.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zv::fuzz::PrepareImapInstallation();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zv::fuzz::ResetImapMailbox(true);
  zv::fuzz::RunImapConversation(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
