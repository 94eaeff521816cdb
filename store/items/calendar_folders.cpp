// Calendar folders: the index built from the buckets, the appointment
// element, the calendar properties, and saving and deleting appointments.
#include "store/items/calendar_folders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/dates.h"
#include "store/api/mail_layout.h"
#include "store/api/message_lines.h"
#include "store/files/dos_time.h"
#include "store/files/flag_files.h"
#include "store/frame/store_library.h"
#include "store/index/index_document.h"
#include "store/index/index_files.h"
#include "store/index/index_record.h"
#include "store/index/store_index.h"
#include "store/items/item_elements.h"
#include "store/items/item_files.h"
#include "store/items/item_kinds.h"
#include "store/xml/node_text.h"

namespace zv::store {
namespace {

// Turns calendar buckets, whose lines hold an item name with start and finish times, into an index
// document with one ELEMENT per appointment, and carries saves and deletes back to the buckets.
// Building runs from buildCalendarDocument through addBucket to AppointmentToElement, which adds
// what the item file's header says. CalendarIndex_Get loads the saved index or, when the folder
// was marked dirty, rebuilds it first. Appointment_Save and Appointment_Delete go the other way,
// from the element to bucket line and file. The table at the end hands these functions to the
// store's general code.
constexpr size_t kAppointmentLineLimit = 2046;

constexpr PropertyRow kCalendarProperties[] = {
    {"PR_SUBJECT", "SUBJECT", 8, 8},
    {"PR_START_DATE", "STARTIME", 3, 6},
    {"PR_BNP_Start", "STARTIME", 3, 6},
    {"PR_BNP_End", "FINISHTIME", 3, 6},
    {"PR_END_DATE", "FINISHTIME", 3, 6},
    {"PR_LOCATION", "LOCATION", 8, 8},
    {"PR_ATTENDEES", "ATTENDEES", 8, 8},
    {"PR_OPTIONAL_ATTENDEES", "OPTIONALATTENDEES", 8, 8},
    {"PR_RESOURCES", "RESOURCES", 8, 8},
    {"PR_BODY", "BODY", 8, 8, 1},
};

// The headers of its own an appointment's element keeps.
constexpr ItemHeaderField kAppointmentHeaders[] = {
    {"Subject:", "Subject", "SUBJECT", false},
    {"X-StartTime:", "X-StartTime", "STARTIME", true},
    {"X-FinishTime:", "X-FinishTime", "FINISHTIME", true},
};

template <size_t N>
void copyField(char (&field)[N], std::string_view text) {
  snprintf(field, N, "%.*s", static_cast<int>(text.size()), text.data());
}

std::string cut(std::string_view text, size_t limit) { return std::string(text.substr(0, limit)); }

void appendChild(xml::XmlDocument* document, xml::XmlNode* element, const char* name, std::string text) {
  xml::XmlNode* child = document->AppendChild(element, document->CreateElement(name));
  SetNodeText(child, text.data());
}

// The copy gives convert a terminated string, since value may be a slice of a longer line. out
// starts empty, so a conversion that writes nothing yields an empty text.
std::string isoOf(int (*convert)(const char*, std::span<char>), std::string_view value) {
  char out[128] = "";
  convert(std::string(value).c_str(), std::span<char>(out));
  return out;
}

// The item file of a bucket line below the calendar mail root, or "" for a
// name that would leave its folder.
std::string appointmentFilePath(const char* postoffice, const char* mailbox, const char* itemName) {
  // All three names become path parts, so one that is null, not a valid component or holds two
  // dots in a row refuses the whole path; even a name like a..b is turned away.
  for (const char* name : {postoffice, mailbox, itemName})
    if (!name || !zv::names::isValidComponent(name) || strstr(name, "..")) return {};
  const std::string folder = MailLayout::current().calendarFolder(postoffice, mailbox);
  return folder.empty() ? std::string() : zv::path::resolve(zv::path::join(folder, itemName));
}

// One header line of the item file as its element child (or children).
void addHeaderChild(xml::XmlDocument* document, xml::XmlNode* element, std::string_view line, bool& received) {
  struct Text {
    const char* prefix;
    const char* element;
  };
  static constexpr Text texts[] = {
      {"Subject: ", "SUBJECT"},          {"X-ZVLabel: ", "LABEL"},       {"X-Location: ", "LOCATION"},
      {"X-Attendees:: ", "ATTENDEES"},   {"X-Resources: ", "RESOURCES"}, {"X-OptionalAttendees: ", "OPTIONALATTENDEES"},
  };
  // The first matching prefix decides and returns. Each prefix includes its blank, and at most
  // 1023 characters after it are kept: a location of 1500 characters loses its last 477.
  for (const Text& t : texts)
    if (StartsWithNoCase(line, t.prefix)) {
      appendChild(document, element, t.element, cut(line.substr(strlen(t.prefix)), 1023));
      return;
    }
  if (StartsWithNoCase(line, "From: ")) {
    // The limit counts the header name too: a line of 511 characters still gives the 505 after the
    // name, one of 512 gives Unknown.
    std::string from = line.size() > 511 ? std::string("Unknown") : std::string(line.substr(6));
    if (!from.empty() && from.back() == ' ') from.pop_back();
    appendChild(document, element, "FROM", from);
    return;
  }
  if (StartsWithNoCase(line, "X-Read: 1")) {
    appendChild(document, element, "READ", "1");
    return;
  }
  if (StartsWithNoCase(line, "Date: ")) {
    std::string iso = isoOf(RFC822DateToISO, line.substr(6));
    appendChild(document, element, "DATE", iso);
    appendChild(document, element, "CREATED", iso);
    // received is shared by all lines of one header, so the element gets a single RECEIVED child:
    // a Date line seen first supplies it and later Received lines add nothing.
    if (!received) appendChild(document, element, "RECEIVED", iso);
    received = true;
    return;
  }
  if (StartsWithNoCase(line, "Received: ")) {
    if (!received) {
      // At most the first Received line counts, as mail servers put the newest on top. Its time
      // follows the semicolon; with none the child is added empty and still counts as received.
      size_t semicolon = line.find("; ");
      appendChild(document, element, "RECEIVED",
                  semicolon == std::string_view::npos ? std::string() : isoOf(RFC822DateToISO, line.substr(semicolon + 2)));
    }
    received = true;
    return;
  }
  struct Iso {
    const char* prefix;
    const char* element;
  };
  static constexpr Iso isoTimes[] = {{"X-ZVReminderTime: ", "REMINDERTIME"},
                                     {"X-ZVRecurrenceRangeStart: ", "RECURRENCESTART"},
                                     {"X-ZVRecurrenceRangeEnd: ", "RECURRENCEEND"},
                                     {"X-ZVDueBy: ", "DUEBY"}};
  for (const Iso& t : isoTimes)
    if (StartsWithNoCase(line, t.prefix)) {
      appendChild(document, element, t.element, isoOf(HeaderTimeToISO, line.substr(strlen(t.prefix))));
      return;
    }
  static constexpr Iso seconds[] = {{"X-StartTime: ", "STARTIME"}, {"X-FinishTime: ", "FINISHTIME"}};
  for (const Iso& t : seconds)
    if (StartsWithNoCase(line, t.prefix)) {
      // These times are stored as Unix seconds in decimal, unlike the ISO texts above, since
      // readElementTimes reads them back as numbers.
      int64_t value = HeaderTimeToUnixTime(std::string(line.substr(strlen(t.prefix))).c_str());
      appendChild(document, element, t.element, std::to_string(static_cast<long>(value)));
      return;
    }
}

// The values of the item file's start and finish headers; -1 each when absent.
bool readAppointmentTimes(const std::string& path, int64_t& start, int64_t& finish) {
  start = finish = -1;
  MessageLineReader reader;
  if (!reader.Open(path)) return false;
  std::string_view piece;
  while (reader.Next(piece, kAppointmentLineLimit)) {
    if (IsHeaderEnd(piece, reader.PieceStartsLine())) break;
    if (!reader.PieceStartsLine()) continue;
    std::string_view line = WithoutLineEnd(piece);
    if (StartsWithNoCase(line, "X-StartTime: ")) start = HeaderTimeSeconds(line.substr(13));
    if (StartsWithNoCase(line, "X-FinishTime: ")) finish = HeaderTimeSeconds(line.substr(14));
  }
  // Tells whether both times are usable; one that is missing or not positive makes
  // Appointment_Save treat the file as having no bucket line yet.
  return start > 0 && finish > 0;
}

long childNumber(const xml::XmlNode* element, const char* name, bool& present) {
  const xml::XmlNode* child = xml::FirstChildElement(element, name);
  present = child != nullptr;
  return present ? GetNodeInteger(child) : 0;
}

// Start from STARTIME, else START; finish from FINISHTIME, else END; -1
// where the element has neither.
void readElementTimes(const xml::XmlNode* element, int64_t& start, int64_t& finish) {
  bool present = false;
  start = childNumber(element, "STARTIME", present);
  // The fallback goes by presence, not by value: a STARTIME of 0 is kept and START is not
  // consulted. AppointmentToElement writes START from the bucket line and STARTIME from the item
  // file's header.
  if (!present) start = childNumber(element, "START", present);
  if (!present) start = -1;
  finish = childNumber(element, "FINISHTIME", present);
  if (!present) finish = childNumber(element, "END", present);
  if (!present) finish = -1;
}

// A bucket line needs two times the bucket rule can name.
bool bucketable(int64_t start, int64_t finish) {
  // AppointmentRecord holds 32-bit times, so 2147483648 would not survive the cast in
  // appointmentOf; a missing time, -1, is refused as well.
  return start > 0 && finish > 0 && start <= INT32_MAX && finish <= INT32_MAX;
}

AppointmentRecord appointmentOf(const StoreItemRecord* item, const std::string& id, int64_t start, int64_t finish) {
  AppointmentRecord record{};
  copyField(record.Mailbox, item->Mailbox);
  copyField(record.Postoffice, item->Postoffice);
  copyField(record.ItemName, id);
  record.StartTime = static_cast<int32_t>(start);
  record.FinishTime = static_cast<int32_t>(finish);
  // Comes last because the bucket follows from the times set above.
  GetAppointmentBucket(&record);
  return record;
}

// Every line of one bucket, as elements (only those of the window when one
// is given).
void addBucket(xml::XmlDocument* document, const char* postoffice, const char* mailbox, const std::string& bucket,
               const CalendarWindow* window) {
  AppointmentRecord query{};
  copyField(query.Postoffice, postoffice);
  copyField(query.Mailbox, mailbox);
  copyField(query.Bucket, bucket);
  query.StartTime = query.FinishTime = -1;
  for (int found = AppointmentFindFirst(&query); found; found = AppointmentFindNext(&query)) {
    // An appointment must lie wholly inside the window, ends included: for a window of 1000 to
    // 2000, one from 1000 to 2000 is taken and one from 900 to 1100 is not.
    if (!window || (query.StartTime >= window->WindowStart && query.FinishTime <= window->WindowEnd))
      AppointmentToElement(document, nullptr, query);
    // query is both the search pattern and the result, so the fields filled by the last hit are
    // put back to what the first find was given.
    query.ItemName[0] = '\0';
    query.StartTime = query.FinishTime = -1;
  }
}

// The folder that holds a mailbox's buckets, or "" for refused names.
std::string bucketFolder(const char* postoffice, const char* mailbox) {
  AppointmentRecord probe{};
  copyField(probe.Postoffice, postoffice);
  copyField(probe.Mailbox, mailbox);
  copyField(probe.Bucket, "Y");
  std::string relative;
  if (!CalendarBucket_Prepare(&probe, relative)) return {};
  return zv::path::parent(CalendarBucketPath(relative, ".CAL"));
}

// A new index document of the mailbox's appointments, or null.
xml::XmlDocumentRef buildCalendarDocument(const char* postoffice, const char* mailbox, const CalendarWindow* window) {
  xml::XmlDocumentRef document(CreateIndexDocument(""));
  if (!document) {
    printf("CoInitialize not called\n");
    return {};
  }
  if (!CreateEmptyIndex(document.get())) return {};
  if (window) {
    CalendarIndex_AddWindow(document.get(), *window);
    return document;
  }
  std::string folder = bucketFolder(postoffice, mailbox);
  if (folder.empty()) return document;
  for (const zv::path::DirEntry& entry : zv::path::list(folder, "Y*.CAL")) {
    if (entry.isDirectory || entry.name.empty() || entry.name[0] == '_' || entry.name[0] == '.') continue;
    // The bucket's name is the file name up to its first dot: Y24M03.CAL gives Y24M03.
    addBucket(document.get(), postoffice, mailbox, entry.name.substr(0, entry.name.find('.')), nullptr);
  }
  return document;
}

int rebuildCalendarIndexFile(const char* postoffice, const char* mailbox, const std::string& directory) {
  xml::XmlDocumentRef document = buildCalendarDocument(postoffice, mailbox, nullptr);
  if (!document) return 0;
  return SaveIndexFile(document.get(), zv::path::join(directory, kIndexFileName));
}

int scanCalendarFolder(STOREINDEXTYPE* index) {
  if (!StoreIndex_SetPaths(index)) return 0;
  return rebuildCalendarIndexFile(index->Postoffice, index->Mailbox, index->FolderDirectory);
}

StoreDocumentPointer loadCalendarIndex(STOREINDEXTYPE* index) { return CalendarIndex_Get(index, false); }

int getCalendarProperty(STOREINDEXTYPE*, StoreItemRecord* item, const char* name, void** value, int32_t* size) {
  return Calendar_GetProperty(item, name, value, size);
}

int deleteCalendarItem(STOREINDEXTYPE* index, StoreItemRecord* item, const char*) {
  return Appointment_Delete(index, item);
}

}  // namespace

// A non-null result is a reference the caller must release: one added to the record's document, or
// the one handed over by release(). With reuse the record's document is returned as it stands,
// without a look at the dirty flags.
StoreDocumentPointer CalendarIndex_Get(STOREINDEXTYPE* index, bool reuse) {
  if (!index) return nullptr;
  if (reuse && index->FolderIndex) {
    index->FolderIndex->AddRef();
    return index->FolderIndex;
  }
  xml::XmlDocumentRef document(CreateIndexDocument(kIncompatibleXmlMessage));
  if (!document || !StoreIndex_SetPaths(index)) return nullptr;
  std::string file = zv::path::join(index->FolderDirectory, kIndexFileName);
  // A dirty folder means the saved index may be out of date, so the buckets are read again; the
  // empty document made above is then dropped by its holder.
  if (ClearDirtyFlags(index->FolderDirectory, 0)) {
    if (!CalendarIndex_Rebuild(index, nullptr) || !index->FolderIndex) return nullptr;
    TouchFile(file);
    index->FolderIndex->AddRef();
    return index->FolderIndex;
  }
  if (LoadIndexFile(document.get(), file) != 1) return nullptr;
  return document.release();
}

// Replaces the record's document and returns 1 once that is done; a build that fails returns 0 and
// leaves the old document in place.
int CalendarIndex_Rebuild(STOREINDEXTYPE* index, const CalendarWindow* window) {
  if (!index || !StoreIndex_SetPaths(index)) return 0;
  xml::XmlDocumentRef document = buildCalendarDocument(index->Postoffice, index->Mailbox, window);
  if (!document) return 0;
  // Node pointers belong to the old document and would dangle once it is replaced, so they go
  // first.
  ForgetAllNodes(index);
  SetIndexDocument(index->FolderIndex, document.get());
  // A window's index lives in memory only: the folder's file keeps every
  // appointment.
  if (!window) StoreIndex_Save(index);
  return 1;
}

// The window's end picks the buckets, in local time; its start only filters. An end on 5 March
// 2024 gives tm_year 124, so yy is 24 and the names are Y, Y24, Y24M03 and Y24M03D05.
int CalendarIndex_AddWindow(xml::XmlDocument* document, const CalendarWindow& window) {
  if (!document) return 0;
  time_t end = window.WindowEnd;
  struct tm local {};
  localtime_r(&end, &local);
  int yy = local.tm_year + 1900 - 2000;
  char names[4][64];
  snprintf(names[0], sizeof names[0], "Y");
  snprintf(names[1], sizeof names[1], "Y%d", yy);
  snprintf(names[2], sizeof names[2], "Y%02dM%02d", yy, local.tm_mon + 1);
  snprintf(names[3], sizeof names[3], "Y%02dM%02dD%02d", yy, local.tm_mon + 1, local.tm_mday);
  for (const char* bucket : names) addBucket(document, window.Postoffice, window.Mailbox, bucket, &window);
  return 1;
}

// ID, START and END come from the bucket line, the rest from the item file. When the name is
// refused or the file cannot be opened, the appointment still gets its element, with just those
// three and MODIFIEDDATE.
xml::XmlNode* AppointmentToElement(xml::XmlDocument* document, xml::XmlNode* parent,
                                   const AppointmentRecord& appointment) {
  if (!document) return nullptr;
  if (!parent) parent = document->DocumentElement();
  if (!parent) return nullptr;
  xml::XmlNode* element = document->CreateElement("ELEMENT");
  std::string itemName(appointment.ItemName, strnlen(appointment.ItemName, sizeof appointment.ItemName));
  xml::SetAttribute(element, "ID", itemName);
  appendChild(document, element, "START", std::to_string(appointment.StartTime));
  appendChild(document, element, "END", std::to_string(appointment.FinishTime));
  std::string path = appointmentFilePath(appointment.Postoffice, appointment.Mailbox, itemName.c_str());
  appendChild(document, element, "MODIFIEDDATE",
              std::to_string(path.empty() ? 0u : DosDateTimeOfPath(path.c_str())));
  MessageLineReader reader;
  if (!path.empty() && reader.Open(path)) {
    bool received = false;
    std::string_view piece;
    while (reader.Next(piece, kAppointmentLineLimit)) {
      if (IsHeaderEnd(piece, reader.PieceStartsLine())) break;
      // The tail of an over-long line is no header of its own.
      if (reader.PieceStartsLine()) addHeaderChild(document, element, WithoutLineEnd(piece), received);
    }
  }
  return document->AppendChild(parent, element);
}

int RebuildCalendarFolder(const char* postoffice, const char* mailbox) {
  if (!postoffice || !mailbox) return 0;
  std::string directory;
  if (!ResolveFolderDirectory(postoffice, mailbox, "Calendar", directory)) return 0;
  return rebuildCalendarIndexFile(postoffice, mailbox, directory);
}

int Calendar_MapProperty(const char* name, PropertyMapEntry* entry) {
  return LookupItemIdProperty(name, entry) || LookupPropertyRow(kCalendarProperties, name, entry) ? 1 : 0;
}

int Calendar_GetProperty(StoreItemRecord* item, const char* name, void** value, int32_t* size) {
  return GetMappedItemProperty(item, Calendar_MapProperty, name, value, size);
}

int Calendar_SetProperty(STOREINDEXTYPE* index, StoreItemRecord* item, const char* itemId, const char* name,
                         const char* value) {
  return SetMappedItemProperty(index, item, Calendar_MapProperty, itemId, name, value);
}

// The element holds the new times and the item file's header the old ones. With 1000 to 2000 in
// the file and 1500 to 2500 in the element, the old bucket line is removed and a new one added;
// with equal times the buckets are left alone. Returns 1 on every path, bucket failures being
// printed only.
int Appointment_Save(StoreItemRecord* item) {
  std::string path;
  if (!item || !ItemFilePath(item, path)) return 1;
  std::string id;
  xml::GetAttribute(item->Node, "ID", id);
  int64_t newStart, newFinish, oldStart, oldFinish;
  readElementTimes(item->Node, newStart, newFinish);
  bool hadTimes = readAppointmentTimes(path, oldStart, oldFinish);
  if (!hadTimes) {
    AppointmentRecord added = appointmentOf(item, id, newStart, newFinish);
    // Times that do not fit are never offered to AppointmentAdd; the warning covers both cases and
    // the file is still written.
    if (!bucketable(newStart, newFinish) || !AppointmentAdd(&added))
      printf("Warning: Could not create new appointment in provider\n");
  } else if (oldStart != newStart || oldFinish != newFinish) {
    AppointmentRecord old = appointmentOf(item, id, oldStart, oldFinish);
    if (!AppointmentRemove(&old)) printf("Warning: Appointment data does not match appointment provider\n");
    AppointmentRecord moved = appointmentOf(item, id, newStart, newFinish);
    if (!bucketable(newStart, newFinish) || !AppointmentAdd(&moved))
      printf("Warning: Could not create move target appointment in provider\n");
  }
  // Has to come after the comparison, because it writes the element's times into the headers that
  // readAppointmentTimes reads.
  SaveItemHeaderFile(path, item->Node, kAppointmentHeaders);
  return 1;
}

int Appointment_Delete(STOREINDEXTYPE* index, StoreItemRecord* item) {
  if (!item || !item->Node) return 1;
  DeleteItemFile(item);
  // ID and times are read before RemoveItemElement takes the node out of the index; without them
  // the bucket line could not be found.
  std::string id;
  xml::GetAttribute(item->Node, "ID", id);
  int64_t start, finish;
  readElementTimes(item->Node, start, finish);
  if (bucketable(start, finish)) {
    AppointmentRecord line = appointmentOf(item, id, start, finish);
    AppointmentRemove(&line);
  }
  RemoveItemElement(index, item);
  return 1;
}

// The small wrappers above fit the calendar functions to this table's signatures. GetItem is null:
// this kind supplies no operation of its own for it.
constexpr ItemKindOperations kAppointmentItemKind = {
    .ScanFolder = scanCalendarFolder,
    .LoadIndex = loadCalendarIndex,
    .GetItem = nullptr,
    .GetProperty = getCalendarProperty,
    .SetProperty = Calendar_SetProperty,
    .SaveItem = Appointment_Save,
    .DeleteItem = deleteCalendarItem,
    .LookupProperty = Calendar_MapProperty,
};

}  // namespace zv::store
