// Annotations as the list front keeps them itself: one text file per
// annotation, <Configuration Directory>/POSTOFFICES/<Postoffice>/ANNOTATIONS/
// <Name>.TXT, written in text mode (each LF of the text is CR LF on disk,
// nothing else added) and read back with LF line ends.
//
// The postoffice and annotation names are single path components; a name that
// is empty, holds a separator or a control character, or is "." or "..", is
// refused with 0 before any file is touched.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "providers/interfaces/lists/list_records.h"

namespace zv::lists {

// The annotation's file (resolved without regard to case); nothing when a
// name is refused. The configuration directory is read at every call.
std::optional<std::string> AnnotationFilePath(std::string_view postoffice, std::string_view name);

// Creates the postoffice's ANNOTATIONS folder when missing (never the
// postoffice folder itself) and replaces the file whole with Text. 1 when
// written, 0 otherwise.
int AnnotationAdd(const AnnotationRecord& record);
// Empties Text and fills it from the file, in pieces of at most 2047
// characters (a piece ends after a line end), each appended only when the
// whole stays within 8191 characters. 0 when the file cannot be read.
int AnnotationGet(AnnotationRecord& record);
// Empties Text and deletes the file; 1 whether or not there was one.
int AnnotationRemove(AnnotationRecord& record);

// The file contents for a text (LF -> CR LF) and the text for file contents
// (CR LF -> LF).
std::string AnnotationFileContents(std::string_view text);
std::string AnnotationTextOf(std::string_view contents);

}  // namespace zv::lists
