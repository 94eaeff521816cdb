// "Option": the editor of one mailbox preset, with the one control that
// suits the value's kind, and the console's tables of time zones and
// character sets, each entry with the name a mailbox option stores.
#include <cstdint>
#include <string>
#include <vector>

#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/zelvane_snapin.h"

namespace zv::console {
namespace {

struct Named {
  const char* text;
  const char* stored;
};

// In ascending offset.
constexpr Named kTimeZones[] = {
    {"(GMT-12:00) Eniwetok, Kwajalein", "Dateline Standard Time"},
    {"(GMT-11:00) Midway Island, Samoa", "Samoa Standard Time"},
    {"(GMT-10:00) Hawaii", "Hawaiian Standard Time"},
    {"(GMT-09:00) Alaska", "Alaskan Standard Time"},
    {"(GMT-08:00) Pacific Time (US & Canada); Tijuana", "Pacific Standard Time"},
    {"(GMT-07:00) Arizona", "US Mountain Standard Time"},
    {"(GMT-07:00) Mountain Time (US & Canada)", "Mountain Standard Time"},
    {"(GMT-06:00) Central America", "Central America Standard Time"},
    {"(GMT-06:00) Central Time (US & Canada)", "Central Standard Time"},
    {"(GMT-06:00) Mexico City", "Mexico Standard Time"},
    {"(GMT-06:00) Saskatchewan", "Canada Central Standard Time"},
    {"(GMT-05:00) Bogota, Lima, Quito", "SA Pacific Standard Time"},
    {"(GMT-05:00) Eastern Time (US & Canada)", "Eastern Standard Time"},
    {"(GMT-05:00) Indiana (East)", "US Eastern Standard Time"},
    {"(GMT-04:00) Atlantic Time (Canada)", "Atlantic Standard Time"},
    {"(GMT-04:00) Caracas, La Paz", "SA Western Standard Time"},
    {"(GMT-04:00) Santiago", "Pacific SA Standard Time"},
    {"(GMT-03:30) Newfoundland", "Newfoundland Standard Time"},
    {"(GMT-03:00) Brasilia", "E. South America Standard Time"},
    {"(GMT-03:00) Buenos Aires, Georgetown", "SA Eastern Standard Time"},
    {"(GMT-03:00) Greenland", "Greenland Standard Time"},
    {"(GMT-02:00) Mid-Atlantic", "Mid-Atlantic Standard Time"},
    {"(GMT-01:00) Azores", "Azores Standard Time"},
    {"(GMT-01:00) Cape Verde Is.", "Cape Verde Standard Time"},
    {"(GMT) Casablanca, Monrovia", "Greenwich Standard Time"},
    {"(GMT) Greenwich Mean Time : Dublin, Edinburgh, Lisbon, London", "GMT Standard Time"},
    {"(GMT+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna", "W. Europe Standard Time"},
    {"(GMT+01:00) Belgrade, Bratislava, Budapest, Ljubljana, Prague", "Central Europe Standard Time"},
    {"(GMT+01:00) Brussels, Copenhagen, Madrid, Paris", "Romance Standard Time"},
    {"(GMT+01:00) Sarajevo, Skopje, Sofija, Vilnius, Warsaw, Zagreb", "Central European Standard Time"},
    {"(GMT+01:00) West Central Africa", "W. Central Africa Standard Time"},
    {"(GMT+02:00) Athens, Istanbul, Minsk", "GTB Standard Time"},
    {"(GMT+02:00) Bucharest", "E. Europe Standard Time"},
    {"(GMT+02:00) Cairo", "Egypt Standard Time"},
    {"(GMT+02:00) Harare, Pretoria", "South Africa Standard Time"},
    {"(GMT+02:00) Helsinki, Riga, Tallinn", "FLE Standard Time"},
    {"(GMT+02:00) Jerusalem", "Israel Standard Time"},
    {"(GMT+03:00) Baghdad", "Arabic Standard Time"},
    {"(GMT+03:00) Kuwait, Riyadh", "Arab Standard Time"},
    {"(GMT+03:00) Moscow, St. Petersburg, Volgograd", "Russian Standard Time"},
    {"(GMT+03:00) Nairobi", "E. Africa Standard Time"},
    {"(GMT+03:30) Tehran", "Iran Standard Time"},
    {"(GMT+04:00) Abu Dhabi, Muscat", "Arabian Standard Time"},
    {"(GMT+04:00) Baku, Tbilisi, Yerevan", "Caucasus Standard Time"},
    {"(GMT+04:30) Kabul", "Afghanistan Standard Time"},
    {"(GMT+05:00) Ekaterinburg", "Ekaterinburg Standard Time"},
    {"(GMT+05:00) Islamabad, Karachi, Tashkent", "West Asia Standard Time"},
    {"(GMT+05:30) Calcutta, Chennai, Mumbai, New Delhi", "India Standard Time"},
    {"(GMT+05:45) Kathmandu", "Nepal Standard Time"},
    {"(GMT+06:00) Almaty, Novosibirsk", "N. Central Asia Standard Time"},
    {"(GMT+06:00) Astana, Dhaka", "Central Asia Standard Time"},
    {"(GMT+06:00) Sri Jayawardenepura", "Sri Lanka Standard Time"},
    {"(GMT+06:30) Rangoon", "Myanmar Standard Time"},
    {"(GMT+07:00) Bangkok, Hanoi, Jakarta", "SE Asia Standard Time"},
    {"(GMT+07:00) Krasnoyarsk", "North Asia Standard Time"},
    {"(GMT+08:00) Beijing, Chongqing, Hong Kong, Urumqi", "China Standard Time"},
    {"(GMT+08:00) Irkutsk, Ulaan Bataar", "North Asia East Standard Time"},
    {"(GMT+08:00) Kuala Lumpur, Singapore", "Singapore Standard Time"},
    {"(GMT+08:00) Perth", "W. Australia Standard Time"},
    {"(GMT+08:00) Taipei", "Taipei Standard Time"},
    {"(GMT+09:00) Osaka, Sapporo, Tokyo", "Tokyo Standard Time"},
    {"(GMT+09:00) Seoul", "Korea Standard Time"},
    {"(GMT+09:00) Yakutsk", "Yakutsk Standard Time"},
    {"(GMT+09:30) Adelaide", "Cen. Australia Standard Time"},
    {"(GMT+09:30) Darwin", "AUS Central Standard Time"},
    {"(GMT+10:00) Brisbane", "E. Australia Standard Time"},
    {"(GMT+10:00) Canberra, Melbourne, Sydney", "AUS Eastern Standard Time"},
    {"(GMT+10:00) Guam, Port Moresby", "West Pacific Standard Time"},
    {"(GMT+10:00) Hobart", "Tasmania Standard Time"},
    {"(GMT+10:00) Vladivostok", "Vladivostok Standard Time"},
    {"(GMT+11:00) Magadan, Solomon Is., New Caledonia", "Central Pacific Standard Time"},
    {"(GMT+12:00) Auckland, Wellington", "New Zealand Standard Time"},
    {"(GMT+12:00) Fiji, Kamchatka, Marshall Is.", "Fiji Standard Time"},
    {"(GMT+13:00) Nuku'alofa", "Tonga Standard Time"},
};

constexpr Named kCharacterSets[] = {
    {"ASCII", "US-ASCII"},
    {"UTF-8", "UTF-8"},
    {"Traditional Chinese (Big-5)", "Big5"},
    {"Chinese (Simplified GB)", "GB2312"},
    {"CNS 11643 plane 1", "x-cns11643-1"},
    {"CNS 11643 plane 2", "x-cns11643-2"},
    {"CP 1250 (Windows Latin-2)", "windows-1250"},
    {"CP 1251 (Windows Cyrillic)", "windows-1251"},
    {"CP 1252 (Windows Latin-1)", "windows-1252"},
    {"CP 1257 (Windows BalticRim)", "windows-1257"},
    {"CP 1258 (Windows Vietnamese)", "windows-1258"},
    {"CP 437", "cp437"},
    {"CP 850 (DOS Latin-1)", "cp850"},
    {"CP 864 (DOS Arabic)", "cp864"},
    {"CP 866", "cp866"},
    {"CP 874", "cp874"},
    {"EUC-JP", "EUC-JP"},
    {"EUC-KR", "EUC-KR"},
    {"EUC-TW", "X-EUC-TW"},
    {"Greek CCITT", "greek-ccitt"},
    {"HZ", "HZ-GB-2312"},
    {"ISO 2022-JP ('JIS')", "ISO-2022-JP"},
    {"ISO 2022-KR ('KSC')", "ISO-2022-KR"},
    {"ISO 5428", "ISO_5428"},
    {"ISO 8859-1 (Latin-1)", "ISO-8859-1"},
    {"ISO 8859-2 (Latin-2)", "ISO-8859-2"},
    {"ISO 8859-3 (Latin-3)", "ISO-8859-3"},
    {"ISO 8859-4 (Latin-4)", "ISO-8859-4"},
    {"ISO 8859-5 (Cyrillic)", "ISO-8859-5"},
    {"ISO 8859-6 (arabic)", "ISO-8859-6"},
    {"ISO 8859-7 (Greek)", "ISO-8859-7"},
    {"ISO 8859-8 (Hebrew)", "ISO-8859-8"},
    {"ISO 8859-9 (Latin-5)", "ISO-8859-9"},
    {"ISO-8859-15 (Latin 9)", "ISO-8859-15"},
    {"KOI8-R", "KOI8-R"},
    {"Mac OS Arabic", "x-mac-arabic"},
    {"Mac OS Croatian", "x-mac-croatian"},
    {"Mac OS Cyrillic", "x-mac-cyrillic"},
    {"Mac OS Farsi", "x-mac-farsi"},
    {"Mac OS Greek", "x-mac-greek"},
    {"Mac OS Hebrew", "x-mac-hebrew"},
    {"Mac OS Icelandic", "x-mac-icelandic"},
    {"Mac OS Latin-1", "x-mac-latin1"},
    {"Mac OS Roman", "mac"},
    {"Mac OS Romanian", "x-mac-romanian"},
    {"Mac OS Thai", "x-mac-thai"},
    {"Mac OS Turkish", "x-mac-turkish"},
    {"Mac OS Ukrainian", "x-mac-ukrainian"},
    {"Mac Romanian", "x-mac-centraleurroman"},
    {"Shift-JIS", "Shift_JIS"},
    {"Thai", "tis-620"},
    {"VISCII", "VISCII"},
    {"Windows Arabic", "windows-1256"},
    {"Windows Greek", "windows-1253"},
    {"Windows Hebrew", "windows-1255"},
    {"Windows Thai", "windows-874"},
    {"Windows Turkish", "windows-1254"},
};
// What Latin-5 was once stored as: still recognised, written anew as "ISO-8859-9".
constexpr const char* kOldLatin5 = "ISO-8859";

constexpr const char* kValueControls[] = {"cboEnabled", "txtNumber", "cboTimeZone", "cboCharacterset", "cboFormat"};

class OptionValueForm : public Form {
 public:
  OptionValueForm() : Form("frmOptionValue", "Option", kControls) {
    onClick("cmdOK", [this] { cmdOK_Click(); });
    onClick("cmdCancel", [this] { Unload(); });
  }

