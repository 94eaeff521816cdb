// LSUB: the subscribed names that match the pattern, read in the reference.
// "*" stands for any run of characters, "%" for any run without "/";
// letters match without regard to case. A missing list lists nothing.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/name_pattern.h"
#include "platform/paths.h"
#include "services/imap/command_arguments.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/imap_settings.h"
#include "services/imap/response_io.h"
#include "services/imap/session_context.h"
#include "services/imap/session_folders.h"
#include "services/imap/subscriptions.h"

namespace zv::imap {

namespace {

// Puts a backslash before each quote or backslash, so a name such as a"b goes out as "a\"b" and
// cannot end the quoted string early.
std::string quoted(const std::string& name) {
  std::string text = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text + "\"";
}

}  // namespace

// Reads the two arguments, joins them into one pattern, then sends an untagged line per match and
// the tagged reply last. Every path returns 1, refusals included.
int LsubCommand(Session& session, Command& command) {
  // The arguments start after the first space; a bare command word has none and is answered BAD.
  const char* space = std::strchr(command.CommandArguments, ' ');
  if (!space) {
    SendTaggedReply(session, "%s BAD LSUB unable to parse mask\r\n", command.Tag);
    return 1;
  }
  char reference[kArgumentSize + 1] = "";
  char pattern[kArgumentSize + 1] = "";
  // An argument opening with "{" is a literal, so it goes through ReadArgument, as does everything
  // when ParameterMode is not 0.
  if (IMAPOptions().ParameterMode == 0 && space[1] != '{') {
    std::string plainReference;
    std::string plainPattern;
    if (!ReadPlainListArguments(space + 1, plainReference, plainPattern)) {
      SendTaggedReply(session, "%s BAD LSUB Incorrect parameters\r\n", command.Tag);
      return 1;
    }
    std::strcpy(reference, plainReference.c_str());
    std::strcpy(pattern, plainPattern.c_str());
  } else {
    const char* rest = ReadArgument(session, space + 1, reference, kArgumentSize, 1);
    // A refused argument ends the command with no further reply from here.
    if (command.ArgumentRefused) return 1;
    // A space must separate the reference from the pattern, unless the reference came as a
    // literal.
    if (!rest || (*rest != ' ' && command.LastArgumentKind != ARGUMENT_KIND_LITERAL)) {
      SendTaggedReply(session, "%s BAD LSUB Incorrect parameters\r\n", command.Tag);
      return 1;
    }
    rest = ReadArgument(session, rest, pattern, kArgumentSize, 1);
    if (command.ArgumentRefused) return 1;
    if (command.LastArgumentKind == ARGUMENT_KIND_LITERAL) DrainLiteralLine(session, rest);
  }

  // Reference "Work" and pattern "%" give "Work/%"; "Work/" gives the same, as no second delimiter
  // is added. With either one empty, the pattern stands alone.
  std::string full = pattern;
  if (reference[0] && pattern[0]) {
    full = reference;
    if (full.back() != '/' && full.back() != '\\') full += '/';
    full += pattern;
  }
  const std::string directory =
      SubscriptionDirectory(IMAPOptions().ConfigurationDirectory, session.login.Postoffice, session.login.Credentials.Mailbox);
  const std::vector<std::string> subscribed = SubscribedFolders(directory);
  // Ignores case, like the matching; comparing sizes first spares most upper-case copies.
  auto isSubscribed = [&subscribed](std::string_view name) {
    for (const std::string& other : subscribed)
      if (other.size() == name.size() && zv::path::upperCase(other) == zv::path::upperCase(std::string(name)))
        return true;
    return false;
  };
  // An empty pattern lists nothing.
  const zv::pattern::NamePattern matcher(full, zv::pattern::kImapSyntax);
  auto matches = [&](std::string_view name) { return !full.empty() && matcher.matches(name); };
  std::vector<std::string> superiors;
  ClientWatch watch(session);
  for (const std::string& name : subscribed) {
    // Once the client has gone, the listing stops without a tagged reply.
    if (watch.gone()) return 1;
    if (matches(name)) {
      const std::string line = "* LSUB () \"/\" " + quoted(name) + "\r\n";
      SendResponse(session, line.c_str(), static_cast<int>(line.size()), 0, 0);
      continue;
    }
    // A "%" that stops above a subscribed name lists the superior it
    // reaches, unselectable here, once.
    for (size_t at = name.find_first_of("/\\"); at != std::string::npos; at = name.find_first_of("/\\", at + 1)) {
      // For "a/b/c" under pattern "a/%", the whole name fails, then "a" fails and "a/b" matches,
      // so "a/b" is listed.
      const std::string superior = name.substr(0, at);
      // A superior that is itself subscribed gets its ordinary line from the outer loop; listing
      // it here would report it twice.
      if (!matches(superior) || isSubscribed(superior)) continue;
      bool listed = false;
      for (const std::string& other : superiors) listed = listed || other == superior;
      if (listed) continue;
      // Kept across all names, so "a/b/c" and "a/b/d" produce one line for "a/b".
      superiors.push_back(superior);
      const std::string line = "* LSUB (\\Noselect) \"/\" " + quoted(superior) + "\r\n";
      SendResponse(session, line.c_str(), static_cast<int>(line.size()), 0, 0);
    }
  }
  SendTaggedReply(session, "%s OK LSUB completed\r\n", command.Tag);
  return 1;
}

}  // namespace zv::imap
