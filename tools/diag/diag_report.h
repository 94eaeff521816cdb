// The diagnostic report page: one HTML file written front to back while the
// tests run. Every writer goes through Report; "\n" in a piece is written as
// CR LF. Outside data is escaped by the caller with html() before it goes in;
// the page's own markup is written as it is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace zv::diag {

// Outside text made safe for the page: & < > " ' as entities.
std::string html(std::string_view text);
// A query-string value: everything but unreserved characters as %XX.
std::string urlEncode(std::string_view text);

// The status of a check that has nothing to check on this server (the
// queue of a service that is not installed, a web server that is not there).
inline constexpr std::string_view kNotApplicable = "N/A";
inline constexpr std::string_view kPass = "Pass";
inline constexpr std::string_view kWarn = "Warn";
inline constexpr std::string_view kFail = "Fail";

// How a status cell is written: Sized <TD CLASS="CellPass" WIDTH=30>Pass</TD>,
// Plain <TD class="CellPass">Pass</TD> (the network and store tables' form).
enum class CellForm { Sized, Plain };

class Report {
 public:
  explicit Report(std::string helpSite) : helpSite_(std::move(helpSite)) {}
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // A new file beside path (owner-only) that commit() renames over path, so
  // a link planted at the name is replaced, never followed. False with errno.
  bool create(const std::string& path);
  // Flushes, syncs and renames into place; false when any write failed.
  bool commit();
  // Writes into a string instead of a file (for checking the writers).
  void captureInto(std::string* out) { capture_ = out; }
  bool open() const { return file_ != nullptr || capture_ != nullptr; }

  void put(std::string_view piece);
  // While on, a check's Fail or Warn is written as N/A: the section checks
  // what nothing on this server uses.
  void setNotApplicable(bool on) { notApplicable_ = on; }
  // The cell of a check's status (kPass, kWarn, kFail, kNotApplicable).
  void statusCell(std::string_view status, CellForm form = CellForm::Sized);
  // A table of one N/A row: what is not there, and why the section's rows
  // that follow mean nothing here.
  void writeNotApplicableNote(std::string_view detail, std::string_view data, std::string_view response);
  const std::string& helpSite() const { return helpSite_; }
  // <a href="<help site><path>">label</a>, with target=_new when asked.
  std::string helpLink(std::string_view path, std::string_view label, bool newWindow = false) const;

  int writePageHead();
  void writeBanner(std::string_view forumAddress);
  int writeSectionHeading(std::string_view title, std::string_view introduction);
  int openTestTable();
  int closeTestTable();
  int writeHeaderRow(std::string_view a, std::string_view b, std::string_view c, std::string_view d);
  int writeUsualHeaderRow() { return writeHeaderRow("Test Detail", "Test Data", "Test Response", "Status"); }
  int writeStatusRow(std::string_view detail, std::string_view data, std::string_view response,
                     std::string_view status);
  int beginResultRow(std::string_view detail, std::string_view data);
  int endResultRow(std::string_view status);
  int writeErrorCodeRow(std::string_view detail, std::string_view data, std::string_view code,
                        std::string_view message, std::string_view status);
  int writePageFooter();

 private:
  std::string helpSite_;
  std::string path_;
  std::string tempPath_;
  FILE* file_ = nullptr;
  std::string* capture_ = nullptr;
  bool failed_ = false;
  bool notApplicable_ = false;
};

// The 188 x 60, 8-bit logo as a BMP file (header, 256-entry palette, rows).
std::string logoBitmap();
// Writes it through a new temporary file renamed over path, mode 0600.
bool writeLogoBitmap(const std::string& path);

}  // namespace zv::diag
