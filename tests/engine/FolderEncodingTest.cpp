// An ambiguous name read as the other names of its folder read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/FolderEncoding.h"
#include "engine/RenameSimulation.h"

namespace {

using LegacyEncoding::Encoding;

// «辞.txt» in CP932: alone, CP866 reads it about as well.
const char* const kShortCp932 = "\x8E\xAB.txt";
// The UTF-8 form of kShortCp932, which the probe is expected to get as its proposal when its
// folder settles the encoding.
const char* const kShortCp932Utf8 = "\xE8\xBE\x9E.txt";
// Names that decode clearly on their own.
const char* const kCp932Names[] = {
    "\x8E\x91\x97\xBF.txt",  // 資料.txt
    "\x89\xEF\x8B"
    "c\x98^.doc",            // 会議録.doc
    "\x93\x8C\x8B\x9E.jpg",  // 東京.jpg
};
// These names read clearly on their own, but in the cases below they never decide the probe,
// because CP1251 is not one of the probe's candidate encodings.
const char* const kCp1251Names[] = {
    "\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xFB",  // Документы
    "\xCF\xE8\xF1\xFC\xEC\xEE.txt",          // Письмо.txt
};

// One folder scenario: every path in the list, and the note and proposal the probe should end
// with.
struct FolderCase {
  const char* what;
  std::vector<std::string> paths;  // the short name is always /a/<kShortCp932>
  NameNote note;                   // of the short name
  // The expected proposedName of the probe; it is empty whenever the probe stays ambiguous.
  const char* proposal;
};

// Joins the two parts with "/" as raw bytes; the name is not converted in any way.
std::string In(const char* folder, const char* name) {
  return std::string(folder) + "/" + name;
}

TEST(FolderEncoding, AnAmbiguousNameFollowsAFolderThatAgrees) {
  const std::string probe = In("/a", kShortCp932);
  // Between them, the cases set the rule: two agreeing clear names decide the probe and one does
  // not; a name in another encoding in the same folder blocks it; names in /b do not count for /a.
  const FolderCase cases[] = {
      {"Shift_JIS folder",
       {In("/a", kCp932Names[0]), In("/a", kCp932Names[1]), In("/a", kCp932Names[2]), probe,
        In("/a", "plain.txt")},
       NameNote::Decoded,
       kShortCp932Utf8},
      {"two agreeing names are enough",
       {In("/a", kCp932Names[0]), In("/a", kCp932Names[1]), probe},
       NameNote::Decoded,
       kShortCp932Utf8},
      {"one is not", {In("/a", kCp932Names[0]), probe}, NameNote::Ambiguous, ""},
      {"a lone ambiguous name", {probe, In("/a", "plain.txt")}, NameNote::Ambiguous, ""},
      {"a folder that mixes encodings",
       {In("/a", kCp932Names[0]), In("/a", kCp932Names[1]), In("/a", kCp1251Names[0]), probe},
       NameNote::Ambiguous,
       ""},
      {"agreeing on an encoding that is no candidate",
       {In("/a", kCp1251Names[0]), In("/a", kCp1251Names[1]), probe},
       NameNote::Ambiguous,
       ""},
      {"another folder's names do not count",
       {In("/b", kCp932Names[0]), In("/b", kCp932Names[1]), In("/b", kCp932Names[2]), probe},
       NameNote::Ambiguous,
       ""},
  };
  RenameSimulation::Options options;
  // With Auto, the simulation guesses the encoding itself, so any decision for the probe must come
  // from the folder.
  options.fromEncoding = LegacyEncoding::Choice::Auto;
  for (const FolderCase& c : cases) {
    std::vector<TargetEntry> entries;
    for (const std::string& path : c.paths) {
      TargetEntry entry;
      entry.path = path;
      // The name is the part after the last "/", so "/a/plain.txt" gives "plain.txt".
      entry.currentName = path.substr(path.rfind('/') + 1);
      entries.push_back(entry);
    }
    // Mark runs before Run because it sets the folderEncoding that the simulation reads.
    FolderEncoding::Mark(entries);
    RenameSimulation::Run(entries, RuleCatalogue::DefaultChecks(), options);
    for (const TargetEntry& entry : entries) {
      // Every other entry, plain.txt included, must come out with a note other than Ambiguous.
      if (entry.path != probe) {
        // The folder's own names read as they read alone.
        EXPECT_NE(entry.note, NameNote::Ambiguous) << c.what << ": " << entry.path;
        continue;
      }
      EXPECT_EQ(entry.note, c.note) << c.what;
      EXPECT_EQ(entry.proposedName, c.proposal) << c.what;
    }
  }
}

// The user's choice and an explicit encoding come before the folder's.
TEST(FolderEncoding, TheFolderNeverOverridesAChoice) {
  std::vector<TargetEntry> entries;
  // Two clear CP932 names and the probe, all in /a, so the folder agrees on CP932, as the assert
  // below checks.
  for (const char* name : {kCp932Names[0], kCp932Names[1], kShortCp932}) {
    TargetEntry entry;
    entry.path = In("/a", name);
    entry.currentName = name;
    entries.push_back(entry);
  }
  FolderEncoding::Mark(entries);
  ASSERT_EQ(entries[2].folderEncoding, Encoding::CP932);
  RenameSimulation::Options options;
  options.fromEncoding = LegacyEncoding::Choice::Auto;
  // A per-entry choice of None leaves the name as it is, even though the folder agrees on CP932.
  entries[2].decodeAs = LegacyEncoding::Choice::None;
  RenameSimulation::Run(entries, RuleCatalogue::DefaultChecks(), options);
  EXPECT_EQ(entries[2].proposedName, "") << "left as is";
  // An explicit CP866 wins over the folder's CP932.
  entries[2].decodeAs = LegacyEncoding::Choice::CP866;
  RenameSimulation::Run(entries, RuleCatalogue::DefaultChecks(), options);
  EXPECT_EQ(entries[2].decodedFrom, Encoding::CP866);
  entries[2].decodeAs = LegacyEncoding::Choice::Auto;
  // The entry is back on Auto, but decoding is turned off for the whole run, and the folder does
  // not turn it back on.
  options.fromEncoding = LegacyEncoding::Choice::None;
  RenameSimulation::Run(entries, RuleCatalogue::DefaultChecks(), options);
  EXPECT_EQ(entries[2].proposedName, "") << "decoding off";
}

}  // namespace
