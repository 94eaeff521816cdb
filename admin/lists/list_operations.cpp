// The list server extension's operations on lists, members, maps and files.
#include "admin/lists/list_operations.h"

#include <algorithm>
#include <vector>

#include "admin/console/address_text.h"
#include "admin/console/bound_object.h"
#include "admin/console/delimited_lines.h"
#include "admin/console/error_report.h"
#include "admin/console/mod_main.h"
#include "admin/console/operation_support.h"
#include "common/settings/tables/root.h"
#include "platform/automation/automation_error.h"
#include "platform/change_batch.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace zv::console::ext {
namespace {

using automation::Variant;

// Carries out the list extension's work by filling the properties of bound list, member and
// address map objects and calling methods on them by name. The query helpers reset an object's
// search fields before a call, and ListEditValues turns a loaded record into the full argument row
// of EditList. Lists are tied to their mail addresses through the text ListAddressOf builds.
// Annotation reads and the cleanup after a deletion work on files below the configuration
// directory, while bulk member changes run inside a batch that is committed once.
constexpr char kListClass[] = "ZVAOLS.List";
constexpr char kMemberClass[] = "ZVAOLS.ListMember";
constexpr char kMapClass[] = "ZVAOAM.AddressMap";

// The fields of a list record in the order EditList takes them; true for a number.
struct ListField {
  const char* name;
  bool number;
};
// EditList receives the values by position, without these names, so a moved row sends its value to
// the wrong parameter. The flag also picks the getter in ListEditValues: ListType is read with
// number(), Owner with text(). A row removed without lowering 39 would leave an entry with a null
// name.
constexpr ListField kEditOrder[39] = {
    {"Description", false},
    {"AccountName", false},
    {"ListName", false},
    {"ListType", true},
    {"ListStatus", true},
    {"HeaderAnnotationStatus", true},
    {"HeaderAnnotation", false},
    {"FooterAnnotationStatus", true},
    {"FooterAnnotation", false},
    {"ModeratorAddress", false},
    {"ListAddress", false},
    {"SubscribeMessageFileStatus", true},
    {"SubscribeMessageFile", false},
    {"UnsubscribeMessageFileStatus", true},
    {"UnsubscribeMessageFile", false},
    {"SubjectSuffixStatus", true},
    {"SubjectSuffix", false},
    {"SubjectPrefixStatus", true},
    {"SubjectPrefix", false},
    {"Owner", false},
    {"HelpMessageFileStatus", true},
    {"HelpMessageFile", false},
    {"RemovalMessageFileStatus", true},
    {"RemovalMessageFile", false},
    {"ReplyToMode", true},
    {"MaxMessageSize", true},
    {"PostingMode", true},
    {"SubScriptionMode", true},
    {"AuthenticationMode", true},
    {"Password", false},
    {"DigestMode", true},
    {"DigestMailbox", false},
    {"DigestAnnotationMode", true},
    {"DigestAttachmentMode", true},
    {"DigestMessageSeparationMode", true},
    {"DigestSchedulingStatus", true},
    {"DigestSchedulingMode", true},
    {"DigestSchedulingInterval", true},
    {"FromAddressMode", true},
};

// setListStatus, DeleteList and MoveListMembers ask this before they create an object; one bad
// name of the two is enough to refuse.
bool validNames(const std::string& postoffice, const std::string& list) {
  return zv::names::isValidComponent(postoffice) && zv::names::isValidComponent(list);
}

// Writes all four properties, so nothing from an earlier use of the object stays in the lookup.
// GetListSMTPAddress knows just the destination and reads the source back; EditAddressMapping
// gives both.
void setMap(BoundObject& map, const std::string& account, const std::string& source, const std::string& destination) {
  map.setText("Account", account);
  map.setText("DestinationAddress", destination);
  map.setText("Scope", "");
  map.setText("SourceAddress", source);
}

// Removes a file of this machine unless it is missing or not writable.
void removeWritable(const std::string& path) {
  zv::path::DirEntry entry;
  // A failed stat, a directory and a read-only file all end here silently, so the caller can try
  // names that may not exist.
  if (!zv::path::stat(path, entry) || entry.isDirectory || entry.readOnly) return;
  zv::path::removeFile(zv::path::resolve(path));
}

}  // namespace

