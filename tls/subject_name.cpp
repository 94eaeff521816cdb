// X.500 strings of certificate names.
#include "tls/subject_name.h"

#include <cstring>

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include "common/charset.h"

namespace zv::tls {

namespace {

struct AttributeKey {
  const char* oid;
  const char* key;
};

constexpr AttributeKey kKeys[] = {
    {"2.5.4.3", "CN"},
    {"2.5.4.4", "SN"},
    {"2.5.4.5", "SERIALNUMBER"},
    {"2.5.4.6", "C"},
    {"2.5.4.7", "L"},
    {"2.5.4.8", "S"},
    {"2.5.4.9", "STREET"},
    {"2.5.4.10", "O"},
    {"2.5.4.11", "OU"},
    {"2.5.4.12", "T"},
    {"2.5.4.13", "Description"},
    {"2.5.4.17", "PostalCode"},
    {"2.5.4.18", "POBox"},
    {"2.5.4.20", "Phone"},
    {"2.5.4.42", "G"},
    {"2.5.4.43", "I"},
    {"2.5.4.46", "dnQualifier"},
    {"1.2.840.113549.1.9.1", "E"},
    {"0.9.2342.19200300.100.1.25", "DC"},
};

// The last argument of OBJ_obj2txt asks for the dotted number even where OpenSSL knows a name,
// since the table is searched by number.
std::string keyOf(const ASN1_OBJECT* object) {
  char oid[128];
  if (OBJ_obj2txt(oid, sizeof oid, object, 1) <= 0) return "OID.";
  for (const AttributeKey& k : kKeys)
    if (std::strcmp(oid, k.oid) == 0) return k.key;
  return std::string("OID.") + oid;
}

// UTF-8 to the 8-bit code page; a broken sequence reads as "?".
std::string toAnsi(const unsigned char* utf8, int length) {
  std::wstring wide;
  for (int i = 0; i < length;) {
    const unsigned char c = utf8[i];
    // extra is the number of continuation bytes the lead byte announces. It stays -1 for a byte
    // that cannot start a sequence, such as a stray 0x80.
    int extra = -1;
    char32_t code = 0;
    if (c < 0x80) extra = 0, code = c;
    else if ((c & 0xE0) == 0xC0) extra = 1, code = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) extra = 2, code = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) extra = 3, code = c & 0x07;
    // The bound is checked before any continuation byte is read, so a sequence cut off at the end
    // counts as broken. For C3 A9, extra is 1 and code goes from 3 to (3 << 6) | 0x29 = 0xE9.
    bool ok = extra >= 0 && i + extra < length;
    for (int k = 1; ok && k <= extra; ++k) {
      if ((utf8[i + k] & 0xC0) != 0x80) ok = false;
      code = (code << 6) | (utf8[i + k] & 0x3F);
    }
    // Just one byte is skipped, so that the text after a broken sequence survives: C3 41 gives
    // "?A".
    if (!ok) {
      wide += L'?';
      ++i;
      continue;
    }
    // A zero inside a value would end the text early.
    wide += code == 0 ? L'?' : static_cast<wchar_t>(code);
    i += extra + 1;
  }
  std::string out(wide.size() + 1, '\0');
  WideToAnsi(wide.c_str(), out.data(), static_cast<int>(out.size()));
  out.resize(std::strlen(out.c_str()));
  return out;
}

// An empty value needs quotes too, and so do spaces at either end, which would otherwise blend
// into the separators.
bool needsQuotes(const std::string& value) {
  if (value.empty() || value.front() == ' ' || value.back() == ' ') return true;
  return value.find_first_of(",+=\"\r\n<>#;") != std::string::npos;
}

// A quote inside the value is doubled: Example, Inc becomes "Example, Inc", and A "B" becomes "A
// ""B""".
std::string quoted(const std::string& value) {
  if (!needsQuotes(value)) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// An entry whose value cannot be converted still appears, as an empty quoted value such as CN="",
// so the other attributes keep their places. A null name gives an empty string.
std::string FormatSubjectName(X509_NAME* name) {
  std::string text;
  if (!name) return text;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    const std::string value = n >= 0 ? toAnsi(utf8, n) : std::string();
    if (utf8) OPENSSL_free(utf8);
    if (!text.empty()) text += ", ";
    text += keyOf(X509_NAME_ENTRY_get_object(entry)) + "=" + quoted(value);
  }
  return text;
}

}  // namespace zv::tls
