// Mail folders made and removed without following a link: the walk starts
// at the mail root (or at a postoffice's own root, for a folder that does
// not lie below the mail root), opened as configured, and opens every
// folder below it a component at a time (platform/no_follow.h), so a link
// the service user put in place of a postoffice's, a mailbox's or its
// Inbox's folder is refused with a text that names it. The front and the
// console's import make a mailbox's folders through MakeMailboxFolders.
#pragma once

#include <string>
#include <string_view>

#include "platform/no_follow.h"

namespace zv::pofront {

// A root (the mail root, the configuration directory) as the walks compare
// folders with it: resolved, without a trailing "/".
std::string ResolvedRoot(const std::string& mailRoot);
// The folder the walk to folder starts from: the (resolved) mail root when
// the folder lies below it, else the part before the folder's MAILROOT,
// PUBROOT or VCFROOT (a custom postoffice root).
std::string MailWalkRoot(const std::string& resolvedMailRoot, const std::string& folder);

// A postoffice's welcome message template (DEFAULT.MAI in its folder of the
// configuration directory), read through folders opened below that
// directory: a link in the way, or in the template's place, is not read.
// False when there is none to read.
bool ReadWelcomeTemplate(const std::string& configurationDirectory, const std::string& postoffice,
                         std::string& welcome);

// A mailbox's folder and its Inbox (inbox: <mailbox folder>/Inbox as the
// store spells it) made below the opened walk root, owner-only; into an
// Inbox made now the welcome message (when given) goes as DEFAULT.MAI, a new
// file, with a fresh Date:. "" when the folders are there, else what
// refused them.
// What one MakeMailboxFolders made itself.
struct MadeMailboxFolders {
  bool mailbox = false;  // the mailbox's folder
  bool inbox = false;
  bool welcome = false;  // DEFAULT.MAI in that Inbox
};
std::string MakeMailboxFolders(const zv::nofollow::Folder& root, const std::string& walkRoot,
                               const std::string& inbox, const std::string* welcome, std::string_view date,
                               MadeMailboxFolders* made = nullptr);
// Takes back what that call made, as long as nothing else came into it: the
// welcome message of an Inbox holding nothing else, then each folder made
// that is empty. A folder that was there before is never touched.
void RemoveMadeMailboxFolders(const zv::nofollow::Folder& root, const std::string& walkRoot,
                              const std::string& inbox, const MadeMailboxFolders& made);

}  // namespace zv::pofront
