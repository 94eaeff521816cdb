// A class over one provider record, built from a description: one property
// per record field, Host, SetHost and the standard methods Find First,
// Find Next, Get, Add, Remove and Edit of its entity, each ending in one
// export of the front (host_binding.h). A class adds its own methods to the
// member table that standardMembers() returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "automation/host_binding.h"
#include "platform/automation/automation_object.h"

namespace zv::automation {

struct RecordClassDescription {
  const char* progId;        // "ZVAOPO.Mailbox"
  const char* entity;        // in method names: FindFirst<entity>
  const char* frontLibrary;  // "ZVAIPO.DLL"
  const char* frontEntity;   // in export names: <frontEntity>FindFirst
  RecordLayout layout;
  LongText longText;
  bool entersApplicationDirectory;  // the creation step
  // Edit<entity>: the fields its New<field> arguments fill, in order; the
  // record it copies back from (the match record unless fromNewValues) and
  // the fields copied (all when empty).
  std::vector<size_t> editArguments;
  bool editCopiesFromNewValues = false;
  std::vector<size_t> editCopiedBack;
  // Fields copied back from the match record as well, when the rest come
  // from the new values.
  std::vector<size_t> editCopiedFromMatch = {};
  // Edit<entity> arguments from this one on are optional; left out they
  // send the front's keep markers (-1, "(Nil)"), which leave the stored
  // value alone.
  size_t editOptionalFrom = SIZE_MAX;
};

inline constexpr int32_t kKeepNumber = -1;
inline constexpr char kKeepText[] = "(Nil)";

// Layout entries named after the record's own members.
#define ZV_RECORD_TEXT(Record, member, property) \
  ::zv::automation::RecordField{property, ::zv::automation::FieldKind::Text, offsetof(Record, member), sizeof Record::member}
#define ZV_RECORD_INTEGER(Record, member, property) \
  ::zv::automation::RecordField{property, ::zv::automation::FieldKind::Integer, offsetof(Record, member), 4}

class RecordObject : public AutomationObject {
 public:
  RecordObject(const RecordClassDescription& description, const MemberTable& table);

  const RecordClassDescription& description() const { return description_; }
  FieldValues& values() { return values_; }
  std::string& host() { return host_; }

  void* exportOf(const std::string& exportName) const {
    return frontExport(description_.frontLibrary, exportName.c_str(), source());
  }
  // A standard one-record method: refuse (0) when texts do not fit in a
  // refusing class, build, call, copy back the fields in which (all when
  // empty), return the export's result.
  int32_t recordCall(const std::string& exportName, const std::vector<size_t>& which = {});
  int32_t edit(const std::vector<Variant>& newValues);
  // Refused unless every text of values fits (always true in a cutting class).
  bool fits(const FieldValues& values) const {
    return description_.longText != LongText::Refused || textsFit(description_.layout, values);
  }

 private:
  const RecordClassDescription& description_;
  FieldValues values_;
  std::string host_;
};

// Properties, Host and SetHost of the class.
MemberTable recordProperties(const RecordClassDescription& description);
// Those and the standard methods of the class (Edit
// only when the description names its arguments).
MemberTable standardMembers(const RecordClassDescription& description);

}  // namespace zv::automation
