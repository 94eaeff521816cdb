// Applying a translation: the base language's web content (the "SYS" or
// "EN" folder of the language root) is copied into the language's folder
// (<language root>/<abbreviation>) and the tokens of the copied pages and
// scripts (*.asp, *.ascx, *.aspx, *.js) are replaced by the language's
// values, written in UTF-8. Two forms:
//   - the window's, driven by the base map: each line names a search text
//     (prefix, token, suffix), the file it applies to or all of them, and a
//     fixed or English value; values come from the translation file;
//   - the command line's, driven by the translation alone: every token is
//     replaced in every page, without questions or messages.
// A rewritten page starts with one UTF-8 byte-order mark, its lines end in
// CR LF (an LF alone stays inside its line) with no line end after the last
// one, and it replaces the original under its file name in upper case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/language/token_files.h"

namespace zv::console {
class Ui;
}

namespace zv::language {

struct ApplyRequest {
  std::string application;
  std::string base;
  std::string language;
};

// The folders of a request.
struct LanguagePlaces {
  std::string root;            // the language root
  std::string baseFolder;      // <root>/SYS or <root>/EN
  std::string languageFolder;  // <root>/<abbreviation>
  std::string abbreviation;
};

// "" and the places when the request may run; else the message it is
// refused with ("Unknown language: French", ...). Nothing is touched.
std::string placeRequest(const ApplyRequest& request, LanguagePlaces& places);

// Makes the language folder and copies the base content into it. With a
// ui, an existing folder is first overwritten only on Yes; false on No.
bool createLanguageContent(const LanguagePlaces& places, zv::console::Ui* ui);

// The window's form: questions and messages through ui.
void applyTranslation(const ApplyRequest& request, zv::console::Ui& ui);
// The command line's form: "" when it ran, else the refusal.
std::string applyTranslationSilently(const ApplyRequest& request);
// The command line's form that also rewrites *.xml files (no control of
// the window starts it); false in every case, as it always was.
bool batchMergeLanguageTokens(const ApplyRequest& request);

// -- pieces -----------------------------------------------------------------

// A page's text as read: lines end at CR LF or a CR alone and are joined
// with CR LF, no line end after the last one.
std::string joinedPageLines(std::string_view bytes);
// Reads a page; false (after the log line "Error - could not find asp
// source: <path>") when it cannot be read.
bool readPage(const std::string& path, std::string& content);
// Writes content (with one byte-order mark in front) under the file name
// in upper case, in place of the page at path. Failures are ignored.
void writePage(const std::string& path, const std::string& content);

// A whole translation as the command-line form replaces it: the tokens in
// the code page, the values in UTF-8.
struct PreparedTranslation {
  std::vector<std::string> tokens;
  std::vector<std::string> values;
};
PreparedTranslation prepareTranslation(const Translation& translation);
// Replaces token 1, then token 2 in the result, and so on.
std::string translateText(std::string content, const PreparedTranslation& translation);
void translateFile(const std::string& path, const PreparedTranslation& translation);
// Subfolders first, then the pages of the folder itself.
void translateFolder(const std::string& folder, const PreparedTranslation& translation, bool withXml = false);

// The pages below a folder in the order the walks visit them.
std::vector<std::string> webFiles(const std::string& folder, bool withXml = false);

}  // namespace zv::language
