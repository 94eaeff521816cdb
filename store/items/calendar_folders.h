// Calendar folders: a mailbox's Calendar folder holds appointment item files
// (a short header block, then the body), and its `_index.xml` is built from
// the calendar buckets, one ELEMENT per bucket line completed from the item
// file's headers. Loading and rebuilding that index (also for one time
// window), the element of one appointment, the calendar property names, and
// what saving and deleting an appointment item do to its file, its bucket
// line and its element.
#pragma once

#include <cstdint>

#include "store/api/calendar_buckets.h"
#include "store/index/store_records.h"
#include "store/items/item_properties.h"
#include "store/xml/xml_document.h"

namespace zv::store {

// A listing window: appointments starting at or after WindowStart and
// finishing at or before WindowEnd (seconds since 1970), searched in the
// buckets "Y", year, month and day of WindowEnd's local date.
struct CalendarWindow {
  int32_t WindowStart = 0;
  int32_t WindowEnd = 0;
  const char* Postoffice = "";
  const char* Mailbox = "";
};

// The folder's index document (one reference for the caller), rebuilt from
// the buckets when a change flag was set or `_index.xml` is missing; null
// when it cannot be had. reuse keeps a document the record already holds.
StoreDocumentPointer CalendarIndex_Get(STOREINDEXTYPE* index, bool reuse);
// Gives the record a new index from the buckets (all of them, or the
// window's) and saves it. 1, 0 when the document cannot be made.
int CalendarIndex_Rebuild(STOREINDEXTYPE* index, const CalendarWindow* window);
// Appends the window's appointments to the root of document. 1.
int CalendarIndex_AddWindow(xml::XmlDocument* document, const CalendarWindow& window);
// The ELEMENT of one bucket line, appended to parent (the root when null).
xml::XmlNode* AppointmentToElement(xml::XmlDocument* document, xml::XmlNode* parent,
                                   const AppointmentRecord& appointment);
// The Calendar folder of a mailbox rebuilt from its buckets; 1 written.
int RebuildCalendarFolder(const char* postoffice, const char* mailbox);

// The calendar property map; 1 known. entry->Location is 1 for the body.
int Calendar_MapProperty(const char* name, PropertyMapEntry* entry);
int Calendar_GetProperty(StoreItemRecord* item, const char* name, void** value, int32_t* size);
int Calendar_SetProperty(STOREINDEXTYPE* index, StoreItemRecord* item, const char* itemId, const char* name,
                         const char* value);
int Appointment_Save(StoreItemRecord* item);
int Appointment_Delete(STOREINDEXTYPE* index, StoreItemRecord* item);

}  // namespace zv::store