  // The control of the kind, filled and with the value chosen where it can be.
  void prepare(int16_t kind, const std::string& value) {
    kind_ = kind;
    result.clear();
    for (const char* name : kValueControls) control(name).setVisible(false);
    switch (kind) {
      case 1: {
        Control& list = control("cboEnabled");
        list.addItem("Enabled");
        list.addItem("Disabled");
        list.setListIndex(value == "0" ? 1 : 0);
        list.setVisible(true);
        break;
      }
      case 2: {
        Control& box = control("txtNumber");
        box.setText(value);
        box.setVisible(true);
        break;
      }
      case 3: fill(control("cboTimeZone"), kTimeZones, value, ""); break;
      case 4: fill(control("cboCharacterset"), kCharacterSets, value, kOldLatin5); break;
      case 5: {
        Control& list = control("cboFormat");
        list.addItem("HTML");
        list.addItem("Plain text");
        list.setVisible(true);
        break;
      }
      default: break;
    }
  }

  std::string result;

 private:
  template <size_t N>
  static void fill(Control& list, const Named (&table)[N], const std::string& value, const char* alias) {
    int chosen = 0;
    for (size_t i = 0; i < N; ++i) {
      list.addItem(table[i].text, static_cast<int64_t>(i));
      if (value == table[i].stored) chosen = static_cast<int>(i);
    }
    // The old Latin-5 name stands for the entry now stored as ISO-8859-9.
    if (*alias != '\0' && value == alias)
      for (size_t i = 0; i < N; ++i)
        if (std::string(table[i].stored) == "ISO-8859-9") chosen = static_cast<int>(i);
    list.setListIndex(chosen);
    list.setVisible(true);
  }

