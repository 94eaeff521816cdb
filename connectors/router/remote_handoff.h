// Handing remote recipients to whatever takes mail off the machine: the
// machine's transfer agent through its sendmail interface (an argument
// vector, never a shell; the message on standard input), or the smart host
// over SMTP (smarthost_client). Each recipient comes back sent, deferred
// (try again later) or failed (give up and tell the sender).
#pragma once

#include <string>
#include <vector>

namespace zv::router {

enum class Outcome { Sent, Deferred, Failed };

struct RecipientOutcome {
  std::string address;
  Outcome outcome = Outcome::Deferred;
  std::string reason;  // what the other side said, for logs and notices
};

struct SendmailCommand {
  std::string program;                 // absolute path
  std::vector<std::string> arguments;  // put before the envelope
  unsigned timeoutSeconds = 300;
};

// The words of a setting split at blanks and tabs.
std::vector<std::string> SplitWords(const std::string& text);

// program [arguments] -i -f <sender or "<>"> -- <recipients>, the message
// file on standard input. Exit 0: every recipient sent; 65, 67 or 68 (bad
// data, unknown user, unknown host): failed; anything else, a signal, a
// program that cannot start or outlives its time: deferred. The reason
// carries the exit status and the first line the program printed.
std::vector<RecipientOutcome> SendThroughSendmail(const SendmailCommand& command, const std::string& sender,
                                                  const std::vector<std::string>& recipients,
                                                  const std::string& messageFile);

}  // namespace zv::router
