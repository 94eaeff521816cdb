// Where a postoffice's mail lives on disk, for every process that touches it:
//   <postoffice directory>/MAILROOT/<mailbox>[/<folder>]
//   <folder>/_DIRSIZE.TMP and <mailbox>/_DIRSIZE.TMP   cached sizes (quota_size.h)
//   <folder>/_CHANGE.DTY                                the folder changed
// The postoffice directory is <mail root>/<postoffice>, or the postoffice's
// `PostofficeRoot` option (a full path) while `Allow Custom Postoffice
// Paths` under the root key is 1. Each caller brings the mail root it is
// configured with; the services and the postoffice front read theirs from
// their own keys.
//
// Postoffice, mailbox and folder names must pass zv::names; a refused name
// gives an empty path and touches nothing. Paths use "/" and are not
// resolved against the disk (callers resolve them when they open files).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::store {

inline constexpr const char* kSizeCacheFileName = "_DIRSIZE.TMP";
inline constexpr const char* kDirtyFlagFileName = "_CHANGE.DTY";
inline constexpr const char* kFlagFileText = "This file is a flag file that denotes that this folder has been changed";

// The root key's `Allow Custom Postoffice Paths`, read on each call.
int CustomPostofficePathsAllowed();
// The postoffice's `PostofficeRoot` option when it is a full path, else "".
std::string CustomPostofficeRoot(const std::string& postoffice);

// With allowCustom false the custom root is never asked for.
std::string PostofficeDirectoryIn(const std::string& mailRoot, const std::string& postoffice, bool allowCustom);
// The same with the setting read now.
std::string PostofficeDirectoryIn(const std::string& mailRoot, const std::string& postoffice);
// <postoffice directory>/MAILROOT; <postoffice directory>/MAILROOT/<mailbox>.
std::string MailboxesDirectoryIn(const std::string& mailRoot, const std::string& postoffice);
std::string MailboxDirectoryIn(const std::string& mailRoot, const std::string& postoffice,
                               const std::string& mailbox);
// A folder of the mailbox ("Inbox", "Sent Items/2024", ...), checked
// component by component.
std::string MailboxFolderIn(const std::string& mailRoot, const std::string& postoffice, const std::string& mailbox,
                            const std::string& folder);

// -- client folder names ----------------------------------------------------
// The one check for the folder names that clients send: split on "/" and
// "\"; no empty, "." or ".." component, no NUL or control character. An
// empty name gives no components. False refuses the whole name.
bool SplitFolderName(std::string_view name, std::vector<std::string>& components);
// "Public" (any case) as the first component.
bool IsPublicFolderName(const std::vector<std::string>& components);

// <postoffice directory>/PUBROOT.
std::string PublicRootIn(const std::string& mailRoot, const std::string& postoffice);

// Where a client folder name lives. Public names ("Public", "Public/...")
// lie below the public root while public folders are enabled, every other
// name below the mailbox directory; an empty name is the mailbox directory
// itself. Directory names existing components in their case on disk.
struct FolderNameLocation {
  bool isPublic = false;
  std::string root;       // the mailbox directory or the public root
  std::string directory;  // the folder's directory, below or at root
  std::vector<std::string> components;  // the name's components below root
};
// False (and nothing filled) for a refused name, a refused postoffice or
// mailbox, or a path that would lead out of its root, links included.
bool LocateFolderName(const std::string& mailRoot, const std::string& postoffice, const std::string& mailbox,
                      std::string_view name, bool publicEnabled, FolderNameLocation& location);

// Creates the mailbox directory and its Inbox when missing. False for a
// refused name or a directory that could not be made.
bool CreateMailboxFolders(const std::string& mailRoot, const std::string& postoffice, const std::string& mailbox);

// Deletes the size caches of a folder directly below a mailbox directory
// (the Inbox) and of the mailbox itself, so that the next quota check works
// the sizes out again. Missing caches are no error.
void RemoveSizeCaches(const std::string& folderDirectory);
// Writes the folder's _CHANGE.DTY (whole) with the flag text. 1 when written.
int WriteDirtyFlag(const std::string& folderDirectory);

}  // namespace zv::store
