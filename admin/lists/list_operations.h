// modMain of the list server extension: what its commands, dialogs and
// pages do to lists on one server (host "" or "LOCALHOST" in any case: this
// machine), through ZVAOLS.List, ZVAOLS.ListMember and ZVAOAM.AddressMap,
// each object bound to the host before its first use.
//
//   IsValidListEmailAddress  an "@" after the first character, every
//                            character of kListEmailCharacters (no "'",
//                            "*", "%" or space); more "@" pass
//   ListAddressOf            "[LS:<postoffice>/<list>]"
//   GetListSMTPAddress       the Internet address mapped to the list, or ""
//   EnableList/DisableList   the record again with ListStatus 1 (0), every
//                            other field as GetList gave it
//   EditAddressMapping       "Failed to get address map for <old
//                            destination>", "Failed to edit address map."
//                            (warning), "Error:EditMapping: " (error)
//   GetAnnotation            annotations/<file> of the postoffice's folder
//                            of this machine; "" when missing
//   DeleteList               the record ("Could not delete list!" when it is
//                            refused), its maps, then on this machine
//                            lists/<name>.TAB .BLK .TMP .SAV .OLD and
//                            annotations/<name>-HEADER/-FOOTER .TXT .HTM
//                            (files that are not writable stay)
//   ImportListMembers        field `column` of each line, trimmed and
//                            unwrapped, added as "[SMTP:<address>]" when
//                            the address rule takes it; true when a line
//                            was refused; nullopt after "Error when
//                            importing list members: "
//   MoveListMembers          every member of the old name under the new
//                            one; the old ones removed only when every add
//                            was taken
//
// A list or postoffice name that is no single path component fails as a
// missing record does, before any object or file is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/automation/variant.h"
#include "platform/console/ui.h"

namespace zv::console {
class BoundObject;
}

namespace zv::console::ext {

inline constexpr std::string_view kListEmailCharacters =
    ".@!#$&+-/0123456789=?ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`abcdefghijklmnopqrstuvwxyz{|}~";

// The filters of one list (every list of the postoffice for an empty name)
// and of a list's members: texts empty, numbers -1.
void SetListQuery(BoundObject& list, const std::string& postoffice, const std::string& name);
void SetMemberQuery(BoundObject& member, const std::string& postoffice, const std::string& list);

// The 39 values EditList takes, in its order: each field as the object
// holds it (after GetList), but for the fields given.
std::vector<automation::Variant> ListEditValues(
    const BoundObject& list, const std::vector<std::pair<std::string, automation::Variant>>& changed);

bool IsValidListEmailAddress(std::string_view text);
std::string ListAddressOf(const std::string& postoffice, const std::string& list);

class ListOperations {
 public:
  explicit ListOperations(Ui& ui) : ui_(ui) {}

  std::string GetListSMTPAddress(const std::string& list, const std::string& postoffice, const std::string& host);
  void EnableList(const std::string& list, const std::string& postoffice, const std::string& host);
  void DisableList(const std::string& list, const std::string& postoffice, const std::string& host);
  void AddAddressMapping(const std::string& connector, const std::string& address, const std::string& postoffice,
                         const std::string& name, const std::string& host);
  void EditAddressMapping(const std::string& oldDestination, const std::string& oldSource,
                          const std::string& connector, const std::string& newAddress,
                          const std::string& postoffice, const std::string& newName, const std::string& host);
  bool GetAddressMapping(const std::string& address, std::string& account, std::string& destination,
                         const std::string& host);
  void RemoveAddressMapsForTarget(const std::string& target, const std::string& postoffice, const std::string& host);
  std::string GetAnnotation(const std::string& postoffice, const std::string& fileName);
  bool DeleteList(const std::string& list, const std::string& postoffice, const std::string& host);
  std::optional<bool> ImportListMembers(const std::string& file, const std::string& list,
                                        const std::string& postoffice, int16_t column, const std::string& delimiter,
                                        bool& skipFirstLine, const std::string& host);
  void MoveListMembers(const std::string& postoffice, const std::string& host, const std::string& oldName,
                       const std::string& newName);

  // The local configuration directory ("" when unset).
  static std::string ConfigurationDirectory();

 private:
  void setListStatus(const std::string& list, const std::string& postoffice, const std::string& host, int32_t status);

  Ui& ui_;
};

}  // namespace zv::console::ext
