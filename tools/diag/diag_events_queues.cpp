// The event log table and the queue length graph.
#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "common/settings/tables/postoffice_connector.h"
#include "platform/eventlog.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_strings.h"
#include "tools/diag/diag_tests.h"

namespace zv::diag {

namespace {

bool has(std::string_view text, std::string_view part) {
  return zv::tools::upper(text).find(zv::tools::upper(part)) != std::string::npos;
}

std::string timeText(time_t when) {
  struct tm local {};
  localtime_r(&when, &local);
  char buffer[64];
  strftime(buffer, sizeof buffer, "%d %b %Y %H:%M:%S", &local);
  return buffer;
}

}  // namespace

bool isProductEventSource(std::string_view source) {
  for (const char* name : {"ZVHTTPS", "ZVIMAPS", "ZVLCS", "ZVMTAS", "ZVPOCS", "ZVPOPCS", "ZVPOPS", "ZVRADMS",
                           "ZVSMTPCS", "W3SVC", "VBRuntime"}) {
    if (zv::tools::equalsNoCase(source, name)) return true;
  }
  return has(source, "Zelvane");
}

bool isSignificantEvent(std::string_view source, std::string_view text) {
  if (zv::tools::equalsNoCase(source, "VBRuntime"))
    return has(text, "error") && !(has(text, "ZvWebMail") && has(text, "ZvWebAdmin"));
  if (has(source, "Zelvane WebMail")) return has(text, "error");
  if (has(source, "Zelvane WebAdmin")) return has(text, "error");
  if (has(source, "W3SVC")) return has(text, "ZelvaneAppPool");
  return true;
}

std::string joinedEventText(const std::vector<std::string>& strings) {
  std::string text;
  for (size_t i = 0; i < strings.size(); ++i) {
    text += strings[i];
    if (i == 0 && strings.size() > 1) text += ",";
  }
  return text;
}

// The Application log is the event store; the System log has no records here.
int scanEventLog(Report& r, const std::vector<zv::eventlog::Event>& events, time_t now) {
  time_t cutoff = now - 604800;
  int failures = 0;
  std::string link = r.helpLink("/kb/Content/Article.asp?ID=ZV020438", "KB: ZV020438");
  for (const auto& event : events) {
    if (event.time <= cutoff) continue;
    std::string source = event.source.substr(0, 64);
    if (!isProductEventSource(source)) continue;
    std::string text = joinedEventText(event.strings);
    if (!isSignificantEvent(source, text)) continue;
    std::string when = timeText(event.time);
    if (!has(text, "error") && !has(text, "ZelvaneAppPool")) {
      r.writeStatusRow(when, html(source), html(text), "Pass");
    } else if (has(text, "error: ") && (has(text, "stopped") || has(text, "started") || has(text, "completed loading"))) {
      continue;
    } else if (has(text, "ZelvaneAppPool")) {
      std::string response;
      switch (event.eventId) {
        case 2147484669u:
          response = "The identity of application pool, 'ZelvaneAppPool' is invalid.  If it remains invalid when the "
                     "first request for the application pool is processed, the application pool will be disabled. "
                     "Please see: " + link;
          break;
        case 2147484705u:
          response = "The identity of application pool 'ZelvaneAppPool' is invalid, so the World Wide Web Publishing "
                     "Service can not create a worker process to serve the application pool.  Therefore, the "
                     "application pool has been disabled. Please see: " + link;
          break;
        case 3221226531u:
          response = "A failure was encountered while launching the process serving application pool "
                     "'ZelvaneAppPool'. The application pool has been disabled. Please see: " + link;
          break;
        default: continue;
      }
      r.writeStatusRow(when, html(source), response, "Fail");
      ++failures;
    } else {
      r.writeStatusRow(when, html(source), html(text), "Fail");
      ++failures;
    }
  }
  return failures;
}

void reportEventLogs(RunContext&, Report& r) {
  r.openTestTable();
  r.writeHeaderRow("Time", "Source", "Test Response", "Status");
  time_t now = time(nullptr);
  int failures = scanEventLog(r, zv::eventlog::readEvents(), now);
  if (failures <= 0) r.writeStatusRow(timeText(now), "Zelvane Services", "No Errors Detected", "Pass");
  r.closeTestTable();
}

int countQueuedItems(const std::string& folder) {
  int count = 0;
  for (const auto& entry : zv::path::list(folder, "*.MAI")) {
    (void)entry;
    if (++count >= 2000) break;
  }
  return count;
}

void writeQueueStatusGraph(RunContext& run, Report& r) {
  struct Row {
    std::string name;
    int inbound = 0, outgoing = 0;
  };
  std::vector<Row> rows;
  std::string connectors = zv::tools::rootSubkey("Connectors");
  std::string base = zv::path::toNative(run.smtp.connectorRootDirectory);
  for (const std::string& key : zv::reg::subkeys(zv::reg::Hive::LocalMachine, connectors)) {
    if (rows.size() >= 19) break;
    Row row;
    // Every connector's key declares its Connector Name alike.
    const std::string connectorKey = connectors + "\\" + key;
    row.name = zv::tools::readLocalString(
        zv::settings::relocated(zv::settings::postoffice_connector::ConnectorName, connectorKey));
    if (!base.empty()) {
      row.inbound = countQueuedItems(zv::path::resolve(base + "/" + key + "/Inbound"));
      row.outgoing = countQueuedItems(zv::path::resolve(base + "/" + key + "/Outgoing"));
    }
    rows.push_back(row);
  }
  int scale = 100;
  for (const auto& row : rows) scale = std::max({scale, row.inbound, row.outgoing});
  r.openTestTable();
  r.put("<TR  CLASS=\"TestHeaderRow\"><TD WIDTH=10% CLASS=\"TestHeader\"><NOBR>Connector</NOBR></TD><TD WIDTH=10% "
        "CLASS=\"TestHeader\">Queue Type</TD><TD CLASS=\"TestHeader\">Queued Items</TD></TR>");
  auto bar = [&](int count) {
    r.put("<TABLE WIDTH=100% CELLPADDING=0 CELLSPACING=0><TR><TD>");
    r.put("<TABLE WIDTH=" + std::to_string(count * 100 / scale) + "% CELLPADDING=0 CELLSPACING=0><TR style=\"" +
          (count ? "background-color:blue;color:white" : "color:black") + "\"><TD><P ALIGN=RIGHT>" +
          std::to_string(count) + "</P></TD></TR></TABLE>");
    r.put("</TD></TR></TABLE>");
    r.put("</TD></TR>\n");
  };
  for (const auto& row : rows) {
    r.put("<TR><TD ROWSPAN=2 WIDTH=10%><NOBR>" + html(row.name) + "</NOBR></TD><TD WIDTH=10%>Inbound</TD><TD>");
    bar(row.inbound);
    r.put("<TR><TD>Outgoing</TD><TD ALIGN=RIGHT>");
    bar(row.outgoing);
  }
  r.closeTestTable();
}

}  // namespace zv::diag
