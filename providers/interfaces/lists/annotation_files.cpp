// Annotation text files of a postoffice.
#include "providers/interfaces/lists/annotation_files.h"

#include <sys/stat.h>

#include <cstring>

#include "common/settings/tables/root.h"
#include "platform/home.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::lists {

namespace {

// A text field up to its zero byte, never past its width.
template <size_t N>
std::string_view fieldText(const char (&field)[N]) {
  return std::string_view(field, strnlen(field, N));
}

// The reader takes a file in pieces of at most this many characters; a
// piece also ends after a line end.
constexpr size_t kPieceLength = 2047;
constexpr size_t kTextLimit = sizeof(AnnotationRecord::Text) - 1;

std::string configurationDirectory() {
  const std::string configured = zv::settings::readText(zv::settings::root::ConfigurationDirectory);
  if (!configured.empty()) return zv::path::toNative(configured);
  // An installation that was never configured keeps its tables in config/.
  return zv::path::join(zv::home::homeDirectory(), "config");
}

std::optional<std::string> annotationFolder(std::string_view postoffice) {
  if (!zv::names::isValidComponent(postoffice)) return std::nullopt;
  return zv::path::resolve(
      zv::path::join(configurationDirectory(), "POSTOFFICES/" + std::string(postoffice) + "/ANNOTATIONS"));
}

}  // namespace

std::optional<std::string> AnnotationFilePath(std::string_view postoffice, std::string_view name) {
  if (!zv::names::isValidComponent(name)) return std::nullopt;
  auto folder = annotationFolder(postoffice);
  if (!folder) return std::nullopt;
  return zv::path::resolve(zv::path::join(*folder, std::string(name) + ".TXT"));
}

std::string AnnotationFileContents(std::string_view text) {
  std::string contents;
  contents.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') contents.push_back('\r');
    contents.push_back(c);
  }
  return contents;
}

std::string AnnotationTextOf(std::string_view contents) {
  std::string text;
  text.reserve(contents.size());
  for (size_t i = 0; i < contents.size(); ++i) {
    if (contents[i] == '\r' && i + 1 < contents.size() && contents[i + 1] == '\n') continue;
    text.push_back(contents[i]);
  }
  return text;
}

int AnnotationAdd(const AnnotationRecord& record) {
  auto path = AnnotationFilePath(fieldText(record.Postoffice), fieldText(record.Name));
  if (!path) return 0;
  // Only the last folder is made: a postoffice without a folder gets none.
  zv::path::makeFolder(zv::path::parent(*path));
  std::string_view text = fieldText(record.Text);
  if (text.size() > kTextLimit) text = text.substr(0, kTextLimit);
  return zv::path::writeFileAtomic(*path, AnnotationFileContents(text)) ? 1 : 0;
}

int AnnotationGet(AnnotationRecord& record) {
  auto path = AnnotationFilePath(fieldText(record.Postoffice), fieldText(record.Name));
  if (!path) return 0;
  record.Text[0] = '\0';
  std::string contents;
  if (!zv::path::readFile(*path, contents)) return 0;
  std::string file = AnnotationTextOf(contents);

  size_t length = 0;
  size_t start = 0;
  while (start < file.size()) {
    size_t lineEnd = file.find('\n', start);
    size_t pieceEnd = lineEnd == std::string::npos ? file.size() : lineEnd + 1;
    if (pieceEnd - start > kPieceLength) pieceEnd = start + kPieceLength;
    size_t pieceLength = pieceEnd - start;
    // A piece that does not fit is skipped; a later, shorter one may still.
    if (length + pieceLength <= kTextLimit) {
      memcpy(record.Text + length, file.data() + start, pieceLength);
      length += pieceLength;
    }
    start = pieceEnd;
  }
  record.Text[length] = '\0';
  return 1;
}

int AnnotationRemove(AnnotationRecord& record) {
  auto path = AnnotationFilePath(fieldText(record.Postoffice), fieldText(record.Name));
  if (!path) return 0;
  record.Text[0] = '\0';
  zv::path::removeFile(*path);
  return 1;
}

}  // namespace zv::lists
