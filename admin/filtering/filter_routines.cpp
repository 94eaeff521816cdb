// The filtering extension's shared routines.
#include "admin/filtering/filter_routines.h"

#include <cstdio>

#include "admin/console/bound_object.h"
#include "admin/console/mod_registry.h"
#include "admin/console/setting_view.h"
#include "common/registry_access.h"
#include "common/settings/tables/content_filters.h"
#include "common/settings/tables/mtafilter.h"
#include "common/settings/tables/root.h"
#include "platform/guid.h"
#include "platform/names.h"
#include "platform/registry.h"

namespace zv::filtering {

using zv::automation::Variant;
using zv::console::BoundObject;
using zv::reg::Hive;

namespace {

std::string& administeredHost() {
  static std::string host;
  return host;
}

// The query that selects one filter of a scope (every other text "any").
void selectFilter(BoundObject& filter, const std::string& filterEntryID, const std::string& postoffice,
                  const std::string& mailbox) {
  filter.setText("ActionID", "");
  filter.setText("CriteriaID", "");
  filter.setText("Description", "");
  filter.setText("Note", "");
  filter.setText("FilterEntryID", filterEntryID);
  filter.setNumber("Status", -1);
  filter.setText("Postoffice", postoffice);
  filter.setText("Mailbox", mailbox);
}

// The filter's stored values as EditFilter takes them, with a new status
// and order.
int32_t rewriteFilter(BoundObject& filter, const std::string& filterEntryID, int32_t status, int32_t order,
                      const BoundObject& found) {
  return filter.call("EditFilter", {Variant::text(filterEntryID), Variant::longValue(status),
                                    Variant::text(found.text("Description")), Variant::text(found.text("ActionID")),
                                    Variant::text(found.text("Note")), Variant::text(found.text("CriteriaID")),
                                    Variant::longValue(order)});
}

}  // namespace

std::string ReadLocalValue(const std::string& key, const std::string& valueName) {
  auto value = zv::reg::getValue(Hive::LocalMachine, key, valueName);
  if (!value || value->data.empty()) return {};
  if (value->type == zv::reg::REG_DWORD) {
    if (value->data.size() < 4) return {};
    return std::to_string(static_cast<int32_t>(value->asDword()));
  }
  return std::string(value->data.begin(), value->data.end() - 1);
}

void WriteLocalValue(const std::string& key, const std::string& valueName, const std::string& data, int32_t type) {
  try {
    zv::console::ModRegistry::setLocalValue(key, valueName, data, static_cast<zv::reg::ValueType>(type));
  } catch (const std::exception&) {
    // A failed write is not reported.
  }
}

void SetAdministeredHost(const std::string& host) { administeredHost() = host; }
const std::string& AdministeredHost() { return administeredHost(); }

void RequestFilterReload() { RequestFilterReload(AdministeredHost()); }

void RequestFilterReload(const std::string& host) {
  const std::string reload(zv::settings::mtafilter::Reload.name);
  try {
    if (zv::console::isLocalHost(host)) WriteLocalValue(kMTAFilterKey, reload, "1", zv::reg::REG_DWORD);
    else zv::console::ModRegistry(zv::console::ShowMessage()).setDWORDValue(kMTAFilterKey, reload, "1", host);
  } catch (const std::exception&) {
    // The engine reloads at its next request instead.
  }
}

int32_t GetMTAFilterStatus(const std::string& host, const zv::console::ShowMessage& show) {
  try {
    const zv::console::ModRegistry registry(show);
    const zv::settings::Setting& enabled = zv::settings::content_filters::Enabled;
    const zv::settings::Setting& status = zv::settings::mtafilter::Status;
    if (registry.getDWORDValue(zv::console::ViewKey(enabled, {}, {kMTAFiltersKey}), std::string(enabled.name), 0,
                               host) == 0)
      return 0;
    return registry.getDWORDValue(zv::console::ViewKey(status, {}, {kMTAFilterStatusKey}), std::string(status.name), 0,
                                  host);
  } catch (const std::exception&) {
    return 0;
  }
}

std::string GetConfigurationDirectory(const std::string& /*host*/) {
  const zv::settings::Setting& configuration = zv::settings::root::ConfigurationDirectory;
  return ReadLocalValue(std::string(configuration.key), std::string(configuration.name));
}

bool GetKeyValue(std::string_view text, std::string_view partName, std::string& value) {
  const std::string marker = std::string(partName) + "-";
  const size_t found = text.find(marker);
  if (found == std::string_view::npos) return false;
  const size_t start = found + marker.size();
  const size_t end = text.find('-', start);
  value = std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
  return true;
}

std::string StripSMTPAddress(std::string_view text) {
  if (text.find("[SMTP") == std::string_view::npos) return std::string(text);
  std::string_view rest = text.size() > 6 ? text.substr(6) : std::string_view{};
  if (!rest.empty() && rest.back() == ']') rest.remove_suffix(1);
  return std::string(rest);
}

void SelectListItem(zv::console::Control& list, std::string_view text) {
  for (int i = 0; i < list.listCount(); ++i) {
    if (list.item(i) == text) {
      list.setListIndex(i);
      return;
    }
  }
}

std::string GetXMLElementValue(std::string_view xml, std::string_view openingTag) {
  const size_t open = xml.find(openingTag);
  if (open == std::string_view::npos || openingTag.size() < 2) return {};
  const std::string closing = "</" + std::string(openingTag.substr(1));
  const size_t start = open + openingTag.size();
  const size_t close = xml.find(closing, start);
  if (close == std::string_view::npos) return {};
  return std::string(xml.substr(start, close - start));
}

std::string PadZeros(int width, int length) { return width > length ? std::string(width - length, '0') : ""; }

std::string CreateGUIDString() {
  try {
    const zv::Guid g = zv::newGuid();
    char part[9];
    std::snprintf(part, sizeof part, "%X", g.data1);
    std::string out = PadZeros(8, static_cast<int>(std::string_view(part).size())) + part;
    for (uint16_t word : {g.data2, g.data3}) {
      std::snprintf(part, sizeof part, "%X", word);
      out += PadZeros(4, static_cast<int>(std::string_view(part).size())) + part;
    }
    for (uint8_t byte : g.data4) {
      std::snprintf(part, sizeof part, "%02X", byte);
      out += part;
    }
    return out;
  } catch (const std::exception&) {
    return "00000000";
  }
}

void RemoveFilter(const std::string& filterEntryID, const std::string& postoffice, const std::string& mailbox,
                  const std::string& host) {
  if (!zv::names::isValidComponent(filterEntryID)) return;
  BoundObject filter(kFilterClass, host);
  selectFilter(filter, filterEntryID, postoffice, mailbox);
  filter.call("RemoveFilter");
}

void SetFilterStatus(const std::string& filterEntryID, int32_t status, const std::string& postoffice,
                     const std::string& mailbox, const std::string& host) {
  if (!zv::names::isValidComponent(filterEntryID)) return;
  BoundObject reader(kFilterClass, host);
  selectFilter(reader, filterEntryID, postoffice, mailbox);
  // A missing filter leaves the query in the reader, which then matches nothing.
  if (reader.call("GetFilter") != 1) return;
  BoundObject writer(kFilterClass, host, false);
  writer.setText("ActionID", "");
  writer.bind(host);
  selectFilter(writer, filterEntryID, postoffice, mailbox);
  rewriteFilter(writer, reader.text("FilterEntryID"), status, 0, reader);
}

std::vector<FilterEntry> ListFilters(const std::string& postoffice, const std::string& mailbox,
                                     const std::string& host) {
  std::vector<FilterEntry> out;
  BoundObject filter(kFilterClass, host);
  selectFilter(filter, "", postoffice, mailbox);
  for (int32_t found = filter.call("FindFirstFilter"); found == 1; found = filter.call("FindNextFilter")) {
    out.push_back({filter.text("FilterEntryID"), filter.text("CriteriaID"), filter.text("ActionID"),
                   filter.text("Description"), filter.text("Note"), filter.number("Status")});
    // The object holds the filter found: the query again before the next call.
    selectFilter(filter, "", postoffice, mailbox);
  }
  return out;
}

bool MoveFilter(const std::string& filterEntryID, int32_t position, int32_t count, const std::string& postoffice,
                const std::string& mailbox, const std::string& host) {
  if (position < 1 || position > count || !zv::names::isValidComponent(filterEntryID)) return false;
  BoundObject filter(kFilterClass, host);
  selectFilter(filter, filterEntryID, postoffice, mailbox);
  filter.setNumber("Order", -1);
  // The store would put a removed filter back at that line.
  if (filter.call("GetFilter") != 1) return false;
  // GetFilter left the found filter in the properties, which also select it.
  rewriteFilter(filter, filterEntryID, filter.number("Status"), position, filter);
  return true;
}

}  // namespace zv::filtering
