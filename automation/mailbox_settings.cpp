// The settings of a mailbox that are not fields of its record: the
// auto-responder files in the mailbox folder of this machine, three options
// kept through ZVAOSO.Option, the time-zone offsets and the signature, an
// annotation of the list front.
#include <cstddef>
#include <string_view>

#include "automation/annotations.h"
#include "automation/record_class.h"
#include "common/settings/tables/webmail_options.h"
#include "platform/automation/object_factory.h"
#include "platform/paths.h"
#include "store/api/mail_layout.h"

namespace zv::automation::postoffice {
namespace {

using Type = Variant::Type;

// These are positions in the record object's values(), so they must follow the field order of the
// class whose table receives these members.
enum MailboxField : size_t { kPostoffice, kMailbox };

constexpr int16_t kMailboxScope = 2;

// The cast is unchecked: the members below may only be put in the table of a class whose objects
// are RecordObjects.
RecordObject& self(AutomationObject& o) { return static_cast<RecordObject&>(o); }

// Strips spaces only; tabs and line ends stay. For "  1 " both searches give index 2, so substr(2,
// 1) returns "1"; a text of nothing but spaces returns "" before the subtraction could use npos.
std::string trimBlanks(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The auto-responder file in the mailbox directory of this machine's mail
// layout (a custom postoffice root too, where delivery reads it), or "" when
// the postoffice or mailbox name is refused or there is no mail root.
std::string autoResponderFile(RecordObject& mailbox, const char* name) {
  const std::string& postoffice = mailbox.values()[kPostoffice].rawText();
  const std::string& box = mailbox.values()[kMailbox].rawText();
  std::string root = mailRootDirectory();
  if (root.empty()) return {};
  return zv::store::MailLayout(root).mailboxFile(postoffice, box, name);
}

// File contents are single-byte text.
std::string fileText(const std::string& utf8) { return toRecordText(utf8); }

// AUTORESPOND.CF_ keeps the reply text, and AUTORESPOND.CFG is a copy whose presence means the
// responder is on. Turning it on copies the first over the second, so the stored text must have
// been written before.
Variant setAutoResponderStatus(AutomationObject& o, std::vector<Variant>& args) {
  std::string stored = autoResponderFile(self(o), "AUTORESPOND.CF_");
  std::string active = autoResponderFile(self(o), "AUTORESPOND.CFG");
  // Every failure is ignored: a missing stored reply leaves the state as it was.
  if (!stored.empty()) {
    if (args[0].rawBool()) {
      path::copyFile(stored, active);
    } else {
      // Only the active copy goes; the stored text stays and can be switched on again later.
      path::removeFile(active);
    }
  }
  return Variant::longValue(1);
}

// Writes the stored file only. If the responder is already on, its active copy keeps the old text
// until SetAutoResponderStatus is called with true again.
Variant setAutoResponderContents(AutomationObject& o, std::vector<Variant>& args) {
  std::string stored = autoResponderFile(self(o), "AUTORESPOND.CF_");
  if (stored.empty()) return Variant::longValue(0);
  // Written whole, so a reader never sees half a reply.
  std::string contents = fileText(args[0].rawText()) + "\r\n\r\n" + fileText(args[1].rawText());
  return Variant::longValue(path::writeFileAtomic(stored, contents) ? 1 : 0);
}

// Returns the body alone, although the setter stores headers and body together. It reads the
// stored file, so the text is available while the responder is off.
Variant getAutoResponderContents(AutomationObject& o, std::vector<Variant>&) {
  std::string stored = autoResponderFile(self(o), "AUTORESPOND.CF_");
  if (stored.empty()) return Variant::text("");
  std::string contents;
  if (!path::readFile(stored, contents)) {
    // Opened for reading, created empty when missing.
    if (path::exists(stored) || !path::writeFileAtomic(stored, "")) return Variant::text("");
    // Reached only when the file was absent and has just been created. Testing exists() before the
    // write keeps a file that is present but unreadable from being replaced by an empty one.
    contents.clear();
  }
  // The first blank line ends the headers, so later blank lines in the body survive. In "Subject:
  // Away\r\n\r\nBack Monday" it is found at 13, and erasing 17 characters leaves "Back Monday".
  // Without a blank line the whole text is returned.
  size_t body = contents.find("\r\n\r\n");
  if (body != std::string::npos) contents.erase(0, body + 4);
  return Variant::text(fromRecordText(contents));
}

Variant getAutoResponderStatus(AutomationObject& o, std::vector<Variant>&) {
  std::string active = autoResponderFile(self(o), "AUTORESPOND.CFG");
  return Variant::boolean(!active.empty() && path::exists(active));
}

// A new option object on the mailbox option query.
ObjectRef optionFor(const std::string& postoffice, const std::string& mailbox, const char* valueName) {
  // Each call starts with a fresh object, so no Value is carried over from another option. All
  // three properties must be set before GetOption or SetOption, which send them to the front as
  // they stand.
  ObjectRef option = createObject("ZVAOSO.Option");
  putProperty(option, "Scope", Variant::integer(kMailboxScope));
  // Postoffice "acme" and mailbox "anna" give the query "acme/anna".
  putProperty(option, "Query", Variant::text(postoffice + "/" + mailbox));
  putProperty(option, "ValueName", Variant::text(valueName));
  return option;
}

ObjectRef optionOf(AutomationObject& o, const char* valueName) {
  return optionFor(self(o).values()[kPostoffice].rawText(), self(o).values()[kMailbox].rawText(), valueName);
}

// The method fills the object's Value, so the property can only be read afterwards. Its result is
// not looked at here: a query too long for the option's buffer leaves the fresh object's Value
// empty, and that is what the caller gets.
Variant getOption(ObjectRef option) {
  std::vector<Variant> none;
  callMethod(option, "GetOption", none);
  return getProperty(option, "Value");
}

Variant setOption(ObjectRef option, const Variant& value) {
  // SetOption sends the Value the object holds, so this has to come first.
  putProperty(option, "Value", value);
  std::vector<Variant> none;
  return callMethod(option, "SetOption", none);
}

struct ZoneOffset {
  const char* name;  // without " Standard Time"
  // The sign is the reverse of the usual GMT+n notation: in Pacific, 08:00 plus 480 minutes is
  // 16:00 GMT, while zones east of Greenwich are negative.
  int16_t minutes;
};

// Minutes to add to the zone's standard time to get GMT, in the order the
// names are compared.
constexpr ZoneOffset kZones[] = {
    {"Dateline", 720},         {"Samoa", 660},           {"Hawaiian", 600},          {"Alaskan", 540},
    {"Pacific", 480},          {"US Mountain", 420},     {"Mountain", 420},          {"Central America", 360},
    {"Central", 360},          {"Mexico", 360},          {"Canada Central", 360},    {"SA Pacific", 300},
    {"Eastern", 300},          {"US Eastern", 300},      {"Atlantic", 240},          {"SA Western", 240},
    {"Pacific SA", 240},       {"Newfoundland", 210},    {"E. South America", 180},  {"SA Eastern", 180},
    {"Greenland", 180},        {"Mid-Atlantic", 120},    {"Azores", 60},             {"Cape Verde", 60},
    {"Greenwich", 0},          {"GMT", 0},               {"W. Europe", -60},         {"Central Europe", -60},
    {"Romance", -60},          {"Central European", -60}, {"W. Central Africa", -60}, {"GTB", -120},
    {"E. Europe", -120},       {"Egypt", -120},          {"South Africa", -120},     {"FLE", -120},
    {"Israel", -120},          {"Arabic", -180},         {"Arab", -180},             {"Russian", -180},
    {"E. Africa", -180},       {"Iran", -210},           {"Arabian", -240},          {"Caucasus", -240},
    {"Afghanistan", -270},     {"Ekaterinburg", -300},   {"West Asia", -300},        {"India", -330},
    {"Nepal", -345},           {"N. Central Asia", -360}, {"Central Asia", -360},    {"Sri Lanka", -360},
    {"Myanmar", -390},         {"SE Asia", -420},        {"North Asia", -420},       {"China", -480},
    {"North Asia East", -480}, {"Singapore", -480},      {"W. Australia", -480},     {"Taipei", -480},
    {"Tokyo", -540},           {"Korea", -540},          {"Yakutsk", -540},          {"Cen. Australia", -570},
    {"AUS Central", -570},     {"E. Australia", -600},   {"AUS Eastern", -600},      {"West Pacific", -600},
    {"Tasmania", -600},        {"Vladivostok", -600},    {"Central Pacific", -660},  {"New Zealand", -720},
    {"Fiji", -720},            {"Tonga", -780},
};
// An entry added or dropped stops the build until this count is changed with it.
static_assert(std::size(kZones) == 74);

// Takes the full zone name, matched exactly and with case. "W. Europe Standard Time" has 23
// characters; without the 14 of the ending, "W. Europe" gives -60. An unknown name gives 0, the
// same as Greenwich.
int16_t gmtAdjustment(const std::string& zone) {
  constexpr std::string_view kEnding = " Standard Time";
  // The length test comes first because the subtraction is unsigned and would wrap for a shorter
  // text.
  if (zone.size() <= kEnding.size() || zone.compare(zone.size() - kEnding.size(), kEnding.size(), kEnding) != 0)
    return 0;
  std::string_view name(zone.data(), zone.size() - kEnding.size());
  for (const ZoneOffset& z : kZones)
    if (name == z.name) return z.minutes;
  return 0;
}

}  // namespace

void addMailboxSettings(MemberTable& t) {
  t.method("SetAutoResponderStatus", {{"bEnabled", Type::Boolean, false, false, {}}}, setAutoResponderStatus);
  t.method("SetAutoResponderContents",
           {{"Headers", Type::String, false, false, {}}, {"MessageBody", Type::String, false, false, {}}},
           setAutoResponderContents);
  t.method("GetAutoResponderContents", {}, getAutoResponderContents);
  t.method("GetAutoResponderStatus", {}, getAutoResponderStatus);

  t.method("GetTimeZone", {}, [](AutomationObject& o, std::vector<Variant>&) {
    return getOption(optionOf(o, "TimeZone"));
  });
  t.method("SetTimeZone", {{"TimeZone", Type::Empty, false, false, {}}},
           [](AutomationObject& o, std::vector<Variant>& args) { return setOption(optionOf(o, "TimeZone"), args[0]); });
  t.method("GetCharset", {}, [](AutomationObject& o, std::vector<Variant>&) {
    Variant value = getOption(optionOf(o, "CharSet"));
    // A value that is empty or only spaces counts as unset and falls back to the machine's
    // default; any other is returned untrimmed.
    if (trimBlanks(value.toText()).empty())
      return Variant::text(localRegistryString(zv::settings::webmail_options::DefaultCharacterset));
    return value;
  });
  t.method("SetCharset", {{"CharSet", Type::Empty, false, false, {}}},
           [](AutomationObject& o, std::vector<Variant>& args) {
             // Unlike SetTimeZone, the result of the store is dropped and the caller gets an empty
             // value.
             setOption(optionOf(o, "CharSet"), args[0]);
             return Variant();
           });
  t.method("GetGMTAdjustment", {{"TimeZone", Type::Empty, true, false, {}}},
           [](AutomationObject&, std::vector<Variant>& args) {
             // The parameter is declared without a fixed type, so the type is tested before the
             // raw text is read.
             if (args[0].type() != Type::String) return Variant::integer(0);
             return Variant::integer(gmtAdjustment(args[0].rawText()));
           });

  // The mailbox comes from the arguments, not from the object's record. For "anna" the annotation
  // is named "anna-AUTOSIG"; GetSignature must build the same name to find it.
  t.method("SetSignature",
           {{"Postoffice", Type::String, true, false, {}},
            {"Mailbox", Type::String, true, false, {}},
            {"SignitureText", Type::String, true, false, {}}},
           [](AutomationObject& o, std::vector<Variant>& args) {
             std::string text = args[2].rawText();
             return Variant::longValue(
                 annotationCall("AnnotationAdd", args[1].rawText() + "-AUTOSIG", args[0].rawText(), text, o.source()));
           });
  t.method("GetSignature",
           {{"Postoffice", Type::String, true, false, {}}, {"Mailbox", Type::String, true, false, {}}},
           [](AutomationObject& o, std::vector<Variant>& args) {
             return Variant::text(annotationText(args[1].rawText() + "-AUTOSIG", args[0].rawText(), o.source()));
           });

  t.method("GetAutoSignatureStatus",
           {{"sAccount", Type::Empty, true, false, {}}, {"sMailbox", Type::Empty, true, false, {}}},
           [](AutomationObject&, std::vector<Variant>& args) {
             try {
               // The spelling of this value name is the key of the option, so getter and setter
               // must keep it identical.
               ObjectRef option = optionFor(args[0].toText(), args[1].toText(), "AutoSignitureStatus");
               std::vector<Variant> none;
               if (callMethod(option, "GetOption", none).toLong() != 1) return Variant::longValue(0);
               // Only "1", with or without spaces around it, counts as on; "01" or "2" reads as 0.
               return Variant::longValue(trimBlanks(getProperty(option, "Value").toText()) == "1" ? 1 : 0);
             } catch (...) {
               return Variant::longValue(0);
             }
           });
  t.method("SetAutoSignatureStatus",
           {{"sAccount", Type::Empty, true, false, {}},
            {"sMailbox", Type::Empty, true, false, {}},
            {"lStatus", Type::Long, true, false, {}}},
           [](AutomationObject&, std::vector<Variant>& args) {
             // Any exception, from creating the option object to converting its result, becomes 0,
             // so a script sees a failed call instead of a raised error.
             try {
               ObjectRef option = optionFor(args[0].toText(), args[1].toText(), "AutoSignitureStatus");
               // The number is stored as decimal text without a range check: 1 reads back as 1,
               // but 5 is stored as "5" and GetAutoSignatureStatus reports 0 for it.
               return Variant::longValue(setOption(option, Variant::text(std::to_string(args[2].rawNumber()))).toLong());
             } catch (...) {
               return Variant::longValue(0);
             }
           });
}

}  // namespace zv::automation::postoffice
