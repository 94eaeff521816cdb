// Where a postoffice's mail lives on disk, for every process that touches it.
// One MailLayout value (a mail root and whether custom postoffice roots
// count) gives every path below the mail root:
//   <postoffice directory>                    <mail root>/<postoffice>, or its custom root
//   <postoffice directory>/MAILROOT/<mailbox>[/<folder>]   mailbox folders
//   <postoffice directory>/PUBROOT[/<rest>]   public folders ("Public", "Public/<rest>")
//   <postoffice directory>/VCFROOT[/<rest>]   contact folders ("$VCFROOT", "$VCFROOT/<rest>")
//   <mailbox directory>/<file>                a mailbox's own files (AUTORESPOND.CFG, ...)
//   <mailbox directory>/Calendar              the calendar folder
// The postoffice directory is <mail root>/<postoffice>, or the postoffice's
// `PostofficeRoot` option (a full path) while `Allow Custom Postoffice
// Paths` under the root key is 1; every rule starts from it, so a
// postoffice's folders, indexes, flags, counters and auto-responder all live
// below one directory whoever asks (IMAP, POP3, delivery, the objects).
//
// Every name and folder path component must pass zv::names; the result must
// lie below its root. A refused name or path gives an empty path and
// touches nothing. Results use "/" and name existing components in their
// case on disk (resolved without regard to case); missing components keep
// the case given, so creating them gives that case.
//
// A folder is public only when its path is "Public" or starts with "Public/"
// or "Public\" (any case), so "Publications" stays a mailbox folder.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"

struct StoreItemRecord;

namespace zv::store {

enum class FolderArea { Mailbox, Public, Contacts };

// How a store folder path ("Inbox", "Public/News", "$VCFROOT") is read.
struct FolderRules {
  bool contacts = false;          // "$VCFROOT..." names contact folders
  bool leadingSeparator = false;  // "/Public..." is public as well
  bool emptyIsInbox = false;      // "" is the INBOX (else the mailbox directory)
};

// A store folder path placed: its area, the area's root and the folder's
// directory (the root itself for an empty rest).
struct FolderPlace {
  FolderArea area = FolderArea::Mailbox;
  std::string root;
  std::string directory;
};

// Where a client folder name lives. Public names ("Public", "Public/...")
// lie below the public root while public folders are enabled, every other
// name below the mailbox directory; an empty name is the mailbox directory
// itself.
struct FolderNameLocation {
  bool isPublic = false;
  std::string root;       // the mailbox directory or the public root
  std::string directory;  // the folder's directory, below or at root
  std::vector<std::string> components;  // the name's components below root
  // What finding the directory saw of it, when it is the root.
  zv::path::Seen seen;
};

class MailLayout {
 public:
  // The store library's own settings: its mail root and custom roots as
  // they were read when the library started.
  static MailLayout current();
  // A caller's mail root; custom roots as the root key allows them now.
  explicit MailLayout(std::string mailRoot);
  MailLayout(std::string mailRoot, bool customRoots);

  const std::string& mailRoot() const { return mailRoot_; }
  bool customRoots() const { return customRoots_; }

  std::string postofficeDirectory(std::string_view postoffice) const;
  // <postoffice directory>/MAILROOT.
  std::string mailboxesDirectory(std::string_view postoffice) const;
  // seen: what resolving the directory saw of it (see zv::path::Seen).
  std::string mailboxDirectory(std::string_view postoffice, std::string_view mailbox,
                               zv::path::Seen* seen = nullptr) const;
  // A folder of the mailbox ("Inbox", "Sent Items/2024", "\Junk E-mail"),
  // checked component by component; leading separators are dropped.
  std::string mailboxFolder(std::string_view postoffice, std::string_view mailbox, std::string_view folder) const;
  // A file of the mailbox directory itself (a plain name).
  std::string mailboxFile(std::string_view postoffice, std::string_view mailbox, std::string_view fileName) const;
  std::string publicRoot(std::string_view postoffice, zv::path::Seen* seen = nullptr) const;
  std::string contactsRoot(std::string_view postoffice) const;
  // <mailbox directory>/Calendar[/<item>].
  std::string calendarFolder(std::string_view postoffice, std::string_view mailbox) const;

