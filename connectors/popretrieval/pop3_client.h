// The POP3 client of a retrieval thread: one conversation with the remote
// server of one account (greeting, APOP or USER and PASS, STAT, UIDL when
// the messages stay on the server and only new ones are wanted, RETR of
// each message into the inbound queue, DELE unless the messages stay, QUIT).
// A message is deleted on the server only after its queue item is complete
// on disk.
#pragma once

#include <string>

namespace zv::popc {

struct RetrievalContext;

// Runs the conversation for the context's account; every outcome is logged.
void RetrieveAccount(RetrievalContext& context);

// Sends command (nothing when empty) and reads the reply until it holds
// "+OK" or "-ERR" on a complete line. 1 "+OK", 0 "-ERR" or a failed
// connection. A command holding "PASS" becomes "PASS *\r\n" for the logs.
int ExchangeCommand(RetrievalContext& context, std::string& command, std::string& reply);

// The context's command and reply texts for the logs, each cut at its first
// CR and to 2047 characters.
void SetW3CCommandFields(RetrievalContext& context, const std::string& command, const std::string& reply);

// The APOP timestamp of a greeting: "<" up to and including the next ">",
// empty when there is none.
std::string APOPTimestamp(const std::string& greeting);

}  // namespace zv::popc