// Sets up the record as a search for one list, before GetList in setListStatus and before
// RemoveList in DeleteList. ListStatus becomes -1, which differs from the 0 and 1 that DisableList
// and EnableList write.
void SetListQuery(BoundObject& list, const std::string& postoffice, const std::string& name) {
  list.setText("AccountName", postoffice);
  list.setText("ListName", name);
  for (const char* text : {"Description", "FooterAnnotation", "HeaderAnnotation", "ListAddress", "ModeratorAddress"})
    list.setText(text, "");
  for (const char* number : {"FooterAnnotationStatus", "HeaderAnnotationStatus", "ListStatus", "ListType"})
    list.setNumber(number, -1);
}

// Names the list to search and resets the fields that a find fills with a member's data.
// MoveListMembers therefore calls it again before the next find.
void SetMemberQuery(BoundObject& member, const std::string& postoffice, const std::string& list) {
  member.setText("AccountName", postoffice);
  member.setText("Address", "");
  member.setNumber("ListMemberType", -1);
  member.setText("ListName", list);
  member.setNumber("Status", -1);
}

// Builds the arguments for EditList in the order of kEditOrder, taking a value from changed where
// the name matches and from the record otherwise. With {"ListStatus", 0} the fifth of the 39
// values is 0 and the other 38 are the record's own. The first of two equal names wins, and a name
// that is not in the table is ignored.
std::vector<Variant> ListEditValues(const BoundObject& list,
                                    const std::vector<std::pair<std::string, Variant>>& changed) {
  std::vector<Variant> values;
  for (const ListField& field : kEditOrder) {
    auto given = std::find_if(changed.begin(), changed.end(), [&](const auto& c) { return c.first == field.name; });
    if (given != changed.end())
      values.push_back(given->second);
    else
      values.push_back(field.number ? Variant::longValue(list.number(field.name)) : Variant::text(list.text(field.name)));
  }
  return values;
}

// Needs an '@' that is not the first character, and no character outside kListEmailCharacters.
// "@example.com" fails with at == 0; an empty text fails because no '@' is found.
bool IsValidListEmailAddress(std::string_view text) {
  const size_t at = text.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  return text.find_first_not_of(kListEmailCharacters) == std::string_view::npos;
}

// Address maps are looked up and removed by this exact text, so GetListSMTPAddress and DeleteList
// must both build it here. Postoffice "Sales" and list "News" give the prefix followed by
// "Sales/News]".
std::string ListAddressOf(const std::string& postoffice, const std::string& list) {
  return std::string(kLSPrefix) + postoffice + "/" + list + "]";
}

// Reads the registry on each call and keeps no copy. GetAnnotation and DeleteList test the result
// for empty and then leave the files alone.
std::string ListOperations::ConfigurationDirectory() {
  const settings::Setting& configuration = settings::root::ConfigurationDirectory;
  return zv::reg::getString(zv::reg::Hive::LocalMachine, configuration.key, configuration.name).value_or("");
}

// Looks the address up backwards: the map is searched by the list as its destination, and the
// source found is the mail address. A result of zero or less gives an empty string.
std::string ListOperations::GetListSMTPAddress(const std::string& list, const std::string& postoffice,
                                               const std::string& host) {
  BoundObject map(kMapClass, host);
  setMap(map, postoffice, "", ListAddressOf(postoffice, list));
  if (map.call("GetAddressMap") <= 0) return {};
  return GetSMTPAddress(map.text("SourceAddress"));
}

void ListOperations::setListStatus(const std::string& list, const std::string& postoffice, const std::string& host,
                                   int32_t status) {
  if (!validNames(postoffice, list)) return;
  BoundObject record(kListClass, host);
  SetListQuery(record, postoffice, list);
  // The record has to be loaded before ListEditValues reads it, since EditList takes the whole row
  // and not just the new status.
  record.call("GetList");
  record.call("EditList", ListEditValues(record, {{"ListStatus", Variant::longValue(status)}}));
}

void ListOperations::EnableList(const std::string& list, const std::string& postoffice, const std::string& host) {
  setListStatus(list, postoffice, host, 1);
}

void ListOperations::DisableList(const std::string& list, const std::string& postoffice, const std::string& host) {
  setListStatus(list, postoffice, host, 0);
}

void ListOperations::AddAddressMapping(const std::string& connector, const std::string& address,
                                       const std::string& postoffice, const std::string& name,
                                       const std::string& host) {
  ModMain(ui_, host).AddAddressMapping(connector, address, postoffice, name);
}

