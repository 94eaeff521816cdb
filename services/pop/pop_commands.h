// The POP3 command handlers, each (session, line without CRLF, its length,
// reply buffer) -> result (pop_dispatcher.h), and the message sender of RETR.
#pragma once

namespace zv::pop {

struct POP3Session;
struct MessageListing;

int POP3_USER(POP3Session* session, const char* line, int length, char* reply);
int POP3_PASS(POP3Session* session, const char* line, int length, char* reply);
int POP3_QUIT(POP3Session* session, const char* line, int length, char* reply);
int POP3_STAT(POP3Session* session, const char* line, int length, char* reply);
int POP3_LIST(POP3Session* session, const char* line, int length, char* reply);
int POP3_RETR(POP3Session* session, const char* line, int length, char* reply);
int POP3_DELE(POP3Session* session, const char* line, int length, char* reply);
int POP3_RSET(POP3Session* session, const char* line, int length, char* reply);
int POP3_UIDL(POP3Session* session, const char* line, int length, char* reply);
int POP3_APOP(POP3Session* session, const char* line, int length, char* reply);
int POP3_NOOP(POP3Session* session, const char* line, int length, char* reply);
int POP3_TOP(POP3Session* session, const char* line, int length, char* reply);
int POP3_CAPA(POP3Session* session, const char* line, int length, char* reply);
int POP3_AUTH(POP3Session* session, const char* line, int length, char* reply);

// Sends a listed message with its status line, dot-stuffed and terminated:
// 1 sent, 0 a send failed on the way, 3 the file cannot be opened.
int SendMessageFile(POP3Session* session, int messageIndex, MessageListing* listing, const char* folder);

}  // namespace zv::pop
