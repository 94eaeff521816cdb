// The remote folder listing.
#include "admin/common/remote_folder_listing.h"

#include <strings.h>

#include <ctime>

#include "admin/console/bound_object.h"
#include "admin/console/error_report.h"
#include "admin/console/mod_time.h"
#include "platform/paths.h"

namespace zv::console::ext {
namespace {

void messageFilter(BoundObject& messages, const std::string& folder) {
  messages.setText("Folderpath", folder);
  messages.setNumber("MessageSize", -1);
  messages.setNumber("MessageDateTime", -1);
  messages.setText("MessageID", "");
}

}  // namespace

void AlignNumberColumns(ListView& list) {
  for (auto& column : list.columns)
    if (!column.key.empty() && column.key[0] == 'n') column.alignment = ColumnHeader::Alignment::Right;
}

bool PassesRemoteFilter(const std::string& name, const std::string& filter) {
  if (filter.empty()) return true;
  if (strcasecmp(filter.c_str(), kQueueFilter) == 0)
    return name.size() >= filter.size() && strcasecmp(name.c_str() + name.size() - filter.size(), filter.c_str()) == 0;
  return name.size() >= filter.size() && strncasecmp(name.c_str(), filter.c_str(), filter.size()) == 0;
}

void ListRemoteFolder(Ui& ui, ResultView& view, const std::string& host, const std::string& folder,
                      const std::string& filter, const std::string& icon, const std::string& listTag, bool sorted) {
  ListView& list = view.listView();
  list.sorted = sorted;
  list.tag = listTag;
  AlignNumberColumns(list);
  ReportErrors(ui, {}, [&] {
    BoundObject messages("ZVAOSP.Messages", host);
    messageFilter(messages, folder);
    int32_t found = messages.call("FindFirstMessage");
    while (found == 1) {
      const std::string id = messages.text("MessageID");
      if (PassesRemoteFilter(id, filter)) {
        ListItem& item = list.Add(id, id, icon);
        item.tag = zv::path::join(folder, id);
        item.setSubItem(1, id);
        int32_t size = 0;
        try {
          size = messages.number("MessageSize");
        } catch (const std::exception&) {
          if (listTag != "queueitems") throw;
        }
        item.setSubItem(2, std::to_string(size));
        const int32_t seconds = messages.number("MessageDateTime");
        item.setSubItem(3, seconds >= 0 ? dateTimeText(static_cast<time_t>(seconds), true) : std::string());
      }
      messageFilter(messages, folder);
      found = messages.call("FindNextMessage");
    }
  });
}

}  // namespace zv::console::ext
