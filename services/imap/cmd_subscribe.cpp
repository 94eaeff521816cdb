// SUBSCRIBE and UNSUBSCRIBE: the mailbox's subscription list. A name the
// folder check refuses is answered NO and the list is not touched.
#include <cstring>
#include <string>

#include "services/imap/command_arguments.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/imap_settings.h"
#include "services/imap/session_context.h"
#include "services/imap/session_folders.h"
#include "services/imap/subscriptions.h"
#include "store/api/mail_layout.h"

namespace zv::imap {

namespace {

// The folder name argument; false when it was refused and already answered.
bool readFolderName(Session& session, const char* space, std::string& name) {
  // With ParameterMode 0 all that follows the space goes to the plain-name reader, unless a brace
  // announces a literal, which only ReadArgument can fetch from the client. space points at a
  // blank, so space[1] is at worst the terminator.
  if (IMAPOptions().ParameterMode == 0 && space[1] != '{') {
    if (ReadPlainFolderName(space + 1, name)) return true;
    SendTaggedReply(session, "%s BAD %s unable to parse folder name\r\n", session.command.Tag, session.command.CommandName);
    return false;
  }
  char folder[kArgumentSize + 1] = "";
  const char* rest = ReadArgument(session, space + 1, folder, kArgumentSize, 1);
  // The refusal has already sent its tagged BAD; another reply here would answer the same command
  // twice.
  if (session.command.ArgumentRefused) return false;
  // The end of the command line still follows the literal's bytes and has to be taken now, or it
  // would be read as the next command.
  if (session.command.LastArgumentKind == ARGUMENT_KIND_LITERAL) DrainLiteralLine(session, rest);
  name = folder;
  return true;
}

// Only the verdict of the split counts; the components are thrown away. Both commands apply this
// check before the list is touched.
bool acceptableName(const std::string& name) {
  std::vector<std::string> components;
  return !name.empty() && zv::store::SplitFolderName(name, components);
}

// The directory comes from the settings and the login alone; nothing the client names in the
// command enters it.
std::string directoryOf(const Session& session) {
  return SubscriptionDirectory(IMAPOptions().ConfigurationDirectory, session.login.Postoffice,
                               session.login.Credentials.Mailbox);
}

}  // namespace

int SubscribeCommand(Session& session, Command& command) {
  // The name begins after the first blank; a command word without one has no argument and is
  // answered BAD.
  const char* space = std::strchr(command.CommandArguments, ' ');
  if (!space) {
    SendTaggedReply(session, "%s BAD SUBSCRIBE unable to parse folder name\r\n", command.Tag);
    return 1;
  }
  std::string name;
  if (!readFolderName(session, space, name)) return 1;
  if (!acceptableName(name)) {
    SendTaggedReply(session, "%s NO SUBSCRIBE folder name refused\r\n", command.Tag);
    return 1;
  }
  // Only Failed is answered NO, and any other result counts as completed, whereas UNSUBSCRIBE
  // accepts nothing but Changed.
  if (SubscriptionAdd(directoryOf(session), name) == SubscriptionResult::Failed) {
    SendTaggedReply(session, "%s NO SUBSCRIBE could not be saved\r\n", command.Tag);
    return 1;
  }
  SendTaggedReply(session, "%s OK SUBSCRIBE completed\r\n", command.Tag);
  return 1;
}

int UnsubscribeCommand(Session& session, Command& command) {
  const char* space = std::strchr(command.CommandArguments, ' ');
  if (!space) {
    SendTaggedReply(session, "%s BAD UNSUBSCRIBE unable to parse folder name\r\n", command.Tag);
    return 1;
  }
  std::string name;
  if (!readFolderName(session, space, name)) return 1;
  // Drops one trailing separator, so "Work/" removes "Work". This comes before the empty check
  // because "/" alone becomes empty here and must get the BAD below.
  if (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  if (name.empty()) {
    SendTaggedReply(session, "%s BAD UNSUBSCRIBE unable to deregister Folder\r\n", command.Tag);
    return 1;
  }
  if (!acceptableName(name)) {
    SendTaggedReply(session, "%s NO UNSUBSCRIBE folder name refused\r\n", command.Tag);
    return 1;
  }
  if (SubscriptionRemove(directoryOf(session), name) != SubscriptionResult::Changed) {
    // A name that is not subscribed, or a list that cannot be saved: the
    // command failed, it was not malformed.
    SendTaggedReply(session, "%s NO UNSUBSCRIBE unable to deregister Folder\r\n", command.Tag);
    return 1;
  }
  SendTaggedReply(session, "%s OK UNSUBSCRIBE completed\r\n", command.Tag);
  return 1;
}

}  // namespace zv::imap
