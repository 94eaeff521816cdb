// The folder index file: its exact shape on disk, loading and its reports,
// the _index.blk lock with its stale and live holders, and the locked save.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "store/api/file_replace.h"
#include "store/api/folder_status.h"
#include "store/files/flag_files.h"
#include "store/index/fixed_record.h"
#include "store/index/index_append.h"
#include "store/index/index_document.h"
#include "store/index/index_files.h"
#include "store/index/index_lock.h"
#include "store/index/index_record.h"
#include "store/index/index_save.h"
#include "store/index/last_uid.h"
#include "store/tests/store_test_home.h"
#include "store/xml/node_text.h"
#include "store/xml/parsed_cache.h"
#include "store/xml/xml_document.h"

namespace zv::store {
namespace {

using Clock = std::chrono::steady_clock;
using storetest::Exists;
using storetest::ReadBytes;
using storetest::WriteBytes;

xml::XmlNode* addElement(xml::XmlDocument* doc, const char* id, const char* uid) {
  xml::XmlNode* element = doc->AppendChild(doc->DocumentElement(), doc->CreateElement("ELEMENT"));
  xml::SetAttribute(element, "ID", id);
  xml::SetAttribute(element, "UID", uid);
  return element;
}

void addChild(xml::XmlDocument* doc, xml::XmlNode* element, const char* name, const char* text) {
  std::string copy = text;
  SetNodeText(doc->AppendChild(element, doc->CreateElement(name)), copy.data());
}

// Two messages: A seen, B deleted and recent.
xml::XmlDocument* twoMessages() {
  xml::XmlDocument* doc = LoadEmptyIndex(nullptr);
  EXPECT_EQ(SetLastUid(doc, 2), 0);  // the attribute is made
  EXPECT_EQ(SetLastUid(doc, 2), 2);
  xml::XmlNode* a = addElement(doc, "A.MAI", "1");
  addChild(doc, a, "SUBJECT", "Hi & bye");
  addChild(doc, a, "READ", "1");
  addChild(doc, a, "FLAGSTATUS", "\\Seen");
  xml::XmlNode* b = addElement(doc, "B.MAI", "2");
  addChild(doc, b, "FLAGSTATUS", "\\Deleted \\Recent");
  return doc;
}

TEST(IndexDocument, RoundTripKeepsTheShapeOnDisk) {
  std::string folder = storetest::FreshFolder("index-round-trip");
  xml::XmlDocumentRef doc(twoMessages());
  ASSERT_EQ(SaveIndexFile(doc.get(), folder + "/_index.xml"), 1);
  EXPECT_EQ(ReadBytes(folder + "/_index.xml"),
            "<BASEELEMENT LASTUID=\"2\">"
            "<ELEMENT ID=\"A.MAI\" UID=\"1\"><SUBJECT>Hi &amp; bye</SUBJECT><READ>1</READ>"
            "<FLAGSTATUS>\\Seen</FLAGSTATUS></ELEMENT>"
            "<ELEMENT ID=\"B.MAI\" UID=\"2\"><FLAGSTATUS>\\Deleted \\Recent</FLAGSTATUS></ELEMENT>"
            "</BASEELEMENT>\n");

  xml::XmlDocumentRef loaded(CreateIndexDocument(kIncompatibleXmlMessage));
  ASSERT_EQ(LoadIndexFile(loaded.get(), folder + "/_INDEX.XML"), 1);  // any case
  xml::XmlNode* a = FindElementByID(loaded.get(), "A.MAI");
  ASSERT_NE(a, nullptr);
  std::string subject;
  EXPECT_EQ(GetNodeText(a, "SUBJECT", subject), 1);
  EXPECT_EQ(subject, "Hi & bye");
  EXPECT_EQ(GetLastUid(loaded.get()), 2);
  EXPECT_EQ(xml::CountChildElements(loaded->DocumentElement(), "ELEMENT"), 2);

  FolderStatus status;
  ComputeFolderStatus(loaded.get(), &status);
  EXPECT_EQ(status.Messages, 2);
  EXPECT_EQ(status.Seen, 1);
  EXPECT_EQ(status.Deleted, 1);
  EXPECT_EQ(status.Recent, 1);
  EXPECT_EQ(status.FirstUnseen, 2);
  EXPECT_EQ(status.LastUid, 2);

  // The file written from a computed status holds the bytes of the one
  // written from the document.
  ASSERT_EQ(WriteFolderStatusFile(folder, loaded.get()), 1);
  const std::string fromDocument = ReadBytes(folder + "/_FOLDER.DAT");
  EXPECT_EQ(fromDocument, std::string(reinterpret_cast<const char*>(&status), sizeof status));
  std::filesystem::remove(folder + "/_FOLDER.DAT");
  ASSERT_EQ(WriteFolderStatusFile(folder, status), 1);
  EXPECT_EQ(ReadBytes(folder + "/_FOLDER.DAT"), fromDocument);
}

// A status file prepared aside changes nothing until it is committed, and
// one left uncommitted leaves nothing behind.
TEST(FolderStatusReplacement, TakesItsPlaceOnlyWhenCommitted) {
  const std::string folder = storetest::FreshFolder("status-replacement");
  const std::string path = folder + "/_FOLDER.DAT";
  FolderStatus before{};
  before.Messages = 1;
  ASSERT_EQ(WriteFolderStatusFile(folder, before), 1);
  FolderStatus after = before;
  after.Messages = 2;
  auto asBytes = [](const FolderStatus& status) {
    return std::string(reinterpret_cast<const char*>(&status), sizeof status);
  };
  auto entries = [&folder] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
  };
  {
    FolderStatusReplacement dropped;
    ASSERT_TRUE(dropped.Prepare(folder, after));
    EXPECT_EQ(ReadBytes(path), asBytes(before));
  }
  EXPECT_EQ(ReadBytes(path), asBytes(before));
  EXPECT_EQ(entries(), 1u);  // no file aside left
  FolderStatusReplacement kept;
  ASSERT_TRUE(kept.Prepare(folder, after));
  EXPECT_EQ(ReadBytes(path), asBytes(before));
  EXPECT_EQ(kept.Commit(), 1);
  EXPECT_EQ(ReadBytes(path), asBytes(after));
  EXPECT_EQ(entries(), 1u);
  // A file that holds the status already is left as it is.
  struct stat was {};
  ASSERT_EQ(::stat(path.c_str(), &was), 0);
  FolderStatusReplacement same;
  ASSERT_TRUE(same.Prepare(folder, after));
  EXPECT_EQ(same.Commit(), 1);
  struct stat now {};
  ASSERT_EQ(::stat(path.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, was.st_ino);
}

// A status file in place takes each new record where it lies, by either
// way of writing it; a link or a file of another size in its place is
// replaced whole, and a link's target is never written.
TEST(FolderStatusFile, ChangesTheFileInPlaceAndReplacesAnythingElse) {
  const std::string folder = storetest::FreshFolder("status-in-place");
  const std::string path = folder + "/_FOLDER.DAT";
  auto asBytes = [](const FolderStatus& status) {
    return std::string(reinterpret_cast<const char*>(&status), sizeof status);
  };
  auto inode = [](const std::string& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 ? info.st_ino : 0;
  };
  FolderStatus status{};
  status.Messages = 1;
  ASSERT_EQ(WriteFolderStatusFile(folder, status), 1);
  const ino_t first = inode(path);
  for (int n = 2; n <= 5; ++n) {
    const std::string before = asBytes(status);
    status.Messages = n;
    status.Flagged = n - 1;
    if (n % 2 == 0) {
      FolderStatusReplacement replacement;
      ASSERT_TRUE(replacement.Prepare(folder, status));
      EXPECT_EQ(ReadBytes(path), before);
      EXPECT_EQ(replacement.Commit(), 1);
    } else {
      ASSERT_EQ(WriteFolderStatusFile(folder, status), 1);
    }
    EXPECT_EQ(ReadBytes(path), asBytes(status)) << n;
    EXPECT_EQ(inode(path), first) << n;
  }
  const std::string target = folder + "/elsewhere";
  WriteBytes(target, asBytes(status));
  ASSERT_TRUE(std::filesystem::remove(path));
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  status.Messages = 9;
  {
    FolderStatusReplacement replacement;
    ASSERT_TRUE(replacement.Prepare(folder, status));
    EXPECT_EQ(replacement.Commit(), 1);
  }
  EXPECT_NE(ReadBytes(target), asBytes(status));
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(ReadBytes(path), asBytes(status));
  WriteBytes(path, "short");
  status.Messages = 10;
  ASSERT_EQ(WriteFolderStatusFile(folder, status), 1);
  EXPECT_EQ(ReadBytes(path), asBytes(status));
}

TEST(IndexDocument, FindsElementsByTheirIdAsData) {
  xml::XmlDocumentRef doc(twoMessages());
  EXPECT_NE(FindElementByID(doc.get(), "B.MAI"), nullptr);
  EXPECT_EQ(FindElementByID(doc.get(), "b.mai"), nullptr);
  EXPECT_EQ(FindElementByID(doc.get(), "X\"] | //ELEMENT[@ID=\"B.MAI"), nullptr);
  EXPECT_EQ(FindElementByID(doc.get(), "X' or '1'='1"), nullptr);
  EXPECT_EQ(FindElementByID(nullptr, "A.MAI"), nullptr);
}

TEST(IndexDocument, UidCounterFallsBackToTheChildCount) {
  xml::XmlDocumentRef doc(CreateIndexDocument(""));
  EXPECT_EQ(GetLastUid(doc.get()), 0);
  ASSERT_TRUE(doc->LoadText("<BASEELEMENT><ELEMENT/><ELEMENT/><ELEMENT/></BASEELEMENT>"));
  EXPECT_EQ(GetLastUid(doc.get()), 3);
}

TEST(IndexDocument, AMissingFileIsQuietAndBrokenXmlIsReported) {
  std::string folder = storetest::FreshFolder("index-load");
  xml::XmlDocumentRef doc(CreateIndexDocument(""));
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadIndexFile(doc.get(), folder + "/_index.xml"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  WriteBytes(folder + "/_index.xml", "<BASEELEMENT>\n<ELEMENT></BASEELEMENT>");
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadIndexFile(doc.get(), folder + "/_index.xml"), 0);
  std::string report = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(report.starts_with("Error:\nCode = 0x")) << report;
  EXPECT_NE(report.find("Source = Line : 2; Char : "), std::string::npos) << report;
  EXPECT_NE(report.find("Error Description = "), std::string::npos) << report;

  WriteBytes(folder + "/_index.xml",
             "<!DOCTYPE BASEELEMENT [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><BASEELEMENT>&e;</BASEELEMENT>");
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadIndexFile(doc.get(), folder + "/_index.xml"), 0);
  EXPECT_TRUE(testing::internal::GetCapturedStdout().starts_with("Error:"));
}

TEST(IndexDocument, XmlVersionChoosesTheDocumentClass) {
  const char* version3 = "{F5078F32-C551-11D3-89B9-0000F81FE221}";
  EXPECT_STREQ(IndexDocumentClassFor("6.0"), "{88D96A05-F192-11D4-A65F-0040963251E5}");
  EXPECT_STREQ(IndexDocumentClassFor("4.0"), "{88D969C0-F192-11D4-A65F-0040963251E5}");
  EXPECT_STREQ(IndexDocumentClassFor("5"), version3);
  EXPECT_STREQ(IndexDocumentClassFor("0"), version3);
  EXPECT_STREQ(IndexDocumentClassFor(""), version3);
}

TEST(IndexDocument, EmptyIndexHasOneRoot) {
  xml::XmlDocumentRef doc(CreateIndexDocument(""));
  EXPECT_EQ(CreateEmptyIndex(doc.get()), 1);
  EXPECT_EQ(CreateEmptyIndex(doc.get()), 0);  // a second root is refused
  EXPECT_EQ(doc->SaveText(), "<BASEELEMENT/>\n");
  EXPECT_EQ(LoadEmptyIndex(doc.get()), doc.get());
}

// The store's own writer gives the bytes libxml2 gives, for every kind of
// content an index holds; what it does not write, libxml2 writes.
TEST(IndexDocument, TheStoresWriterWritesWhatLibxmlWrites) {
  const char* texts[] = {
      "<BASEELEMENT/>",
      "<BASEELEMENT LASTUID=\"7\"><ELEMENT ID=\"A.MAI\" UID=\"1\"><FLAGSTATUS>\\SEEN \\RECENT</FLAGSTATUS>"
      "<READ>1</READ><SUBJECT/><SIZE></SIZE></ELEMENT></BASEELEMENT>",
      "<R a=\"&lt;&gt;&amp;&quot;'\" b=\"tab&#9;line&#10;cr&#13;\"><T>&lt;b&gt; &amp; &quot;quoted&quot; 'x'</T>"
      "<T>cr&#13;lf\n tab\t</T></R>",
      "<R><A><B><C>deep</C></B></A><A/></R>",
      // 8-bit text and names with a prefix: libxml2's own writer.
      "<R><S>Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC</S></R>",
      "<R xmlns:x=\"urn:x\"><x:A>1</x:A></R>",
      "<R><!-- a comment --><A>1</A></R>",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    xml::XmlDocumentRef doc(xml::XmlDocument::Create());
    ASSERT_TRUE(doc->LoadText(text));
    EXPECT_EQ(doc->SaveText(), doc->SaveTextWithLibrary());
  }
  // Values set through the helpers (an empty text, characters to escape).
  xml::XmlDocumentRef doc(CreateIndexDocument(""));
  ASSERT_EQ(CreateEmptyIndex(doc.get()), 1);
  xml::XmlNode* element = doc->AppendChild(doc->DocumentElement(), doc->CreateElement("ELEMENT"));
  xml::SetAttribute(element, "ID", "a\"b<c>&d\te\nf.MAI");
  xml::XmlNode* subject = doc->AppendChild(element, doc->CreateElement("SUBJECT"));
  xml::SetText(subject, "x < y & z > w\r\n");
  xml::SetText(doc->AppendChild(element, doc->CreateElement("EMPTY")), "");
  EXPECT_EQ(doc->SaveText(), doc->SaveTextWithLibrary());
}

bool refuseWritten(const char* stage, const char*) { return std::strcmp(stage, "written") != 0; }

// A large index is written as it is serialized, in chunks: the file holds
// the bytes libxml2 writes, with escapes and long texts across the chunks'
// ends, and 8-bit text found late (after chunks went out) still written by
// libxml2; a save refused before its rename leaves the old file.
TEST(IndexDocument, ALargeIndexSavedInChunksHoldsWhatLibxmlWrites) {
  const std::string folder = storetest::FreshFolder("chunked-save");
  const std::string path = folder + "/_index.xml";
  auto large = [](const std::string& late) {
    std::string text = "<BASEELEMENT LASTUID=\"30000\">";
    for (int n = 1; n <= 30000; ++n) {
      const std::string number = std::to_string(n);
      text += "<ELEMENT ID=\"F" + number + ".MAI\" UID=\"" + number + "\" X=\"a&quot;b&lt;&#9;" + number +
              "\"><FLAGSTATUS>\\SEEN \\RECENT</FLAGSTATUS><SUBJECT>re: &lt;" + number + "&gt; &amp; more&#13;" +
              std::string(static_cast<size_t>(n % 97), 'x') + "</SUBJECT><READ>1</READ><SIZE/></ELEMENT>";
      if (n == 29000) text += late;
    }
    return text + "</BASEELEMENT>";
  };
  const struct {
    const char* what;
    std::string late;
  } cases[] = {
      {"plain", ""},
      {"8-bit text late in the file", "<ELEMENT ID=\"G.MAI\"><SUBJECT>Gr\xC3\xBC\xC3\x9F" "e</SUBJECT></ELEMENT>"},
      {"a long text", "<ELEMENT ID=\"L.MAI\"><BODY>" + std::string(3 << 20, 'y') + "</BODY></ELEMENT>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    xml::XmlDocumentRef doc(xml::XmlDocument::Create());
    ASSERT_TRUE(doc->LoadText(large(c.late)));
    const std::string expected = doc->SaveTextWithLibrary();
    ASSERT_GT(expected.size(), size_t{2} << 20);
    // The first save knows no size yet; the second writes as it goes, and
    // so does one of the same file read again.
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(SaveIndexFile(doc.get(), path), 1);
      EXPECT_TRUE(ReadBytes(path) == expected) << "round " << round;
    }
    xml::XmlDocumentRef read(xml::XmlDocument::Create());
    ASSERT_EQ(LoadIndexFile(read.get(), path), 1);
    xml::SetText(xml::FirstChildElement(read->DocumentElement(), "ELEMENT"), "changed");
    const std::string changed = read->SaveTextWithLibrary();
    ASSERT_EQ(SaveIndexFile(read.get(), path), 1);
    EXPECT_TRUE(ReadBytes(path) == changed);
    // Refused before the rename: the file stays, no temporary file stays.
    xml::SetText(xml::FirstChildElement(read->DocumentElement(), "ELEMENT"), "refused");
    SetFileReplaceHook(refuseWritten);
    EXPECT_EQ(SaveIndexFile(read.get(), path), 0);
    SetFileReplaceHook(nullptr);
    EXPECT_TRUE(ReadBytes(path) == changed);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      EXPECT_FALSE(zv::path::isTemporaryFileName(entry.path().filename().string())) << entry.path();
  }
}

// Saved again after a few changes, an index copies its unchanged elements'
// bytes from the file it was saved to; whatever the changes, one after
// another, the file holds what a whole save writes, also for a document
// taken back from the parsed cache. Changes to many elements, and a file
// another writer replaced, are written whole. (Without batches, which
// would write these changes at the end instead.)
TEST(IndexDocument, ASaveAfterFewChangesCopiesTheRestAndHoldsWhatAWholeSaveWrites) {
  const std::string path = storetest::FreshFolder("incremental-save") + "/_index.xml";
  xml::ClearParsedDocumentCache();
  xml::XmlDocumentRef doc(LoadEmptyIndex(nullptr));
  doc->SetBatchSaves(false);
  ASSERT_EQ(SetLastUid(doc.get(), 200), 0);
  for (int n = 1; n <= 200; ++n) {
    const std::string id = "M" + std::to_string(1000 + n) + ".MAI", uid = std::to_string(n);
    xml::XmlNode* element = addElement(doc.get(), id.c_str(), uid.c_str());
    addChild(doc.get(), element, "FLAGSTATUS", "\\SEEN");
    addChild(doc.get(), element, "SUBJECT", ("re: <" + uid + "> & more").c_str());
  }
  ASSERT_TRUE(doc->SaveFile(path));
  EXPECT_EQ(doc->LastSaveCopiedBytes(), 0u);

  auto at = [&](int position) { return doc->ElementAt(position); };
  auto fresh = [&](const char* id) {
    xml::XmlNode* element = doc->CreateElement("ELEMENT");
    xml::SetAttribute(element, "ID", id);
    addChild(doc.get(), element, "FLAGSTATUS", "\\RECENT");
    return element;
  };
  const struct {
    const char* what;
    std::function<void()> change;
    bool copies;
  } cases[] = {
      {"a flag", [&] { xml::SetText(xml::FirstChildElement(at(50), "FLAGSTATUS"), "\\SEEN \\FLAGGED"); }, true},
      {"an attribute", [&] { xml::SetAttribute(at(0), "UID", "x\"y"); }, true},
      {"added at the end", [&] { doc->AppendChild(doc->DocumentElement(), fresh("Z.MAI")); }, true},
      {"inserted in the middle", [&] { xml::InsertBefore(at(100), fresh("M1100A.MAI")); }, true},
      {"the first, a middle one and the last removed",
       [&] {
         xml::RemoveNode(at(0));
         xml::RemoveNode(at(70));
         xml::RemoveNode(at(doc->ElementCount() - 1));
       },
       true},
      {"removed, then one added in its place",
       [&] {
         xml::XmlNode* next = at(31);
         xml::RemoveNode(at(30));
         xml::InsertBefore(next, fresh("M1031B.MAI"));
       },
       true},
      {"moved", [&] { xml::InsertBefore(at(150), at(10)); }, true},
      {"unlinked, changed and linked again",
       [&] {
         xml::XmlNode* element = at(20);
         xml::UnlinkNode(element);
         xml::SetAttribute(element, "UID", "moved");
         doc->AppendChild(doc->DocumentElement(), element);
       },
       true},
      {"a text deep down", [&] { xml::SetText(xml::FirstChildElement(at(5), "SUBJECT"), "x < y"); }, true},
      {"nothing", [] {}, true},
      {"the root's own attribute", [&] { SetLastUid(doc.get(), 500); }, true},
      {"many elements",
       [&] {
         for (int n = 0; n < doc->ElementCount(); n += 2) xml::SetAttribute(at(n), "UID", std::to_string(n));
       },
       false},
      {"after a whole save, a flag again", [&] { xml::SetText(xml::FirstChildElement(at(3), "FLAGSTATUS"), "\\DELETED"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    ASSERT_TRUE(doc->SaveFile(path));
    EXPECT_EQ(doc->LastSaveCopiedBytes() > 0, c.copies);
    ASSERT_TRUE(ReadBytes(path) == doc->SaveTextWithLibrary());
  }

  // Let go and taken back from the parsed cache: the places go with it.
  const std::string before = ReadBytes(path);
  doc.reset();
  doc = xml::XmlDocumentRef(xml::XmlDocument::Create());
  ASSERT_EQ(doc->LoadFile(path), xml::LoadStatus::Loaded);
  xml::SetAttribute(at(7), "UID", "kept");
  ASSERT_TRUE(doc->SaveFile(path));
  EXPECT_GT(doc->LastSaveCopiedBytes(), 0u);
  EXPECT_TRUE(ReadBytes(path) == doc->SaveTextWithLibrary());

  // Replaced by another writer since: nothing of it is copied.
  WriteBytes(path, before);
  xml::SetAttribute(at(8), "UID", "other");
  ASSERT_TRUE(doc->SaveFile(path));
  EXPECT_EQ(doc->LastSaveCopiedBytes(), 0u);
  EXPECT_TRUE(ReadBytes(path) == doc->SaveTextWithLibrary());

  // The root's content replaced: nothing is copied either.
  ASSERT_TRUE(doc->SaveFile(path));
  xml::SetText(doc->DocumentElement(), "gone");
  ASSERT_TRUE(doc->SaveFile(path));
  EXPECT_EQ(doc->LastSaveCopiedBytes(), 0u);
  EXPECT_EQ(ReadBytes(path), doc->SaveTextWithLibrary());
}

// What a replacement calls before the rename finds the old file in place
// and is given the stamp the new one has once it is there.
TEST(IndexDocument, TheCallBeforeAReplacementSeesTheOldFileAndTheNewStamp) {
  const std::string path = storetest::FreshFolder("before-replace") + "/_index.xml";
  WriteBytes(path, "<BASEELEMENT/>\n");
  std::string during;
  FileStamp given;
  const BeforeReplace before = [&](const std::string& target, const FileStamp& stamp) {
    during = ReadBytes(target);
    given = stamp;
  };
  FileStamp after;
  ASSERT_TRUE(ReplaceFileContent(path, "<BASEELEMENT LASTUID=\"1\"/>\n", &after, &before));
  EXPECT_EQ(during, "<BASEELEMENT/>\n");
  EXPECT_TRUE(given.valid && given == after);
  EXPECT_TRUE(StampOfPath(path) == after);
}

// Versions of a file written within one tick of the file system's clock
// (here: an old file whose time is ahead of the clock) still have stamps of
// their own: each replacement's time is after the one it replaced, even
// when the next version gets the same size and the inode the last freed.
TEST(IndexDocument, EachReplacementIsStampedAfterTheFileItReplaces) {
  const std::string path = storetest::FreshFolder("later-stamp") + "/_index.xml";
  WriteBytes(path, "<BASEELEMENT LASTUID=\"1\"/>\n");
  const struct timespec ahead[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 3600, 999999999}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ahead, 0), 0);
  FileStamp previous = StampOfPath(path);
  for (const char* text : {"<BASEELEMENT LASTUID=\"2\"/>\n", "<BASEELEMENT LASTUID=\"3\"/>\n"}) {
    FileStamp written;
    ASSERT_TRUE(ReplaceFileContent(path, text, &written));
    EXPECT_TRUE(written == StampOfPath(path));
    EXPECT_EQ(written.size, previous.size);
    EXPECT_TRUE(written.modifiedSeconds > previous.modifiedSeconds ||
                (written.modifiedSeconds == previous.modifiedSeconds &&
                 written.modifiedNanoseconds > previous.modifiedNanoseconds));
    EXPECT_EQ(ReadBytes(path), text);
    previous = written;
  }
}

// Documents of one file let go one after another: the one of the file as
// it is now stays kept for the next load, whichever goes last.
TEST(IndexDocument, AnOlderDocumentLetGoLaterLeavesTheCurrentOneKept) {
  const std::string path = storetest::FreshFolder("parsed-keep") + "/_index.xml";
  xml::ClearParsedDocumentCache();
  for (bool olderGoesLast : {true, false}) {
    SCOPED_TRACE(olderGoesLast);
    xml::XmlDocumentRef older(twoMessages());
    ASSERT_TRUE(older->SaveFile(path));
    xml::XmlDocumentRef current(xml::XmlDocument::Create());
    ASSERT_EQ(current->LoadFile(path), xml::LoadStatus::Loaded);
    addElement(current.get(), "C.MAI", "3");
    ASSERT_TRUE(current->SaveFile(path));
    if (olderGoesLast) {
      current.reset();
      older.reset();
    } else {
      older.reset();
      current.reset();
    }
    const std::string resolved = zv::path::resolve(path);
    const FileStamp now = StampOfPath(resolved);
    ::_xmlDoc* kept = xml::TakeParsedDocument(resolved, now);
    ASSERT_NE(kept, nullptr);
    xml::KeepParsedDocument(resolved, now, kept);
    xml::XmlDocumentRef loaded(xml::XmlDocument::Create());
    ASSERT_EQ(loaded->LoadFile(path), xml::LoadStatus::Loaded);
    EXPECT_TRUE(loaded->ElementById("C.MAI"));
    EXPECT_EQ(loaded->SaveText(), ReadBytes(path));
  }
}

// A load set to await a large index another thread took from the parsed
// cache is handed that very parse when it is let go unchanged, and reads
// the file itself when the holder changes it (or holds it on the same
// thread). Each document is its own, equals the file, and a change saved
// after a shared parse is what the next load reads.
TEST(IndexDocument, ALoadAwaitingATakenParseGetsItOrReadsTheFile) {
  const std::string path = storetest::FreshFolder("parsed-await") + "/_index.xml";
  xml::ClearParsedDocumentCache();
  xml::SetParsedDocumentAwaitMinimum(std::chrono::minutes(10));
  {
    xml::XmlDocumentRef made(LoadEmptyIndex(nullptr));
    const std::string subject(200, 's');
    for (int n = 1; n <= 6000; ++n) {
      const std::string id = "M" + std::to_string(100000 + n) + ".MAI", uid = std::to_string(n);
      addChild(made.get(), addElement(made.get(), id.c_str(), uid.c_str()), "SUBJECT", subject.c_str());
    }
    ASSERT_TRUE(made->SaveFile(path));
  }
  ASSERT_GE(ReadBytes(path).size(), size_t{1} << 20);
  const struct {
    const char* what;
    bool change;
    bool sameThread;
  } cases[] = {{"let go unchanged", false, false}, {"changed by its holder", true, false},
               {"held on the loading thread", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    xml::XmlDocumentRef holder(CreateIndexDocument(""));
    ASSERT_EQ(holder->LoadFile(path), xml::LoadStatus::Loaded);
    const xml::XmlNode* heldRoot = holder->DocumentElement();
    xml::XmlDocumentRef waiter(CreateIndexDocument(""));
    waiter->SetAwaitTaken(true);
    if (c.sameThread) {
      ASSERT_EQ(waiter->LoadFile(path), xml::LoadStatus::Loaded);
    } else {
      std::future<xml::LoadStatus> loading = std::async(std::launch::async, [&] { return waiter->LoadFile(path); });
      // Until it waits (or, not waiting, has read the file).
      while (xml::ParsedDocumentAwaiters() == 0 &&
             loading.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        std::this_thread::yield();
      if (c.change) {
        addElement(holder.get(), "N.MAI", "9000");
        ASSERT_EQ(loading.get(), xml::LoadStatus::Loaded);
      } else {
        holder.reset();
        ASSERT_EQ(loading.get(), xml::LoadStatus::Loaded);
      }
    }
    EXPECT_EQ(waiter->DocumentElement() == heldRoot, !c.change && !c.sameThread);
    EXPECT_FALSE(waiter->ElementById("N.MAI"));
    EXPECT_TRUE(waiter->ElementById("M106000.MAI"));
    EXPECT_EQ(waiter->SaveText(), ReadBytes(path));
    if (holder) {
      EXPECT_EQ(holder->ElementById("N.MAI") != nullptr, c.change);
    }
    holder.reset();
    if (!c.change && !c.sameThread) {
      addElement(waiter.get(), "P.MAI", "9001");
      waiter->SetBatchSaves(false);  // the file as a whole save writes it
      ASSERT_TRUE(waiter->SaveFile(path));
      waiter.reset();
      xml::XmlDocumentRef next(CreateIndexDocument(""));
      ASSERT_EQ(next->LoadFile(path), xml::LoadStatus::Loaded);
      EXPECT_TRUE(next->ElementById("P.MAI"));
      EXPECT_EQ(next->SaveText(), ReadBytes(path));
    }
  }
  EXPECT_EQ(xml::ParsedDocumentAwaiters(), 0u);
  xml::SetParsedDocumentAwaitMinimum(std::chrono::milliseconds(0));
}

// Short lock time-outs for one test.
class IndexLock : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = storetest::FreshFolder("index-lock");
    lock_ = folder_ + "/_index.blk";
    SetIndexLockTimeouts(300, 300);
  }
  void TearDown() override { ResetIndexLockTimeouts(); }
  std::string folder_, lock_;
};

// Without any wait: a lock whose holder is gone is taken over at once, how
// young it is notwithstanding, and a live holder's is never taken.
TEST_F(IndexLock, ADeadHoldersLockIsTakenOverAtOnce) {
  SetIndexLockTimeouts(0, 0);
  for (const char* holder : {"a file nobody locks", "a process killed while holding it"}) {
    SCOPED_TRACE(holder);
    if (std::string(holder).starts_with("a file")) {
      WriteBytes(lock_, "");
    } else {
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      const pid_t child = ::fork();
      if (child == 0) {
        IndexLockHandle handle;
        const char taken = AcquireIndexLock(lock_, 1, &handle) == 1 ? 'L' : 'F';
        if (::write(ready[1], &taken, 1) != 1) ::_exit(1);
        for (;;) ::pause();
      }
      char taken = 0;
      ASSERT_EQ(::read(ready[0], &taken, 1), 1);
      ASSERT_EQ(taken, 'L');
      EXPECT_EQ(AcquireIndexLock(lock_, 0, nullptr), 0);  // alive: not taken
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      ::close(ready[0]);
      ::close(ready[1]);
    }
    EXPECT_TRUE(Exists(lock_));
    IndexLockHandle handle;
    EXPECT_EQ(AcquireIndexLock(lock_, 1, &handle), 1);
    EXPECT_EQ(ReleaseIndexLock(lock_, 1, &handle), 1);
    EXPECT_FALSE(Exists(lock_));
  }
}

// A handle keeps the lock file its folder's name resolved to: it is
// released and taken again under that file, which another process's lock
// still keeps it from; given another lock path it resolves that one.
TEST_F(IndexLock, AHandleTakesItsLockFileAgainAndOthersStillExcludeIt) {
  SetIndexLockTimeouts(0, 0);
  const size_t slash = folder_.rfind('/');
  const std::string otherSpelling = folder_.substr(0, slash + 1) + zv::path::upperCase(folder_.substr(slash + 1));
  ASSERT_NE(otherSpelling, folder_);
  const std::string named = otherSpelling + "/_index.blk";
  IndexLockHandle handle;
  ASSERT_EQ(AcquireIndexLock(named, 1, &handle), 1);
  EXPECT_EQ(handle.path, lock_);
  EXPECT_TRUE(Exists(lock_));
  EXPECT_EQ(ReleaseIndexLock(named, 1, &handle), 1);
  EXPECT_FALSE(Exists(lock_));
  // Held by another process: the handle does not take it.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    IndexLockHandle own;
    const char taken = AcquireIndexLock(lock_, 1, &own) == 1 ? 'L' : 'F';
    if (::write(ready[1], &taken, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  char taken = 0;
  ASSERT_EQ(::read(ready[0], &taken, 1), 1);
  ASSERT_EQ(taken, 'L');
  EXPECT_EQ(AcquireIndexLock(named, 1, &handle), 0);
  EXPECT_EQ(handle.fd, -1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_EQ(AcquireIndexLock(named, 1, &handle), 1);
  EXPECT_EQ(handle.path, lock_);
  EXPECT_EQ(ReleaseIndexLock(named, 1, &handle), 1);
  EXPECT_FALSE(Exists(lock_));
  // The same handle for another folder's lock takes that folder's.
  const std::string otherFolder = storetest::FreshFolder("index-lock-other");
  ASSERT_EQ(AcquireIndexLock(otherFolder + "/_index.blk", 1, &handle), 1);
  EXPECT_EQ(handle.path, otherFolder + "/_index.blk");
  EXPECT_FALSE(Exists(lock_));
  EXPECT_EQ(ReleaseIndexLock(otherFolder + "/_index.blk", 1, &handle), 1);
  EXPECT_FALSE(Exists(otherFolder + "/_index.blk"));
}

TEST_F(IndexLock, ALiveHolderMakesTheOpenWaitAndFail) {
  for (int keepOpen : {1, 0}) {
    std::promise<void> held, done;
    std::thread holder([&] {
      IndexLockHandle handle;
      ASSERT_EQ(AcquireIndexLock(lock_, keepOpen, &handle), 1);
      storetest::SetAgeSeconds(lock_, 120);  // old, but its holder lives
      held.set_value();
      done.get_future().wait();
      EXPECT_EQ(ReleaseIndexLock(lock_, keepOpen, &handle), 1);
    });
    held.get_future().wait();
    auto started = Clock::now();
    EXPECT_EQ(AcquireIndexLock(lock_, 0, nullptr), 0) << keepOpen;
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(600));
    EXPECT_EQ(ForceRemoveLock(lock_), 0);
    EXPECT_TRUE(Exists(lock_));
    done.set_value();
    holder.join();
    EXPECT_FALSE(Exists(lock_));
  }
}

TEST_F(IndexLock, AWaiterTakesTheLockSoonAfterItIsFreed) {
  SetIndexLockTimeouts(60000, 80000);
  IndexLockHandle handle;
  ASSERT_EQ(AcquireIndexLock(lock_, 1, &handle), 1);
  std::promise<void> waiting;
  std::atomic<Clock::rep> releasedAt{0};
  auto waiter = std::async(std::launch::async, [&] {
    waiting.set_value();
    int result = AcquireIndexLock(lock_, 0, nullptr);
    auto acquired = Clock::now();
    ReleaseIndexLock(lock_, 0, nullptr);
    return std::make_pair(result, acquired - Clock::time_point(Clock::duration(releasedAt.load())));
  });
  waiting.get_future().wait();
  // Time for the waiter to find the lock taken and start its steps.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  releasedAt = Clock::now().time_since_epoch().count();
  EXPECT_EQ(ReleaseIndexLock(lock_, 1, &handle), 1);
  EXPECT_EQ(handle.fd, -1);
  auto [result, sinceRelease] = waiter.get();
  EXPECT_EQ(result, 1);
  EXPECT_GE(sinceRelease, Clock::duration::zero()) << "taken before it was freed";
  // Far below the minute it may wait: a waiter that sleeps out its time-out
  // instead of looking again shows on any machine.
  EXPECT_LT(sinceRelease, std::chrono::seconds(10));
}

// Threads of one process that wake one another on release still hold the
// lock one at a time, with or without a handle, and every one gets it.
TEST_F(IndexLock, ThreadsOfOneProcessTakeTheLockInTurn) {
  SetIndexLockTimeouts(60000, 80000);
  for (int keepOpen : {1, 0}) {
    SCOPED_TRACE(keepOpen);
    std::atomic<int> inside{0}, most{0}, taken{0}, released{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&] {
        for (int round = 0; round < 25; ++round) {
          IndexLockHandle handle;
          if (AcquireIndexLock(lock_, keepOpen, &handle) != 1) continue;
          ++taken;
          const int now = ++inside;
          int seen = most.load();
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
          std::this_thread::yield();
          --inside;
          if (ReleaseIndexLock(lock_, keepOpen, &handle) == 1) ++released;
        }
      });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(taken.load(), 8 * 25);
    EXPECT_EQ(released.load(), 8 * 25);
    EXPECT_EQ(most.load(), 1);
    EXPECT_FALSE(Exists(lock_));
  }
}

// A holder in another process is still waited for, and its lock taken once
// it lets go.
TEST_F(IndexLock, AWaiterTakesTheLockAnotherProcessFrees) {
  SetIndexLockTimeouts(60000, 80000);
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    IndexLockHandle handle;
    const char taken = AcquireIndexLock(lock_, 1, &handle) == 1 ? 'L' : 'F';
    if (::write(ready[1], &taken, 1) != 1) ::_exit(1);
    char c;
    if (::read(go[0], &c, 1) != 1) ::_exit(1);
    ::_exit(ReleaseIndexLock(lock_, 1, &handle) == 1 ? 0 : 1);
  }
  char taken = 0;
  ASSERT_EQ(::read(ready[0], &taken, 1), 1);
  ASSERT_EQ(taken, 'L');
  auto waiter = std::async(std::launch::async, [&] { return AcquireIndexLock(lock_, 0, nullptr); });
  ASSERT_EQ(::write(go[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(waiter.get(), 1);
  EXPECT_EQ(ReleaseIndexLock(lock_, 0, nullptr), 1);
  EXPECT_FALSE(Exists(lock_));
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}

// A child made while a thread of its parent holds the lock waits for the
// parent's release only, not for a thread of the parent it does not have.
TEST_F(IndexLock, AChildMadeWhileAThreadHoldsTheLockTakesItOnceFreed) {
  SetIndexLockTimeouts(60000, 80000);
  IndexLockHandle handle;
  std::promise<void> held, release;
  std::thread holder([&] {
    ASSERT_EQ(AcquireIndexLock(lock_, 1, &handle), 1);
    held.set_value();
    release.get_future().wait();
    EXPECT_EQ(ReleaseIndexLock(lock_, 1, &handle), 1);
  });
  held.get_future().wait();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::write(ready[1], "w", 1) != 1) ::_exit(2);
    const auto started = Clock::now();
    if (AcquireIndexLock(lock_, 0, nullptr) != 1) ::_exit(1);
    // Far below the minute a gate left by the parent's thread would hold it.
    const bool soon = Clock::now() - started < std::chrono::seconds(30);
    ::_exit(ReleaseIndexLock(lock_, 0, nullptr) == 1 && soon ? 0 : 3);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  release.set_value();
  holder.join();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(Exists(lock_));
  for (int fd : ready) ::close(fd);
}

TEST_F(IndexLock, AMissingFolderOrAGoneLockFailsAtOnce) {
  SetIndexLockTimeouts(60000, 80000);
  auto started = Clock::now();
  EXPECT_EQ(AcquireIndexLock(folder_ + "/missing/_index.blk", 0, nullptr), 0);
  EXPECT_EQ(zv::path::lastError(), 3u);
  EXPECT_EQ(ReleaseIndexLock(lock_, 0, nullptr), 0);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(20));  // far below the minute a wait may take
}

TEST_F(IndexLock, IndexExistenceIsTestedUnderTheLock) {
  EXPECT_EQ(IndexExistsUnderLock(folder_), 0);
  WriteBytes(folder_ + "/_index.xml", "<BASEELEMENT/>");
  EXPECT_EQ(IndexExistsUnderLock(folder_), 1);
  EXPECT_FALSE(Exists(lock_));
  EXPECT_NE(IndexFileTime(folder_), 0u);
  EXPECT_EQ(IndexFileSize(folder_), 14);
  EXPECT_EQ(IndexFileTime(folder_ + "/none"), 0u);
  EXPECT_NE(FolderCreationKey(folder_), 0u);
  EXPECT_EQ(FolderCreationKey(folder_ + "/none"), 0u);
  storetest::SetAgeSeconds(folder_ + "/_index.xml", 3600);
  uint32_t before = GetFileDosTime(folder_ + "/_index.xml");
  EXPECT_EQ(TouchFile(folder_ + "/_index.xml"), 1);
  EXPECT_NE(GetFileDosTimeShared(folder_ + "/_index.xml"), before);
}

// A record set up for the locked save of P/M/Inbox.
class SaveAndClose : public ::testing::Test {
 protected:
  void SetUp() override {
    storetest::FreshPostoffice({"MAILROOT/M/Inbox"});
    folder_ = storetest::MailRoot() + "/P/MAILROOT/M/Inbox";
    index_ = std::make_unique<STOREINDEXTYPE>();
    memset(index_.get(), 0, sizeof *index_);
    StoreIndexInit(index_.get());
    strcpy(index_->Postoffice, "P");
    strcpy(index_->Mailbox, "M");
    strcpy(index_->FolderPath, "Inbox");
    xml::XmlDocument* doc = twoMessages();
    SetIndexDocument(index_->FolderIndex, doc);
    doc->Release();
    ASSERT_EQ(AcquireIndexLock(folder_ + "/_index.blk", 1, &handle_), 1);
  }
  void TearDown() override { StoreIndexRelease(index_.get()); }
  std::string folder_;
  std::unique_ptr<STOREINDEXTYPE> index_;
  IndexLockHandle handle_;
};

TEST_F(SaveAndClose, SavesTheIndexAndItsStatusThenUnlocks) {
  EXPECT_EQ(StoreIndex_SaveAndClose(index_.get(), 1, 1, &handle_), 1);
  EXPECT_FALSE(Exists(folder_ + "/_index.blk"));
  EXPECT_NE(ReadBytes(folder_ + "/_index.xml").find("ID=\"B.MAI\""), std::string::npos);
  FolderStatus status{};
  ASSERT_EQ(ReadFixedRecordFile((folder_ + "/_FOLDER.DAT").c_str(), &status), 1);
  EXPECT_EQ(ReadBytes(folder_ + "/_FOLDER.DAT").size(), 48u);
  EXPECT_EQ(status.Messages, 2);
  EXPECT_EQ(status.LastUid, 2);
  EXPECT_FALSE(Exists(folder_ + "/_CHANGE.DTY"));
}

TEST_F(SaveAndClose, AFailedSaveMarksTheFolderChanged) {
  std::string oldStatus(48, 'o');
  WriteBytes(folder_ + "/_FOLDER.DAT", oldStatus);
  storetest::MakeFolder(folder_ + "/_index.xml");  // nothing can replace a folder
  testing::internal::CaptureStdout();
  EXPECT_EQ(StoreIndex_SaveAndClose(index_.get(), 1, 1, &handle_), 1);
  EXPECT_TRUE(testing::internal::GetCapturedStdout().starts_with("Context: Saving Index File to Folder\nError:\n"));
  EXPECT_EQ(ReadBytes(folder_ + "/_CHANGE.DTY"), kFlagFileText);
  EXPECT_EQ(ReadBytes(folder_ + "/_FOLDER.DAT"), oldStatus);
  EXPECT_FALSE(Exists(folder_ + "/_index.blk"));
}

TEST_F(SaveAndClose, WithoutSaveOnlyUnlocks) {
  EXPECT_EQ(StoreIndex_SaveAndClose(index_.get(), 0, 1, &handle_), 1);
  EXPECT_FALSE(Exists(folder_ + "/_index.blk"));
  EXPECT_FALSE(Exists(folder_ + "/_index.xml"));
}


// The batches read once for many look-ups answer each ID as a fresh read
// does: the latest record that names it, a removal, an element named by a
// ZVBEFORE record only, one the batches leave alone, and one not there.
TEST(IndexBatchElements, ATableOfTheBatchesAnswersAsEachReadDoes) {
  char pattern[] = "/tmp/zv-batch-elements-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/_index.xml";
  auto element = [](int n, const char* flags) {
    char id[16];
    snprintf(id, sizeof id, "M%04d.MAI", n);
    return std::string("<ELEMENT ID=\"") + id + "\" UID=\"" + std::to_string(n) + "\"><FLAGSTATUS>" + flags +
           "</FLAGSTATUS><SUBJECT>" + std::string(200, 's') + "</SUBJECT></ELEMENT>";
  };
  std::string file = "<BASEELEMENT LASTUID=\"400\">";
  for (int n = 1; n <= 400; ++n) file += element(n, "");
  file += "</BASEELEMENT>\r\n";
  WriteBytes(path, file);
  const auto append = [&](const std::string& records) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    FileStamp written;
    EXPECT_EQ(AppendIndexBatch(path, StampOfDescriptor(fd), records, nullptr, &written, fd), IndexAppend::Appended);
    ::close(fd);
  };
  append(element(10, "\\Seen") + element(20, "\\Seen") + "<ZVREMOVED ID=\"M0030.MAI\"/>");
  append(element(10, "\\Flagged") + "<ZVBEFORE ID=\"M0040.MAI\"/>" + element(401, "") +
         "<ZVREMOVED ID=\"M0020.MAI\"/>");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const FileStamp stamp = StampOfDescriptor(fd);
  BatchElements table;
  for (int n : {10, 20, 30, 40, 50, 400, 401, 402, 1}) {
    char id[16];
    snprintf(id, sizeof id, "M%04d.MAI", n);
    const std::string fresh = ReadIndexElement(fd, stamp, id, static_cast<size_t>(n - 1), 400);
    EXPECT_EQ(ReadIndexElement(fd, stamp, id, static_cast<size_t>(n - 1), 400, nullptr, &table), fresh) << id;
  }
  EXPECT_EQ(ReadIndexElement(fd, stamp, "M0010.MAI", 9, 400, nullptr, &table), element(10, "\\Flagged"));
  EXPECT_EQ(ReadIndexElement(fd, stamp, "M0020.MAI", 19, 400, nullptr, &table), "");
  EXPECT_EQ(ReadIndexElement(fd, stamp, "M0040.MAI", 39, 400, nullptr, &table), element(40, ""));
  EXPECT_EQ(ReadIndexElement(fd, stamp, "M0401.MAI", 399, 400, nullptr, &table), element(401, ""));
  ::close(fd);
  std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace zv::store