void ListOperations::EditAddressMapping(const std::string& oldDestination, const std::string& oldSource,
                                        const std::string& connector, const std::string& newAddress,
                                        const std::string& postoffice, const std::string& newName,
                                        const std::string& host) {
  ReportErrors(ui_, {.prefix = "Error:EditMapping: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
    BoundObject map(kMapClass, host);
    setMap(map, postoffice, oldSource, oldDestination);
    // The map is looked up by its old source and destination first, because the edit needs a value
    // that the caller does not pass: the scope.
    if (map.call("GetAddressMap") == 0) {
      ui_.MsgBox("Failed to get address map for " + oldDestination, MsgButtons::Ok, MsgIcon::Warning, "Error");
      return;
    }
    map.bind(host);
    // The scope is read from the map that was found and passed back, so the edit leaves it as it
    // was. The new destination is built from its parts: connector "LS", postoffice "Sales" and
    // name "News" give "[LS:Sales/News]".
    const std::string scope = map.text("Scope");
    const int32_t edited = map.call(
        "EditAddressMap", {Variant::text(postoffice), Variant::text(SMTPAddressOf(newAddress)),
                           Variant::text("[" + connector + ":" + postoffice + "/" + newName + "]"), Variant::text(scope)});
    if (edited == 0) ui_.MsgBox("Failed to edit address map.", MsgButtons::Ok, MsgIcon::Warning, "Error");
  });
}

bool ListOperations::GetAddressMapping(const std::string& address, std::string& account, std::string& destination,
                                       const std::string& host) {
  return ModMain(ui_, host).GetAddressMapping(address, account, destination);
}

void ListOperations::RemoveAddressMapsForTarget(const std::string& target, const std::string& postoffice,
                                                const std::string& host) {
  ModMain(ui_, host).RemoveAddressMapsForTarget(target, postoffice);
}

std::string ListOperations::GetAnnotation(const std::string& postoffice, const std::string& fileName) {
  try {
    // Both names become parts of the path below, so they are checked before anything is joined.
    if (!zv::names::isValidComponent(postoffice) || !zv::names::isValidComponent(fileName)) return {};
    const std::string config = ConfigurationDirectory();
    if (config.empty()) return {};
    const std::string path = zv::path::join(
        zv::path::join(zv::path::join(zv::path::join(zv::path::toNative(config), "postoffices"), postoffice),
                       "annotations"),
        fileName);
    zv::path::DirEntry entry;
    // A missing annotation is a normal case and gives an empty text without a message. A file that
    // is there but cannot be read raises an error instead, which the handler shows.
    if (!zv::path::stat(path, entry) || entry.isDirectory) return {};
    std::string text;
    if (!zv::path::readFile(zv::path::resolve(path), text)) operations::raiseFileError(zv::path::lastError());
    return text;
  } catch (const std::exception& e) {
    ui_.MsgBox(std::string("Error:GetAnnotation:") + e.what(), MsgButtons::Ok, MsgIcon::Error, "Error");
    return {};
  }
}

// Works in two stages. Removing the record and its address maps decides the result, and errors
// there are shown; the file cleanup comes after and cannot turn the result into false.
bool ListOperations::DeleteList(const std::string& list, const std::string& postoffice, const std::string& host) {
  std::string name;
  try {
    int32_t removed = 0;
    if (validNames(postoffice, list)) {
      BoundObject record(kListClass, host);
      SetListQuery(record, postoffice, list);
      removed = record.call("RemoveList");
      // The files are later named after what the record holds once RemoveList has run, not after
      // the argument.
      name = record.text("ListName");
    }
    // Names that failed the check leave removed at 0 and so end with the same message as a list
    // that was not removed.
    if (removed == 0) {
      ui_.MsgBox("Could not delete list!", MsgButtons::Ok, MsgIcon::Error, "Error");
      return false;
    }
    // The maps go after the list itself, so a list that could not be removed keeps its addresses.
    RemoveAddressMapsForTarget(ListAddressOf(postoffice, list), postoffice, host);
  } catch (const std::exception& e) {
    ui_.MsgBox(std::string("Error (DeleteList):") + e.what(), MsgButtons::Ok, MsgIcon::Error, "Error");
    return false;
  }
  // The files of this machine's list only; a remote server's are not here.
  try {
    const std::string config = ConfigurationDirectory();
    // The list is already gone here, so skipping the files still counts as success. The name is
    // checked again because it came from the record and not from the checked argument.
    if (IsRemoteHost(host) || config.empty() || !zv::names::isValidComponent(name)) return true;
    const std::string folder =
        zv::path::join(zv::path::join(zv::path::toNative(config), "postoffices"), postoffice);
    const std::string lists = zv::path::join(folder, "lists");
    const std::string annotations = zv::path::join(folder, "annotations");
    // Exact names: a wildcard would also take the tables of a list "<name>.b".
    for (const char* extension : {".TAB", ".BLK", ".TMP", ".SAV", ".OLD"})
      removeWritable(zv::path::join(lists, name + extension));
    // For a list "News" this tries News-HEADER.TXT, News-HEADER.HTM, News-FOOTER.TXT and
    // News-FOOTER.HTM.
    for (const char* part : {"-HEADER", "-FOOTER"})
      for (const char* extension : {".TXT", ".HTM"})
        removeWritable(zv::path::join(annotations, name + part + extension));
  } catch (const std::exception&) {
    // Failures from here on are ignored.
  }
  return true;
}

