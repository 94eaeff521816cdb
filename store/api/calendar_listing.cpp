// The window listing of the calendar front.
#include "store/api/calendar_listing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/names.h"
#include "store/index/index_document.h"
#include "store/items/calendar_folders.h"
#include "store/xml/xml_transform.h"

namespace zv::store {
namespace {



struct Listing {
  xml::XmlDocumentRef document;
  int position = 0;
};

thread_local Listing tlsListing;

std::string fieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

int32_t childNumber(const xml::XmlNode* element, const char* name) {
  const xml::XmlNode* child = xml::FirstChildElement(element, name);
  return child ? static_cast<int32_t>(strtol(xml::NodeText(child).c_str(), nullptr, 10)) : 0;
}

}  // namespace

int CalendarListFindFirst(const AppointmentListQuery* query, AppointmentListItemRecord* item) {
  if (!query || !item) return 0;
  CalendarListFindClose();
  std::string postoffice = fieldText(query->Postoffice, sizeof query->Postoffice);
  std::string mailbox = fieldText(query->Mailbox, sizeof query->Mailbox);
  if (!zv::names::isValidComponent(postoffice) || !zv::names::isValidComponent(mailbox)) return 0;
  snprintf(item->Postoffice, sizeof item->Postoffice, "%s", postoffice.c_str());
  snprintf(item->Mailbox, sizeof item->Mailbox, "%s", mailbox.c_str());

  xml::XmlDocumentRef built(zv::store::LoadEmptyIndex(nullptr));
  if (!built) return 0;
  zv::store::CalendarWindow window{query->WindowStart, query->WindowEnd, postoffice.c_str(), mailbox.c_str()};
  zv::store::CalendarIndex_AddWindow(built.get(), window);
  std::string stylesheet = fieldText(query->Stylesheet, sizeof query->Stylesheet);
  if (stylesheet.empty())
    tlsListing.document = built;
  else
    tlsListing.document = xml::TransformDocument(*built.get(), stylesheet);
  return CalendarListFindNext(item);
}

int CalendarListFindNext(AppointmentListItemRecord* item) {
  if (!item || !tlsListing.document) return 0;
  xml::XmlNode* node = xml::FirstChildElement(tlsListing.document->DocumentElement());
  for (int i = 0; node && i < tlsListing.position; ++i) node = xml::NextSiblingElement(node);
  if (!node) return 0;
  std::string id;
  xml::GetAttribute(node, "ID", id);
  snprintf(item->ItemName, sizeof item->ItemName, "%s", id.c_str());
  item->StartTime = childNumber(node, "START");
  item->FinishTime = childNumber(node, "END");
  std::string text = xml::NodeXml(node);
  if (text.size() > 2047) text.resize(2047);
  memset(item->Data, 0, sizeof item->Data);
  memcpy(item->Data, text.data(), text.size());
  item->Length = static_cast<int32_t>(text.size());
  ++tlsListing.position;
  return 1;
}

int CalendarListFindClose() {
  tlsListing.document.reset();
  tlsListing.position = 0;
  return 1;
}

}  // namespace zv::store
