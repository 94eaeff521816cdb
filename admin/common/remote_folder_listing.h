// ListRemoteFolder: a result list filled from a folder of a remote server
// through the outside object ZVAOSP.Messages (the host's own store lists it;
// nothing of this machine is read). The list gets the sorted flag and tag
// given and its "n" columns right-aligned; every entry the host finds is
// kept when the filter is empty, when its name begins with the filter
// without regard to case or, for the filter ".MAI", when it ends with ".MAI"
// in any case. A row's key and text are the name, its tag the folder joined
// with the name, its cells the name, the size and the time the host gives
// (UTC seconds, shown without zone conversion in the console's date form).
// An error ends the walk with a box holding its description; the rows made
// so far stay.
#pragma once

#include <string>

#include "platform/console/result_view.h"
#include "platform/console/ui.h"

namespace zv::console::ext {

inline constexpr char kQueueFilter[] = ".MAI";

void ListRemoteFolder(Ui& ui, ResultView& view, const std::string& host, const std::string& folder,
                      const std::string& filter, const std::string& icon, const std::string& listTag, bool sorted);

// Right-aligns the columns whose key begins with "n".
void AlignNumberColumns(ListView& list);
// Whether a name passes a listing filter (the rule above).
bool PassesRemoteFilter(const std::string& name, const std::string& filter);

}  // namespace zv::console::ext
