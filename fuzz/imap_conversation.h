// An IMAP conversation in this process for the fuzz targets: the IMAP tests'
// installation (a postoffice, alice's mailbox and login, the service's
// providers loaded here as the service loads them, its logs off), and one
// client conversation over a socket pair, run by the service's own
// connection code from the greeting to the end of the client's bytes.
#pragma once

#include <string>
#include <string_view>

namespace zv::fuzz {

// alice's login line, as the seeds begin.
extern const char* const kImapLogin;

// Once per process, before the first conversation.
void PrepareImapInstallation();
// alice's folders made afresh: an Inbox with three messages (one of them a
// multipart with an attached message) and a folder "Work" with one, or an
// empty Inbox alone.
void ResetImapMailbox(bool withMessages);
// Sends the client's bytes, ends its sending side and returns what the
// server sent until it closed the connection (at most the first MiB).
std::string RunImapConversation(std::string_view clientBytes);

}  // namespace zv::fuzz
