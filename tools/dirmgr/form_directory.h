// What the directory manager's windows share: the sink mode flag, the list
// routines that fill the postoffice list and the entry list, the cutting of
// names out of list items, the row keys and the import from the address
// map. The entry list holds one row per directory entry of the current
// postoffice, in the directory's order: the display name, the address as
// stored, and the key "{<id>}", or "[EM:<address>][DN:<display name>]" for
// an entry without id; a key that is taken already gets no row.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console/controls.h"
#include "platform/console/ui.h"

namespace zv::dirmgr {

inline constexpr char kProgramTitle[] = "Directory Management Utility";
inline constexpr char kPostofficeItemSuffix[] = " - Global Address List";

// An error that would have ended the program (an object that cannot be
// created, a first search that raises): shown in a box, and the window
// that ran the command stays open.
void ReportRunTimeError(zv::console::Ui& ui, const std::exception& error);

// Sink mode: Sinks Enabled of Providers\Directory\Sinks is exactly 1, read
// once at start-up (a change takes effect at the next start).
void ReadSinkMode();
bool SinkMode();

// The part number index (from 0) of text split at every delimiter.
std::string GetToken(std::string_view text, std::string_view delimiter, int index);
// The first item of the list (a combo or list box) whose text matches the
// pattern: "*" any run, "?" one character, "#" one digit, "[...]" one of a
// set ("[!...]" one not in it, "a-z" a range); letters with their case.
std::optional<int> FindListIndex(const zv::console::Control& list, std::string_view pattern);
bool LikePattern(std::string_view text, std::string_view pattern);

// The postoffice of a list item: its text up to the first blank.
std::string PostofficeOfItem(const zv::console::Control& list);

// Fills a combo with the postoffices ("<name> - Global Address List") and
// selects the first.
void LoadPostoffices(zv::console::Control& list);
// Fills the list view with the entries of the postoffice. The first search
// raises what it raises; a later failing search ends the listing.
void LoadDirectoryEntries(zv::console::Control& listView, const std::string& postoffice);
std::string RowKey(const std::string& id, const std::string& mailAddress, const std::string& displayName);
// "{" and "}" removed from a key that begins with "{"; "" for a key that
// begins with "["; any other key as it is.
std::string GetDirectoryEntryIDFromKey(const std::string& key);

// Adds a directory entry for every map of the postoffice whose source is an
// SMTP address (not a wildcard one) and whose destination names a local
// mailbox ("postoffice/name"): the name as display name, the source as
// address. Whether a second entry for the same address is stored is the
// directory's decision. The number of maps offered.
int ImportFromAddressMap(const std::string& postoffice);

}  // namespace zv::dirmgr
