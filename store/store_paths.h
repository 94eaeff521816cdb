// How a postoffice, a mailbox and a client's folder path become a directory:
//   <postoffice directory>/MAILROOT/<mailbox>/<folder path>  mailbox folders
//   <postoffice directory>/PUBROOT[/<rest>]                  "Public", "Public/<rest>"
//   <postoffice directory>/VCFROOT[/<rest>]                  "$VCFROOT", "$VCFROOT/<rest>"
// The postoffice directory is <mail root>/<postoffice>, or the postoffice's
// `PostofficeRoot` option when custom postoffice paths are allowed; every
// rule starts from it, so a postoffice's indexes, flags and counters all
// live below one directory.
//
// A folder is public only when its path is "Public" or starts with
// "Public/" or "Public\" (any case), so "Publications" stays a mailbox
// folder. Names and every folder path component must pass zv::names and the
// result must lie below its root; otherwise the operation gives 0 and an
// empty path. Results use "/" and name existing components in their case
// on disk.
#pragma once

#include <span>
#include <string>

#include "store/store_records.h"

namespace zv::store {

int PostofficeDirectory(const char* postoffice, std::string& directory);
// Mailbox folders and public folders; an empty folder path gives the
// mailbox directory with a trailing "/". Creates nothing.
int ResolveFolderDirectory(const char* postoffice, const char* mailbox, const char* folderPath,
                           std::string& directory);
// The rule of the index and item records: contact and public folders
// (their directories are created when missing), else mailbox folders, the
// empty path being the INBOX.
int FolderRuleDirectory(const char* postoffice, const char* mailbox, const char* folderPath,
                        std::string& directory);

int IsPublicFolderPath(const char* folderPath);
// "IPM.Note" (.MAI), "IPM.Contact" (.VCF), else "IPM.Appointment".
const char* ItemClassOfFile(const char* fileName);
int DirectoryExists(const char* path);
// The part of a folder directory up to its mailbox directory; 0 when there
// is no "MAILROOT/<mailbox>/" in it.
int MailboxDirectoryOfFolder(const char* folderDirectory, std::string& mailboxDirectory);
// Compares without case, one leading separator of either side ignored; 0 equal.
int SamePath(const char* first, const char* second);

// Fills the record's folder directory by the folder rule when it is empty.
int ItemSetPaths(StoreItemRecord* item);
// <folder directory>/<ID> and <folder directory>/_<ID>; 0 without a node.
int ItemFilePath(StoreItemRecord* item, std::string& path);
int ItemTempFilePath(StoreItemRecord* item, std::string& path);

// Copies a path into a record's path field (1024 bytes); false (field empty)
// when it does not fit, as a cut path could name another folder.
bool CopyPathField(std::span<char> field, const std::string& path);

// -- shared by the path rules of the store ---------------------------------

enum class FolderArea { Mailbox, Public, Contacts };

struct FolderLocation {
  FolderArea area = FolderArea::Mailbox;
  std::string rest;  // the path below the area's root ("" for the root)
};

// Sorts a folder path into its area. With allowContacts the "$VCFROOT"
// paths are contact folders; public folders only while they are enabled.
// With allowLeadingSeparator one "/" or "\" before "Public" is accepted.
// False when a component would leave the folder.
bool ClassifyFolderPath(const char* folderPath, bool allowContacts, bool publicEnabled, bool allowLeadingSeparator,
                        FolderLocation& location);
// root joined with the relative path, resolved; "" when it would not lie below root.
std::string BelowRoot(const std::string& root, const std::string& relative);
// <postoffice directory>/MAILROOT/<mailbox> ("" for a refused name).
std::string MailboxRootOf(const std::string& postofficeDirectory, const char* mailbox);

}  // namespace zv::store