  // A store folder path by the rules given; false for a refused path.
  bool placeFolder(std::string_view postoffice, std::string_view mailbox, std::string_view folderPath,
                   const FolderRules& rules, FolderPlace& place) const;
  // A client folder name (false, nothing filled, for a refused name, a
  // refused postoffice or mailbox, or a path that would lead out of its
  // root, links included).
  bool locateFolderName(std::string_view postoffice, std::string_view mailbox, std::string_view name,
                        bool publicEnabled, FolderNameLocation& location) const;

  // Creates the mailbox directory and its Inbox when missing. False for a
  // refused name or a directory that could not be made.
  bool createMailboxFolders(std::string_view postoffice, std::string_view mailbox) const;

 private:
  // The postoffice directory as configured (not resolved); "" when refused.
  std::string postofficeBase(std::string_view postoffice) const;
  std::string below(std::string_view postoffice, std::string_view relative, zv::path::Seen* seen = nullptr) const;

  std::string mailRoot_;
  bool customRoots_ = false;
};

// The root key's `Allow Custom Postoffice Paths`, read on each call.
int CustomPostofficePathsAllowed();
// The postoffice's `PostofficeRoot` option when it is a full path, else "".
std::string CustomPostofficeRoot(const std::string& postoffice);

// -- the store's folder rules over its own settings -------------------------

// Mailbox folders and public folders; an empty folder path gives the
// mailbox directory with a trailing "/". Creates nothing.
int ResolveFolderDirectory(const char* postoffice, const char* mailbox, const char* folderPath,
                           std::string& directory);
// The rule of the index and item records: contact and public folders
// (their directories are created when missing), else mailbox folders, the
// empty path being the INBOX.
int FolderRuleDirectory(const char* postoffice, const char* mailbox, const char* folderPath,
                        std::string& directory);
// The mailbox directory of a postoffice and mailbox ("" when refused).
std::string StoreMailboxDirectory(const char* postoffice, const char* mailbox);

// -- folder path texts -------------------------------------------------------

// The one check for the folder names that clients send: split on "/" and
// "\"; no empty, "." or ".." component, no NUL or control character. An
// empty name gives no components. False refuses the whole name.
bool SplitFolderName(std::string_view name, std::vector<std::string>& components);
// "Public" (any case) as the first component.
bool IsPublicFolderName(const std::vector<std::string>& components);
int IsPublicFolderPath(const char* folderPath);
// The part of a folder directory up to its mailbox directory; 0 when there
// is no "MAILROOT/<mailbox>/" in it.
int MailboxDirectoryOfFolder(const char* folderDirectory, std::string& mailboxDirectory);
// Compares without case, one leading separator of either side ignored; 0 equal.
int SamePath(const char* first, const char* second);
// root joined with the relative path, resolved; "" when it would not lie below root.
std::string BelowRoot(const std::string& root, const std::string& relative);

// -- items of a folder ------------------------------------------------------

// "IPM.Note" (.MAI), "IPM.Contact" (.VCF), else "IPM.Appointment".
const char* ItemClassOfFile(const char* fileName);
int DirectoryExists(const char* path);
// Fills the record's folder directory by the folder rule when it is empty.
int ItemSetPaths(StoreItemRecord* item);
// <folder directory>/<ID> and <folder directory>/_<ID>; 0 without a node.
int ItemFilePath(StoreItemRecord* item, std::string& path);
int ItemTempFilePath(StoreItemRecord* item, std::string& path);
// Copies a path into a record's path field (1024 bytes); false (field empty)
// when it does not fit, as a cut path could name another folder.
bool CopyPathField(std::span<char> field, const std::string& path);

// Deletes the size caches of a folder directly below a mailbox directory
// (the Inbox) and of the mailbox itself, so that the next quota check works
// the sizes out again. Missing caches are no error.
void RemoveSizeCaches(const std::string& folderDirectory);
// A folder's size cache as its readers and the removal above name it: the
// folder as it is spelt on disk and the cache's own spelling, which is the
// one the store writes. A missing cache is then found missing without a
// listing of the folder (a case-insensitive look-up of a missing name reads
// every entry, 10,000 of them in a large Inbox).
std::string SizeCachePath(const std::string& folderDirectory);

}  // namespace zv::store
