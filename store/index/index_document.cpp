// Index documents: creation, load with its error report, save, the empty
// index and the element search by ID.
#include "store/index/index_document.h"

#include <cstdio>

#include "platform/paths.h"
#include "store/api/store_settings.h"

namespace zv::store {
namespace {

// Makes, loads, saves and searches index documents, turning the document's own results into 1 or 0
// and printing a report where a failure needs one. A usable index has a BASEELEMENT root:
// CreateEmptyIndex appends it, and FindElementByID finds nothing without it. Callers that reuse a
// document clear it before the root is added.
constexpr const char* kDocumentClassV3 = "{F5078F32-C551-11D3-89B9-0000F81FE221}";
constexpr const char* kDocumentClassV4 = "{88D969C0-F192-11D4-A65F-0040963251E5}";
constexpr const char* kDocumentClassV6 = "{88D96A05-F192-11D4-A65F-0040963251E5}";

}  // namespace

const char* IndexDocumentClassFor(const std::string& xmlVersion) {
  // Only the first character counts, so "4.0" and "40" choose the same class; an empty setting
  // falls through to the default.
  if (!xmlVersion.empty() && xmlVersion[0] == '4') return kDocumentClassV4;
  if (!xmlVersion.empty() && xmlVersion[0] == '6') return kDocumentClassV6;
  return kDocumentClassV3;
}

const char* IndexDocumentClass() {
  // A static local is set once, even with several threads, so a later change of the setting has no
  // effect in this process.
  static const char* chosen = IndexDocumentClassFor(XmlVersionSetting());
  return chosen;
}

xml::XmlDocument* CreateIndexDocument(const char* failureMessage) {
  IndexDocumentClass();
  xml::XmlDocument* document = xml::XmlDocument::Create();
  if (!document && failureMessage && *failureMessage) printf("%s\n", failureMessage);
  // A few changed elements are written after the others (while they stay
  // in ID order), not the whole file again.
  if (document) document->SetBatchSaves(true);
  return document;
}

int LoadIndexFile(xml::XmlDocument* document, const std::string& path) {
  if (!document) return 0;
  xml::ParseError error;
  switch (document->LoadFile(path, &error)) {
    case xml::LoadStatus::Loaded: return 1;
    case xml::LoadStatus::Missing: return 0;
    case xml::LoadStatus::ParseError:
      printf("Error:\nCode = 0x%x\nSource = Line : %ld; Char : %ld\nError Description = %s\n",
             static_cast<unsigned>(error.code), error.line, error.column, error.reason.c_str());
      return 0;
    case xml::LoadStatus::ReadError:
      printf("Error:\nCode = %08lx\nCode meaning = %s\nSource = %s\nError Description = %s\n",
             static_cast<unsigned long>(error.code), zv::path::errorText(static_cast<uint32_t>(error.code)).c_str(),
             path.c_str(), error.reason.c_str());
      return 0;
  }
  return 0;
}

// The reason text comes from the document, while the code comes from the platform's last error.
int SaveIndexFile(xml::XmlDocument* document, const std::string& path, const BeforeReplace* before, int* syncLater) {
  // Set before anything can fail, so the caller never reads a stale value after an early return.
  if (syncLater) *syncLater = -1;
  if (!document) {
    printf("Context: Saving Index File to Folder\nError: Unknown Error\n");
    return 0;
  }
  std::string reason;
  if (document->SaveFile(path, &reason, before, syncLater)) return 1;
  // Read before the printing, which could itself change the last error.
  uint32_t code = zv::path::lastError();
  // The low 16 bits are put into the HRESULT form of a system error: code 5 prints as 80070005.
  printf("Context: Saving Index File to Folder\nError:\nCode = %08lx\nCode meaning = %s\nSource = %s\n"
         "Error Description = %s\n",
         static_cast<unsigned long>(0x80070000u | (code & 0xFFFF)), zv::path::errorText(code).c_str(), path.c_str(),
         reason.c_str());
  return 0;
}

int CreateEmptyIndex(xml::XmlDocument* document) {
  if (!document) return 0;
  xml::XmlNode* root = document->CreateElement("BASEELEMENT");
  if (!root) return 0;
  return document->AppendChild(nullptr, root) ? 1 : 0;
}

xml::XmlDocument* LoadEmptyIndex(xml::XmlDocument* document) {
  bool made = false;
  if (!document) {
    document = CreateIndexDocument(kIncompatibleXmlMessage);
    if (!document) return nullptr;
    // Remembers whose reference it is: on failure only a document made here is released, never the
    // caller's.
    made = true;
  }
  document->Clear();
  if (CreateEmptyIndex(document)) return document;
  if (made) document->Release();
  return nullptr;
}

xml::XmlNode* FindElementByID(xml::XmlDocument* document, const std::string& id) {
  if (!document) return nullptr;
  xml::XmlNode* root = document->DocumentElement();
  // A document with another root isn't a folder index, so its IDs are not searched.
  if (!root || xml::NodeName(root) != "BASEELEMENT") return nullptr;
  return document->ElementById(id);
}

}  // namespace zv::store