// Returns false when no entry was refused, true when at least one was, and no value when the
// import failed and a message was shown. Refused entries do not stop the others. skipFirstLine is
// changed: it is false once a line has been skipped.
std::optional<bool> ListOperations::ImportListMembers(const std::string& file, const std::string& list,
                                                      const std::string& postoffice, int16_t column,
                                                      const std::string& delimiter, bool& skipFirstLine,
                                                      const std::string& host) {
  try {
    std::string data;
    if (file.empty() || !zv::path::readFile(zv::path::resolve(zv::path::toNative(file)), data))
      operations::raiseFileError(zv::path::lastError() ? zv::path::lastError() : 2);
    BoundObject member(kMemberClass, host);
    bool rejected = false;
    // The member table is rewritten once for the whole file.
    zv::batch::Scope batch;
    for (const std::string& line : TextLines(data)) {
      // This comes before the empty-line test, so an empty first line uses up the skip and the
      // second line is imported.
      if (skipFirstLine) {
        skipFirstLine = false;
        continue;
      }
      // Empty lines are passed over without counting as rejected.
      if (line.empty()) continue;
      // A quoted separator also drops the quotes around the line's first and last value.
      std::string value;
      GetColumnValue(line, delimiter, column, value);
      // The bare address is what gets checked, so entries with and without the SMTP wrapping are
      // both accepted; SMTPAddressOf then gives them one stored form.
      const std::string address = StripSMTPAddress(TrimSpaces(value));
      if (!IsValidListEmailAddress(address)) {
        rejected = true;
        continue;
      }
      // One member object serves the whole file, so its fields are set again for every address.
      member.setText("Address", SMTPAddressOf(address));
      member.setNumber("ListMemberType", 0);
      member.setText("ListName", list);
      member.setText("AccountName", postoffice);
      member.setNumber("Status", 1);
      member.call("AddListMember");
    }
    // An error thrown in the loop goes straight to the handler and never reaches this commit.
    if (!batch.Commit()) throw std::runtime_error(zv::path::errorText(zv::path::lastError()));
    return rejected;
  } catch (const std::exception& e) {
    ui_.MsgBox(std::string("Error when importing list members: ") + e.what(), MsgButtons::Ok, MsgIcon::Error,
               "Error");
    return std::nullopt;
  }
}

// Copies the members to the new list name and then removes them from the old one. If a copy or the
// commit fails, it returns early and the old members stay.
void ListOperations::MoveListMembers(const std::string& postoffice, const std::string& host,
                                     const std::string& oldName, const std::string& newName) {
  if (!validNames(postoffice, oldName) || !validNames(postoffice, newName)) return;
  // Two objects are used so that filling in the new member does not overwrite the fields of the
  // running search.
  BoundObject finder(kMemberClass, host);
  BoundObject adder(kMemberClass, host);
  bool failed = false;
  // The new member table is written once; the old members go only after it was.
  zv::batch::Scope batch;
  SetMemberQuery(finder, postoffice, oldName);
  for (int32_t found = finder.call("FindFirstListMember"); found == 1; found = finder.call("FindNextListMember")) {
    adder.setText("AccountName", postoffice);
    adder.setText("Address", finder.text("Address"));
    adder.setNumber("ListMemberType", finder.number("ListMemberType"));
    adder.setNumber("Status", finder.number("Status"));
    adder.setText("ListName", newName);
    // A refused copy does not end the loop; the flag is remembered and later keeps the old members
    // from being removed.
    if (adder.call("AddListMember") == 0) failed = true;
    // The find has put the member's own address, type and status into these fields. They are reset
    // so that the next find searches the whole list again and not for that one member.
    SetMemberQuery(finder, postoffice, oldName);
  }
  // Commit stands on the left of the || and so runs even when a copy failed: the copies that
  // worked are committed, and the old list is kept as well.
  if (!batch.Commit() || failed) return;
  // The last find may have changed the fields, so the query is set to the old list once more
  // before the removal.
  SetMemberQuery(finder, postoffice, oldName);
  finder.call("RemoveListMember");
}

}  // namespace zv::console::ext
