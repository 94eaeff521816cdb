// Index changes written as batches after the elements: whatever the changes,
// a reader of the file gets the writer's document; a batch cut short or
// damaged reads as the file was before it, and the next writer writes the
// file whole again; a reader beside the writer gets only states it saved.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "store/api/file_replace.h"
#include "store/index/index_document.h"
#include "store/index/last_uid.h"
#include "store/tests/store_test_home.h"
#include "store/xml/node_text.h"
#include "store/xml/parsed_cache.h"
#include "store/xml/xml_batches.h"
#include "store/xml/xml_document.h"

namespace zv::store {
namespace {

using storetest::ReadBytes;
using storetest::WriteBytes;

std::string idOf(int n) {
  char id[32];
  std::snprintf(id, sizeof id, "M%06d.MAI", n);
  return id;
}

// An element as the store makes one, not linked yet.
xml::XmlNode* message(xml::XmlDocument* doc, const std::string& id, int uid, const char* flags) {
  xml::XmlNode* element = doc->CreateElement("ELEMENT");
  xml::SetAttribute(element, "ID", id);
  xml::SetAttribute(element, "UID", std::to_string(uid));
  for (const auto& [name, text] : {std::pair<const char*, std::string>{"FLAGSTATUS", flags},
                                   {"SUBJECT", "re: <" + id + "> & more\r"},
                                   {"SIZE", std::to_string(uid * 7)}}) {
    std::string copy = text;
    SetNodeText(doc->AppendChild(element, doc->CreateElement(name)), copy.data());
  }
  return element;
}

// A folder index of count messages (IDs ascending, every tenth left out
// for inserts), saved whole to path.
xml::XmlDocumentRef savedIndex(const std::string& path, int count) {
  xml::ClearParsedDocumentCache();
  xml::XmlDocumentRef doc(LoadEmptyIndex(nullptr));
  SetLastUid(doc.get(), count);
  for (int n = 1; n <= count; ++n)
    if (n % 10) doc->AppendChild(doc->DocumentElement(), message(doc.get(), idOf(n * 10), n, ""));
  EXPECT_TRUE(doc->SaveFile(path));
  EXPECT_FALSE(doc->LastSaveWasBatch());
  return doc;
}

// The file as a new reader gets it.
std::string readBack(const std::string& path, FileStamp* stamp = nullptr) {
  xml::ClearParsedDocumentCache();
  xml::XmlDocumentRef read(xml::XmlDocument::Create());
  if (read->LoadFile(path) != xml::LoadStatus::Loaded) return "<unreadable>";
  if (stamp && read->OriginStamp()) *stamp = *read->OriginStamp();
  return read->SaveTextWithLibrary();
}

xml::XmlNode* flagsOf(xml::XmlNode* element) { return xml::FirstChildElement(element, "FLAGSTATUS"); }

TEST(IndexBatches, ReadersGetTheWritersDocumentWhateverChanged) {
  const std::string path = storetest::FreshFolder("batches-random") + "/_index.xml";
  xml::XmlDocumentRef doc = savedIndex(path, 300);
  std::mt19937 random(7);
  auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  auto at = [&](int position) { return doc->ElementAt(position); };
  int nextUid = 301, batches = 0, whole = 0, freshBatches = 0, freshWhole = 0;
  std::set<std::string> used;
  for (int n = 1; n <= 300; ++n) used.insert(idOf(n * 10));
  // An ID no element has had, after the one of after and before the one of
  // below (or after the last); "" when there is none.
  auto number = [](xml::XmlNode* element) {
    std::string id;
    return element && xml::ElementId(element, id) ? std::stoi(id.substr(1, 6)) : 1 << 30;
  };
  auto freshId = [&](xml::XmlNode* after, xml::XmlNode* below = nullptr) {
    const int from = number(after), to = below ? number(below) : from + 10;
    for (int candidate = from + 1; candidate < to && candidate < from + 10; ++candidate)
      if (!used.count(idOf(candidate))) return used.insert(idOf(candidate)), idOf(candidate);
    return std::string();
  };
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const int count = doc->ElementCount();
    bool freshlyRead = false;
    switch (pick(11)) {
      case 0:
      case 1:
      case 2: {  // a flag
        xml::SetText(flagsOf(at(pick(count))), pick(2) ? "\\SEEN" : "\\SEEN \\FLAGGED");
        break;
      }
      case 3: {  // a new message at the end
        const std::string id = freshId(at(count - 1));
        if (id.empty()) break;
        doc->AppendChild(doc->DocumentElement(), message(doc.get(), id, nextUid, "\\RECENT"));
        SetLastUid(doc.get(), nextUid++);
        break;
      }
      case 4: {  // a new message in the middle, or two in a row
        const int place = 1 + pick(count - 1);
        xml::XmlNode* below = at(place);
        for (int k = pick(2); k >= 0; --k) {
          const std::string id = freshId(xml::PreviousSiblingElement(below), below);
          if (id.empty()) break;
          xml::InsertBefore(below, message(doc.get(), id, nextUid++, "\\RECENT"));
        }
        SetLastUid(doc.get(), nextUid - 1);
        break;
      }
      case 5: {  // expunged
        for (int k = pick(3); k >= 0; --k) xml::RemoveNode(at(pick(doc->ElementCount())));
        break;
      }
      case 6: {  // expunged, and another flag changed, by one commit
        xml::RemoveNode(at(pick(count)));
        xml::SetText(flagsOf(at(pick(count - 1))), "\\DELETED");
        break;
      }
      case 7: {  // the root alone
        SetLastUid(doc.get(), nextUid++);
        break;
      }
      case 8: {  // rarely: an ID renamed, an element moved, or an ID given twice (each written
                 // whole; the last two saved, then undone)
        const int which = pick(3);
        if (which == 0) {
          const std::string renamed = freshId(at(count - 1));
          if (!renamed.empty()) xml::SetAttribute(at(count - 1), "ID", renamed);
          break;
        }
        xml::XmlNode* moved = at(count / 2 + pick(count / 2));
        xml::XmlNode* home = xml::NextSiblingNode(moved);
        xml::XmlNode* twice = nullptr;
        if (which == 1) {
          xml::InsertBefore(at(pick(count / 2)), moved);
        } else {
          std::string id;
          xml::ElementId(at(5), id);
          twice = doc->AppendChild(doc->DocumentElement(), message(doc.get(), id, nextUid++, ""));
        }
        ASSERT_TRUE(doc->SaveFile(path));
        EXPECT_FALSE(doc->LastSaveWasBatch());
        ASSERT_EQ(readBack(path), doc->SaveTextWithLibrary());
        if (twice)
          xml::RemoveNode(twice);
        else if (home)
          xml::InsertBefore(home, moved);
        else
          doc->AppendChild(doc->DocumentElement(), moved);
        break;
      }
      case 9: {  // now and then: let go, and read fresh from the file by the next writer
        if (pick(3)) break;
        xml::ClearParsedDocumentCache();
        xml::XmlDocumentRef fresh(LoadEmptyIndex(nullptr));
        ASSERT_EQ(LoadIndexFile(fresh.get(), path), 1);
        ASSERT_EQ(fresh->SaveTextWithLibrary(), doc->SaveTextWithLibrary());
        doc = std::move(fresh);
        freshlyRead = true;
        xml::RemoveNode(at(pick(count)));
        xml::SetText(flagsOf(at(pick(count - 1))), "\\ANSWERED");
        break;
      }
      default: {  // an expunged message's ID taken again right away
        const int place = pick(count);
        std::string id;
        xml::ElementId(at(place), id);
        xml::XmlNode* next = place + 1 < count ? at(place + 1) : nullptr;
        xml::RemoveNode(at(place));
        xml::XmlNode* again = message(doc.get(), id, nextUid++, "\\SEEN");
        if (next)
          xml::InsertBefore(next, again);
        else
          doc->AppendChild(doc->DocumentElement(), again);
        break;
      }
    }
    ASSERT_TRUE(doc->SaveFile(path));
    (doc->LastSaveWasBatch() ? batches : whole)++;
    if (freshlyRead) (doc->LastSaveWasBatch() ? freshBatches : freshWhole)++;
    ASSERT_EQ(readBack(path), doc->SaveTextWithLibrary());
  }
  EXPECT_GT(batches, 200);
  EXPECT_GT(whole, 10);
  // A document read from a file with batches appends to it as well.
  EXPECT_GT(freshBatches, 3);
  EXPECT_GT(freshBatches, freshWhole);
}

// A writer that reads the index from its file (another process, or after
// the parsed document was let go) appends its changes to the file instead
// of writing it again, and a reader gets what the writer holds.
TEST(IndexBatches, AnIndexReadFromItsFileAppendsItsChanges) {
  const std::string path = storetest::FreshFolder("batches-fresh") + "/_index.xml";
  xml::XmlDocumentRef first = savedIndex(path, 2000);
  xml::SetText(flagsOf(first->ElementAt(7)), "\\SEEN");
  ASSERT_TRUE(first->SaveFile(path));
  ASSERT_TRUE(first->LastSaveWasBatch());
  const std::string before = ReadBytes(path);
  const FileStamp stamp = StampOfPath(path);
  xml::ClearParsedDocumentCache();
  xml::XmlDocumentRef doc(LoadEmptyIndex(nullptr));
  ASSERT_EQ(LoadIndexFile(doc.get(), path), 1);
  // An expunge of the last hundred, one flag, one new message.
  for (int k = 0; k < 100; ++k) xml::RemoveNode(doc->ElementAt(doc->ElementCount() - 1));
  xml::SetText(flagsOf(doc->ElementAt(7)), "\\SEEN \\FLAGGED");
  xml::InsertBefore(doc->ElementAt(1), message(doc.get(), idOf(15), 2001, "\\RECENT"));
  SetLastUid(doc.get(), 2001);
  ASSERT_TRUE(doc->SaveFile(path));
  EXPECT_TRUE(doc->LastSaveWasBatch());
  const std::string after = ReadBytes(path);
  EXPECT_EQ(StampOfPath(path).inode, stamp.inode);
  EXPECT_TRUE(after.compare(0, before.size() - std::strlen("</BASEELEMENT>\n"), before, 0,
                            before.size() - std::strlen("</BASEELEMENT>\n")) == 0);
  EXPECT_LT(after.size(), before.size() + 40000);
  ASSERT_EQ(readBack(path), doc->SaveTextWithLibrary());
  EXPECT_EQ(doc->ElementCount(), 1800 - 100 + 1);
}

// Files another writer laid out (a declaration, line ends, a comment) are
// read as they are and saved right, appended to where they lay out plainly.
TEST(IndexBatches, FilesOfOtherWritersAreSavedRight) {
  const std::string path = storetest::FreshFolder("batches-other") + "/_index.xml";
  std::string elements;
  for (int n = 1; n <= 200; ++n)
    elements += "<ELEMENT ID=\"" + idOf(n) + "\" UID=\"" + std::to_string(n) + "\"><FLAGSTATUS/>"
                "<SUBJECT>a &gt; b</SUBJECT></ELEMENT>" + (n % 2 ? "\n  " : "");
  const struct {
    const char* name;
    std::string text;
    bool appends;
  } cases[] = {
      {"plain", "<BASEELEMENT LASTUID=\"200\">" + elements + "</BASEELEMENT>\n", true},
      {"line ends between", "<BASEELEMENT LASTUID=\"200\">\n  " + elements + "\n</BASEELEMENT>\n", true},
      {"declaration", "<?xml version=\"1.0\"?>\n<BASEELEMENT LASTUID=\"200\">" + elements + "</BASEELEMENT>\n",
       false},
      {"comment", "<BASEELEMENT LASTUID=\"200\"><!-- <ELEMENT ID=\"X\"> -->" + elements + "</BASEELEMENT>\n",
       false},
      {"quoted >", "<BASEELEMENT LASTUID=\"200\" NOTE=\"a>b\">" + elements + "</BASEELEMENT>\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, c.text);
    xml::ClearParsedDocumentCache();
    xml::XmlDocumentRef doc(LoadEmptyIndex(nullptr));
    ASSERT_EQ(LoadIndexFile(doc.get(), path), 1);
    ASSERT_EQ(doc->ElementCount(), 200);
    xml::RemoveNode(doc->ElementAt(50));
    xml::SetText(flagsOf(doc->ElementAt(3)), "\\SEEN");
    ASSERT_TRUE(doc->SaveFile(path));
    EXPECT_EQ(doc->LastSaveWasBatch(), c.appends);
    ASSERT_EQ(readBack(path), doc->SaveTextWithLibrary());
  }
}

TEST(IndexBatches, GatheredBatchesAreWrittenWholeAgain) {
  const std::string path = storetest::FreshFolder("batches-gathered") + "/_index.xml";
  xml::XmlDocumentRef doc = savedIndex(path, 2000);
  bool sawBatch = false, wroteWhole = false;
  for (int round = 0; round < 2000 && !(sawBatch && wroteWhole); ++round) {
    xml::SetText(flagsOf(doc->ElementAt(round % 1000)), round % 2 ? "\\SEEN" : "\\FLAGGED");
    ASSERT_TRUE(doc->SaveFile(path));
    if (doc->LastSaveWasBatch()) {
      sawBatch = true;
    } else if (sawBatch) {
      wroteWhole = true;
      // Written whole: what libxml2 writes, without a batch.
      EXPECT_TRUE(ReadBytes(path) == doc->SaveTextWithLibrary());
    }
  }
  EXPECT_TRUE(sawBatch);
  EXPECT_TRUE(wroteWhole);
}

// A small file with one batch, as a writer lays it out.
TEST(IndexBatches, AFileWithBatchesReadsAsItsRecordsSay) {
  const std::string path = storetest::FreshFolder("batches-shape") + "/_index.xml";
  std::string batch = std::string(xml::batches::kStart) +
                      "<ZVROOT LASTUID=\"4\"/><ZVREMOVED ID=\"A.MAI\"/><ELEMENT ID=\"C.MAI\" UID=\"3\"><F>new</F>"
                      "</ELEMENT><ZVBEFORE ID=\"C.MAI\"/><ELEMENT ID=\"B.MAI\" UID=\"4\"/><ZVBEFORE/>"
                      "<ELEMENT ID=\"D.MAI\" UID=\"5\"/>";
  batch += xml::batches::EndMark(batch);
  WriteBytes(path, "<BASEELEMENT LASTUID=\"3\"><ELEMENT ID=\"A.MAI\" UID=\"1\"/><ELEMENT ID=\"C.MAI\" UID=\"3\">"
                   "<F>old</F></ELEMENT>" + batch + "</BASEELEMENT>\n");
  EXPECT_EQ(readBack(path), "<BASEELEMENT LASTUID=\"4\"><ELEMENT ID=\"B.MAI\" UID=\"4\"/><ELEMENT ID=\"C.MAI\" "
                            "UID=\"3\"><F>new</F></ELEMENT><ELEMENT ID=\"D.MAI\" UID=\"5\"/></BASEELEMENT>\n");
}

// Cut at every byte of the last batch, or with one byte of it changed, or
// grown by zeros (a crash after the size but before the data), the file
// reads as before that batch; the next save writes it whole and right.
TEST(IndexBatches, ABatchCutShortOrDamagedReadsAsTheFileBefore) {
  const std::string path = storetest::FreshFolder("batches-torn") + "/_index.xml";
  xml::XmlDocumentRef doc = savedIndex(path, 40);
  xml::SetText(flagsOf(doc->ElementAt(3)), "\\SEEN");
  ASSERT_TRUE(doc->SaveFile(path));
  ASSERT_TRUE(doc->LastSaveWasBatch());
  const std::string before = doc->SaveTextWithLibrary();
  const std::string kept = ReadBytes(path);
  const size_t end = kept.size() - std::strlen("</BASEELEMENT>\n");
  xml::InsertBefore(doc->ElementAt(10), message(doc.get(), idOf(115), 41, "\\RECENT"));
  xml::RemoveNode(doc->ElementAt(20));
  SetLastUid(doc.get(), 41);
  ASSERT_TRUE(doc->SaveFile(path));
  ASSERT_TRUE(doc->LastSaveWasBatch());
  const std::string after = doc->SaveTextWithLibrary();
  const std::string full = ReadBytes(path);
  ASSERT_EQ(readBack(path), after);

  std::vector<std::pair<std::string, std::string>> damaged;
  for (size_t cut = end; cut < full.size() - std::strlen("</BASEELEMENT>\n"); ++cut)
    damaged.push_back({"cut at " + std::to_string(cut), full.substr(0, cut)});
  damaged.push_back({"grown by zeros", kept.substr(0, end) + std::string(600, '\0')});
  for (size_t at = end + 20; at < full.size() - 20; at += 37) {
    std::string flipped = full;
    flipped[at] = flipped[at] == 'x' ? 'y' : 'x';
    damaged.push_back({"byte " + std::to_string(at) + " changed", flipped});
  }
  for (const auto& [what, text] : damaged) {
    SCOPED_TRACE(what);
    WriteBytes(path, text);
    ASSERT_EQ(readBack(path), before);
  }

  // The next writer reads it so and writes it whole.
  xml::ClearParsedDocumentCache();
  xml::XmlDocumentRef next(LoadEmptyIndex(nullptr));
  ASSERT_EQ(LoadIndexFile(next.get(), path), 1);
  xml::SetText(flagsOf(next->ElementAt(0)), "\\ANSWERED");
  ASSERT_TRUE(next->SaveFile(path));
  EXPECT_FALSE(next->LastSaveWasBatch());
  EXPECT_TRUE(ReadBytes(path) == next->SaveTextWithLibrary());
}

// A save refused before the file changes, or one whose write fails, leaves
// the file as it was.
TEST(IndexBatches, AFailedBatchLeavesTheFile) {
  const std::string path = storetest::FreshFolder("batches-failed") + "/_index.xml";
  xml::XmlDocumentRef doc = savedIndex(path, 40);
  xml::SetText(flagsOf(doc->ElementAt(3)), "\\SEEN");
  ASSERT_TRUE(doc->SaveFile(path));
  ASSERT_TRUE(doc->LastSaveWasBatch());
  const std::string kept = ReadBytes(path);
  xml::SetText(flagsOf(doc->ElementAt(4)), "\\SEEN");
  SetFileReplaceHook([](const char* stage, const char*) { return std::strcmp(stage, "written") != 0; });
  EXPECT_FALSE(doc->SaveFile(path));
  SetFileReplaceHook(nullptr);
  EXPECT_TRUE(ReadBytes(path) == kept);
  // Saved once allowed.
  ASSERT_TRUE(doc->SaveFile(path));
  EXPECT_EQ(readBack(path), doc->SaveTextWithLibrary());
}

// A reader beside the writer gets a state the writer saved, and one stamp
// names one state.
TEST(IndexBatches, AReaderBesideTheWriterGetsOnlySavedStates) {
  const std::string path = storetest::FreshFolder("batches-reader") + "/_index.xml";
  xml::XmlDocumentRef doc = savedIndex(path, 400);
  std::mutex lock;
  std::set<std::string> saved{doc->SaveTextWithLibrary()};
  std::atomic<bool> done{false};
  std::vector<std::string> wrong;
  std::map<std::tuple<uint64_t, uint64_t, uint64_t>, std::string> byStamp;
  int reads = 0;
  std::thread reader([&] {
    while (!done.load() || reads < 20) {
      xml::XmlDocumentRef read(xml::XmlDocument::Create());
      if (read->LoadFile(path) != xml::LoadStatus::Loaded) continue;
      const std::string text = read->SaveTextWithLibrary();
      const FileStamp* stamp = read->OriginStamp();
      std::lock_guard<std::mutex> guard(lock);
      ++reads;
      if (!saved.count(text)) wrong.push_back(text.substr(0, 80));
      if (stamp && stamp->modifiedNanoseconds >= 0) {
        auto key = std::make_tuple(stamp->inode, stamp->size,
                                   static_cast<uint64_t>(stamp->modifiedSeconds) * 1000000000u +
                                       static_cast<uint64_t>(stamp->modifiedNanoseconds));
        auto [at, made] = byStamp.emplace(key, text);
        if (!made && at->second != text) wrong.push_back("two states under one stamp");
      }
    }
  });
  int batches = 0;
  for (int round = 0; round < 150; ++round) {
    xml::SetText(flagsOf(doc->ElementAt(round % 300)), "\\SEEN " + std::to_string(round));
    {
      std::lock_guard<std::mutex> guard(lock);
      saved.insert(doc->SaveTextWithLibrary());
    }
    ASSERT_TRUE(doc->SaveFile(path));
    batches += doc->LastSaveWasBatch();
  }
  done.store(true);
  reader.join();
  EXPECT_GT(batches, 100);
  EXPECT_GE(reads, 20);
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong reads, the first: " << wrong.front();
}

}  // namespace
}  // namespace zv::store
