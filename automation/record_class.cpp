// The standard members of the record classes.
#include "automation/record_class.h"

namespace zv::automation {
namespace {

using Type = Variant::Type;

RecordObject& self(AutomationObject& o) { return static_cast<RecordObject&>(o); }

Type propertyType(const RecordField& f) { return f.kind == FieldKind::Text ? Type::String : Type::Long; }

}  // namespace

RecordObject::RecordObject(const RecordClassDescription& description, const MemberTable& table)
    : AutomationObject(description.progId, table), description_(description), values_(emptyValues(description.layout)) {
  if (description.entersApplicationDirectory) enterApplicationDirectory();
}

int32_t RecordObject::recordCall(const std::string& exportName, const std::vector<size_t>& which) {
  auto function = reinterpret_cast<int (*)(void*)>(exportOf(exportName));
  if (description_.longText == LongText::Refused && !textsFit(description_.layout, values_)) return 0;
  std::vector<char> record = buildRecord(description_.layout, values_);
  int32_t result = function(record.data());
  copyBack(description_.layout, record, values_, which);
  if (result != 1) raiseRemoteFailure(description_.frontLibrary, host_, source());
  return result;
}

int32_t RecordObject::edit(const std::vector<Variant>& newValues) {
  auto function = reinterpret_cast<int (*)(void*, void*)>(exportOf(std::string(description_.frontEntity) + "Edit"));
  // The new-values record starts empty; the arguments fill their fields.
  FieldValues updated = emptyValues(description_.layout);
  for (size_t i = 0; i < description_.editArguments.size(); ++i) updated[description_.editArguments[i]] = newValues[i];
  if (description_.longText == LongText::Refused &&
      (!textsFit(description_.layout, values_) || !textsFit(description_.layout, updated)))
    return 0;
  std::vector<char> match = buildRecord(description_.layout, values_);
  std::vector<char> replacement = buildRecord(description_.layout, updated);
  int32_t result = function(match.data(), replacement.data());
  copyBack(description_.layout, description_.editCopiesFromNewValues ? replacement : match, values_, description_.editCopiedBack);
  if (description_.editCopiesFromNewValues && !description_.editCopiedFromMatch.empty())
    copyBack(description_.layout, match, values_, description_.editCopiedFromMatch);
  if (result != 1) raiseRemoteFailure(description_.frontLibrary, host_, source());
  return result;
}

MemberTable recordProperties(const RecordClassDescription& description) {
  MemberTable table;
  const auto& fields = description.layout.fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    table.property(
        fields[i].property, propertyType(fields[i]), [i](AutomationObject& o) { return self(o).values()[i]; },
        [i](AutomationObject& o, const Variant& v) { self(o).values()[i] = v; });
  }
  table.property(
      "Host", Type::String, [](AutomationObject& o) { return Variant::text(self(o).host()); },
      [](AutomationObject& o, const Variant& v) { self(o).host() = v.rawText(); });
  table.method("SetHost", {}, [&description](AutomationObject& o, std::vector<Variant>&) {
    return Variant::longValue(selectHost(description.frontLibrary, self(o).host(), o.source()));
  });
  return table;
}

MemberTable standardMembers(const RecordClassDescription& description) {
  MemberTable table = recordProperties(description);
  const auto& fields = description.layout.fields;
  const std::string entity = description.entity, front = description.frontEntity;
  const std::pair<std::string, std::string> standard[] = {
      {"FindFirst" + entity, front + "FindFirst"}, {"FindNext" + entity, front + "FindNext"},
      {"Get" + entity, front + "Get"},             {"Add" + entity, front + "Add"},
      {"Remove" + entity, front + "Remove"},
  };
  for (const auto& [method, exportName] : standard) {
    table.method(method, {}, [exportName](AutomationObject& o, std::vector<Variant>&) {
      return Variant::longValue(self(o).recordCall(exportName));
    });
  }

  if (description.editArguments.empty()) return table;
  std::vector<Parameter> editParameters;
  for (size_t i = 0; i < description.editArguments.size(); ++i) {
    const RecordField& field = fields[description.editArguments[i]];
    bool optional = i >= description.editOptionalFrom;
    Variant keep = field.kind == FieldKind::Text ? Variant::text(kKeepText) : Variant::longValue(kKeepNumber);
    editParameters.push_back({std::string("New") + field.property, propertyType(field), false, optional,
                              optional ? keep : Variant()});
  }
  table.method("Edit" + entity, editParameters, [](AutomationObject& o, std::vector<Variant>& args) {
    return Variant::longValue(self(o).edit(args));
  });
  return table;
}

}  // namespace zv::automation
