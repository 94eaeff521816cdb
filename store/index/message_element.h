// The ELEMENT of a message in its folder's index, built from the message
// file: attributes ID (the file name) and UID, one text child per summary
// value. Also the UID rule that hands out UIDs under the folder's LASTUID
// counter, the FLAGSTATUS rule, the refresh of an element whose file
// changed and the removal of the \RECENT flag. The caller holds the
// folder's index lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/paths.h"
#include "store/index/message_summary.h"
#include "store/xml/xml_document.h"

namespace zv::store {

// The FLAGSTATUS text of a summary: "\RECENT" for no flags; else the flags
// with \SEEN added for a read message or \RECENT for an unread one.
std::string FlagStatusOf(const MessageSummary& summary);

// UID rule: uid is the file's UID (0 for none) and becomes the element's;
// lastUid is the folder's counter. keepFromFile applies the rule that keeps
// a valid UID from the file (folder key known and the index not fresh).
// True when the file's X-UID line should be rewritten with the new UID.
bool AssignUid(uint32_t& uid, uint32_t& lastUid, bool keepFromFile);

// Sets ID and UID and appends the children in the order MESSAGEDATE,
// MODIFIEDDATE, IMPORTANCE, FLAGSTATUS, ATTACHMENTS, FROM, TO, CC, SUBJECT,
// RECEIVED, READ, STATE, CLASS, SIZE. 1.
int FillMessageElement(xml::XmlDocument* document, xml::XmlNode* element, const MessageSummary& summary);

// A file's header read ahead of its element being built (by another
// thread, say): what the builders below would read themselves, its texts
// as the summary's fixed fields hold them.
struct HeaderAhead {
  bool read = false;  // the file could be opened
  ParseDetails details;
  std::string to, cc, from, received, messageDate, subject, className, flags;
  int32_t hasAttachments = 0;
  int32_t readLine = 0;
  int32_t importance = 3;
  uint32_t uid = 0;
  uint32_t modified = 0;  // the listing's stamp of the file
  // The file's index element without its attributes, outside the index;
  // taken by the append (or, with insertOrder, the insert) that uses this
  // header.
  mutable xml::FreeElement element;
  bool insertOrder = false;  // its children in the order an insert gives them
};

// Reads the header of a listed file for a folder key (folderFd: the folder
// open, or -1). Threads may read different files at once.
// insertOrder: the element is made for InsertMessageElement. openFd: the
// file already open (closed by the read), or -1.
void ReadHeaderAhead(const std::string& folder, const zv::path::DirEntry& file, uint32_t folderKey,
                     HeaderAhead* out, int folderFd = -1, bool insertOrder = false, int openFd = -1);

// What the scans need back from an append or insert.
struct AddedElement {
  xml::XmlNode* element = nullptr;
  ParseDetails details;
  bool fileChanged = false;  // the new UID was written into the file
};

// Appends the file's element to root. Without fresh, a file already indexed
// is left alone. 1 added or already indexed, 0 when the file cannot be read.
// A UID that the rule changes is written into the file (X-UID), except for
// a fresh index, whose scan strips the private lines right after.
// XML errors are raised as Exception.
int AppendMessageElement(xml::XmlDocument* document, xml::XmlNode* root, const std::string& folder,
                         const zv::path::DirEntry& file, bool fresh, uint32_t folderKey, uint32_t& lastUid,
                         AddedElement* added = nullptr);
// The same for a file the caller knows to have no element.
// With ahead, the file's header as read ahead for the same folder key
// (also for the two below).
int AppendNewMessageElement(xml::XmlDocument* document, xml::XmlNode* root, const std::string& folder,
                            const zv::path::DirEntry& file, bool fresh, uint32_t folderKey, uint32_t& lastUid,
                            AddedElement* added = nullptr, const HeaderAhead* ahead = nullptr);
// Inserts the file's element before reference (children in the order
// MODIFIEDDATE, MESSAGEDATE, IMPORTANCE, FLAGSTATUS, ATTACHMENTS, FROM, TO,
// CC, SUBJECT, RECEIVED, READ, STATE, SIZE, CLASS); a file that cannot be
// read still gets one. The new element, or null after reporting an XML error.
xml::XmlNode* InsertMessageElement(xml::XmlDocument* document, xml::XmlNode* reference, const std::string& folder,
                                   const zv::path::DirEntry& file, uint32_t folderKey, uint32_t& lastUid,
                                   AddedElement* added = nullptr, const HeaderAhead* ahead = nullptr);
// For a file whose stamp changed: new dates, subject, size, READ and
// ATTACHMENTS; UID, FLAGSTATUS, FROM, TO, CC, IMPORTANCE and CLASS stay.
// A file that cannot be read leaves the element as it was. 0.
int RefreshMessageElement(xml::XmlDocument* document, xml::XmlNode* element, const std::string& folder,
                          const zv::path::DirEntry& file, uint32_t folderKey, const HeaderAhead* ahead = nullptr);

// After the file was rewritten: MODIFIEDDATE and SIZE from its new stamp.
void UpdateElementStamp(xml::XmlDocument* document, xml::XmlNode* element, const std::string& path);

// Removes every \RECENT (any case) from FLAGSTATUS, the blanks around it
// kept. 1. The form with a result says whether anything was removed.
int RemoveRecentFlag(xml::XmlNode* element);
// The flag words without \RECENT, one blank between them (what a session
// leaves of the flags of a message it takes \Recent of).
std::string FlagWordsWithoutRecent(std::string_view flags);
bool RemoveRecentFlagChanged(xml::XmlNode* element);

// The text of a child element (empty when missing) and setting it, the
// child appended when missing.
std::string ChildText(const xml::XmlNode* element, const char* name);
xml::XmlNode* SetChildText(xml::XmlDocument* document, xml::XmlNode* element, const char* name,
                           const std::string& text, bool appendWhenMissing);

}  // namespace zv::store