  template <size_t N>
  static std::string storedOf(const Control& list, const Named (&table)[N]) {
    const int index = list.listIndex();
    return index >= 0 && static_cast<size_t>(index) < N ? table[index].stored : "";
  }

  void cmdOK_Click() {
    switch (kind_) {
      case 1: result = control("cboEnabled").text(); break;
      case 2: result = control("txtNumber").text(); break;
      case 3: result = storedOf(control("cboTimeZone"), kTimeZones); break;
      case 4: result = storedOf(control("cboCharacterset"), kCharacterSets); break;
      case 5: result = control("cboFormat").listIndex() >= 0 ? control("cboFormat").text() : ""; break;
      default: result.clear(); break;
    }
    Unload();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label, .label = "Enter new value for option:", .frame = {12, 12, 300, 16}},
      {.name = "cboEnabled", .kind = ControlKind::Combo, .frame = {12, 34, 300, 20}, .visible = false},
      {.name = "txtNumber", .kind = ControlKind::Text, .frame = {12, 34, 300, 20}, .visible = false},
      {.name = "cboTimeZone", .kind = ControlKind::Combo, .frame = {12, 34, 300, 20}, .visible = false},
      {.name = "cboCharacterset", .kind = ControlKind::Combo, .frame = {12, 34, 300, 20}, .visible = false},
      {.name = "cboFormat", .kind = ControlKind::Combo, .frame = {12, 34, 300, 20}, .visible = false},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {152, 66, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {236, 66, 76, 24},
       .isCancel = true},
  };
  int16_t kind_ = 0;
};

}  // namespace

std::string frmOptionValue::GetValue(Zelvane& console, int16_t kind, const std::string& value) {
  try {
    // A fresh form each call: the lists never hold entries twice.
    OptionValueForm form;
    form.prepare(kind, value);
    console.ui().ShowModal(form);
    return form.result;
  } catch (const std::exception&) {
    return "";
  }
}

}  // namespace zv::console
