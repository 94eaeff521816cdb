// The pattern every automation class over a provider record follows: the
// class keeps its record's fields as properties; each call builds the
// front's fixed-width record from them (text, one NUL, blanks up to the
// field's width, in Windows-1252; an integer in place), calls one export of
// the front and copies the record back into the properties, whatever the
// export returned. A text that does not fit its field is cut to the width
// less one (so the NUL always fits) or makes the call return 0 unmade,
// depending on the class. The front is loaded by name once per process and
// stays loaded; the host it talks to is the front's (SetCurrentHost), not
// the object's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/settings/setting.h"
#include "platform/automation/variant.h"

namespace zv::automation {

enum class FieldKind { Text, Integer };

struct RecordField {
  const char* property;  // the property that fills it
  FieldKind kind;
  size_t offset;
  size_t width;  // bytes of a text field; 4 for an integer
};

struct RecordLayout {
  size_t size;
  std::vector<RecordField> fields;
};

enum class LongText { Cut, Refused };

// The property values of one record, in the order of its layout's fields:
// a String for a text field, a Long for an integer field.
using FieldValues = std::vector<Variant>;

FieldValues emptyValues(const RecordLayout& layout);
// True when every text fits its field with its NUL.
bool textsFit(const RecordLayout& layout, const FieldValues& values);
// The record bytes; texts longer than their field are cut.
std::vector<char> buildRecord(const RecordLayout& layout, const FieldValues& values);
// Copies the fields listed in which (indexes of the layout; all when empty)
// from record into values: a text up to its first NUL, an integer as is.
void copyBack(const RecordLayout& layout, const std::vector<char>& record, FieldValues& values,
              const std::vector<size_t>& which = {});

// Text conversions at the record boundary.
std::string toRecordText(const std::string& utf8);
std::string fromRecordText(const std::string& windows1252);

// A front library bound by its Windows name ("ZVAIPO.DLL"). Errors raised
// while binding carry source (the caller's ProgID): kDllLoadFailed when the
// library cannot be loaded, kDllEntryPointMissing when it lacks the export.
// A library that failed is tried again on the next call.
void* frontExport(const char* library, const char* exportName, const std::string& source);

// SetHost: hands host to the front's SetCurrentHost and returns its result;
// a host of 1024 bytes or more, or one that has no entry with an Address in
// the current user's host table, is refused (0) without calling the front.
// An empty host and "127.0.0.1" are this machine and need no entry.
int32_t selectHost(const char* library, const std::string& host, const std::string& source);
// True for "" and "127.0.0.1", and for a name with an Address in the current
// user's host table.
bool hasHostEntry(const std::string& name);

// After a front call that failed on an object whose Host names a remote
// host: when the front could not use the host (its refusal of the login,
// no connection), raises that as an error (number kRemotePermissionDenied
// or kRemoteUnavailable, the host's own words in the description).
void raiseRemoteFailure(const char* library, const std::string& host, const std::string& source);

// The creation step of the classes that ask for it: the root key's
// Application Directory becomes the process's working directory; every
// error is ignored.
void enterApplicationDirectory();

// The local registry readers: the text of a setting (its stored data without
// the last byte, the terminating NUL), or "" when the key or value is
// missing. They only read.
std::string localRegistryString(const zv::settings::Setting& setting, std::string_view subkey = {});
std::string applicationDirectory();
std::string mailRootDirectory();
std::string configurationDirectory();

}  // namespace zv::automation
