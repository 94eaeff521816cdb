// The token and language dialogs of the language tool and the file changes
// behind them: frmAddToken adds a text token to a base map, or removes one
// from it and, on request, from every translation beside it; frmAddLanguage
// asks for a new language, which the window appends to the language list
// when neither its name nor its abbreviation is taken.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console/controls.h"

namespace zv::console {
class Ui;
}

namespace zv::language {

enum class FileChange { Done, Missing, Failed, Refused };

// Appends TAB TAB TAB "[ZV_TXT-<name>]" TAB <value> (after a line end when
// the map does not end with one). Missing when there is no base map;
// Refused for a name or value with a TAB or a line break, which would make
// fields or lines of their own.
FileChange addTokenLine(const std::string& mapPath, std::string_view name, std::string_view value);
// Drops the lines whose field 4 is the token, through <map>D.
FileChange removeTokenFromBaseMap(const std::string& mapPath, std::string_view token);
// Drops the lines whose field 1 (without a stray first character that is
// not "[") is the token, through <translation>D.
FileChange removeTokenFromTranslation(const std::string& path, std::u16string_view token);
// The translations of a base map's application and base beside it:
// "<application>-<base>-tokens-*.map", matched with case.
std::vector<std::string> translationsBeside(const std::string& mapPath);

// The step after the language dialog: false (and the box that says why)
// when the name or the abbreviation is in the list already, when the name
// holds a control character or the abbreviation is no plain name (it names
// folders and files), or without a list; else the line is appended.
bool addLanguageToList(zv::console::Ui& ui, const std::string& listPath, std::string_view name,
                       std::string_view abbreviation);

class frmAddToken : public zv::console::Form {
 public:
  frmAddToken();
  void AddToken(zv::console::Ui& ui, const std::string& tokenFile);
  // entry: "<token>: <English value>" or a bare token.
  void RemoveToken(zv::console::Ui& ui, const std::string& tokenFile, const std::string& entry);

 private:
  void act();
  void tellFailure(FileChange change, const std::string& path);
  std::string tokenFile_;
  std::string mode_;
};

class frmAddLanguage : public zv::console::Form {
 public:
  frmAddLanguage();
  // True with the two texts when closed with OK and a name.
  bool AddLanguage(zv::console::Ui& ui, std::string& language, std::string& abbreviation);

 private:
  std::string language_, abbreviation_;
  bool accepted_ = false;
};

}  // namespace zv::language
