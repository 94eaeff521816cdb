// The line decoders of the attachment walk: the MIME boundary of a header
// line, one uuencoded line, one quoted-printable line and one base64 line.
// Each works on a whole line and writes into a growing byte string, so no
// line is ever cut to a fixed buffer.
#pragma once

#include <string>
#include <string_view>

namespace zv::antivirus {

// The boundary named by a header line: after "boundary=" (any case), the
// text between the next two double quotes (no closing quote: the rest of the
// line without its last character), or, unquoted, the text up to the line
// feed (a CR before it stays). False when there is none.
bool GetBoundary(std::string_view line, std::string& boundary);

// Standard uudecoding of one line without its line end: the first character
// gives the byte count ((c - 32) AND 63; 0 ends), each group of four
// characters three bytes. Bytes the line has no characters for are not
// made up. Appends to output; returns the number of bytes.
int UudecodeLine(std::string_view line, std::string& output);

// One quoted-printable line (its LF or CR LF is removed first): "=" at the
// end is a soft break, "=XX" a byte, "=" in the second-to-last place stays,
// any other "=" is dropped. CR LF is appended unless the line ended in a
// soft break. Appends to output.
void DecodeQuotedPrintableLine(std::string_view line, std::string& output);

// One base64 line cut at its line feed. A line with a character outside
// the alphabet adds nothing. Appends to output; returns the bytes added.
int DecodeBase64Line(std::string_view line, std::string& output);

}  // namespace zv::antivirus
