// The folders the postoffice front keeps in step with its records
// (A = a postoffice's Account, P/M = a mailbox's Postoffice and Mailbox):
//   <mail root>/A/MAILROOT                                  PostofficeAdd
//   <configuration>/POSTOFFICES/A/{ANNOTATIONS,GROUPS,LISTS,RULES,MAILBOXES}
//   <configuration>/POSTOFFICES/A/DEFAULT.MAI               copy of POSTOFFICES/DEFAULT.MAI
//   <mail root>/P/MAILROOT/M[/Inbox/DEFAULT.MAI]            MailboxAdd, the welcome
//                                                           message with a fresh Date:
// PostofficeRemove deletes <mail root>/A and <configuration>/POSTOFFICES/A;
// MailboxRemove deletes <mail root>/P/MAILROOT/M,
// <configuration>/POSTOFFICES/P/MAILBOXES/M and .../MAILBOXES/M.SYS (an
// empty M names the postoffice's whole MAILROOT and MAILBOXES).
//
// <mail root>/P stands for the postoffice directory of store/api/mail_layout.h
// (a custom postoffice root where one is set), except for the deletion of a
// whole postoffice, which only ever removes <mail root>/A.
//
// The two roots are read when the front is loaded. Every name is checked
// with zv::names before a folder is touched, and a refused name leaves the
// disk alone. The work is best effort: the record change stands whatever
// happens here. Both roots are opened as configured (a postoffice's custom
// root too, unless it lies below the mail root) and every folder below them
// a component at a time without following a link (mail_folder_walk.h): a
// link in place of a folder is refused, so nothing is made or written where
// it leads, and a tree is removed through its opened folders, its links
// removed as names. The templates are read and written the same way.
#pragma once

#include <string>

namespace zv::pofront {

struct FolderRoots {
  std::string mailRoot;                // CONNECTORS\SF `Mail Root Directory`
  std::string configurationDirectory;  // root `Configuration Directory`
};

// Reads both now; a missing value falls back to the installation's
// data/POSTOFFICES and config folders, so no path starts at "/".
FolderRoots ReadFolderRoots();
// The roots of this process: read at load, then kept.
void LoadFolderRoots();
const FolderRoots& Roots();

void CreatePostofficeFolders(const FolderRoots& roots, const std::string& account);
void RemovePostofficeFolders(const FolderRoots& roots, const std::string& account);
void CreateMailboxFolders(const FolderRoots& roots, const std::string& postoffice, const std::string& mailbox);
void RemoveMailboxFolders(const FolderRoots& roots, const std::string& postoffice, const std::string& mailbox);

}  // namespace zv::pofront
