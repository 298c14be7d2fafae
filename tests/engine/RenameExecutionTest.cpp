/*
 * Tests RenameExecution::Run against two kinds of volume: an in-memory one that ignores case and
 * normalization, and the real file system inside a fresh temporary directory. Each test builds
 * TargetEntry records (path, current name, proposed name, and sometimes the id of the parent
 * folder), runs them with a fixed UUID generator so temporary names are predictable, then checks
 * three things: each entry's Outcome, the names left on the volume, and how the entries were
 * rewritten. A renamed entry takes the new path and name and has its proposal cleared; any other
 * entry keeps all three values. MemoryVolume records every rename call, so tests can assert the
 * exact sequence: direct try, move to a temporary name, move to the final name, rollback. Hooks
 * (MemoryVolume::beforeRename and HookedFileSystem::before) inject refusals or competing items
 * just before a rename. FoldKey, MayFoldAlike and Listing are also tested on their own.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include "MemoryVolume.h"
#include "engine/RenameExecution.h"

namespace {

using FileSys::Error;
using RenameExecution::Outcome;

// Fixed so that temporary names are known in advance. Tests detect a temporary name as kUuid used
// as a prefix.
constexpr const char* kUuid = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
// Passed to RenameExecution::Run as the UUID generator.
std::string FixedUuid() {
  return kUuid;
}

// Builds an entry whose path is dir + "/" + name; the folder id is left at its default.
TargetEntry Entry(const std::string& dir, const std::string& name, const std::string& proposal) {
  TargetEntry e;
  e.path = dir + "/" + name;
  e.currentName = name;
  e.proposedName = proposal;
  return e;
}

// Reports whether any leftover name still carries the temporary prefix. It is a template so it
// accepts both the vector from MemoryVolume::Names and the set from RealDirectoryRename::Names.
template <typename Names>
bool AnyNameHoldsUuid(const Names& names) {
  return std::any_of(names.begin(), names.end(),
                     [](const std::string& n) { return n.find(kUuid) != std::string::npos; });
}

// ---------------------------------------------------------------------------
// A volume that ignores letter case and normalization.

class MemoryVolumeRename : public ::testing::Test {
 protected:
  // Shared by the tests of this fixture. Its calls list records each rename with its source,
  // target and result.
  MemoryVolume vol;
  std::vector<RenameExecution::EntryOutcome> Run(std::vector<TargetEntry>& entries) {
    return RenameExecution::Run(entries, vol, FixedUuid);
  }
};

// In every case the two names fold alike on this volume. The direct RenameNoReplace therefore
// reports Exists because it finds the item itself, and Run instead moves the item to kUuid +
// target and then to the target. That makes exactly three calls, and the contents show it is the
// same item.
TEST_F(MemoryVolumeRename, NameThatFindsTheItemItselfGoesThroughTemporaryName) {
  struct Case {
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {"Photo.JPG", "Photo.jpg"},
      {"\xE2\x84\xAB.txt", "\xC3\x85.txt"},     // ANGSTROM SIGN -> A WITH RING ABOVE
      {"Cafe\xCC\x81.txt", "Caf\xC3\xA9.txt"},  // decomposed -> composed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    // A fresh volume per case, so the call count starts at zero.
    MemoryVolume v;
    v.Add("/vol", c.from, "mine");
    std::vector<TargetEntry> entries{Entry("/vol", c.from, c.to)};
    auto outcomes = RenameExecution::Run(entries, v, FixedUuid);

    EXPECT_EQ(outcomes[0].outcome, Outcome::Renamed);
    ASSERT_EQ(v.calls.size(), 3u);
    EXPECT_EQ(v.calls[0].result, Error::Exists);  // the direct try finds the item itself
    EXPECT_EQ(v.calls[1].from, c.from);
    EXPECT_EQ(v.calls[1].to, std::string(kUuid) + c.to);
    EXPECT_EQ(v.calls[2].from, std::string(kUuid) + c.to);
    EXPECT_EQ(v.calls[2].to, c.to);
    EXPECT_EQ(v.Names("/vol"), std::vector<std::string>{c.to});
    EXPECT_EQ(v.Lookup("/vol", c.to)->contents, "mine");
    EXPECT_EQ(entries[0].currentName, c.to);
    EXPECT_EQ(entries[0].path, std::string("/vol/") + c.to);
    EXPECT_EQ(entries[0].proposedName, "");
  }
}

// The hook refuses only the move from the temporary name to "Photo.jpg". The calls are then:
// direct try (Exists), move to the temporary name, refused final step, and calls[3] back to the
// original name. The entry keeps its old values, no temporary name remains, and the next entry is
// still renamed.
TEST_F(MemoryVolumeRename, SecondStepRefusedRollsBack) {
  vol.Add("/vol", "Photo.JPG");
  vol.Add("/vol", "next.TXT");
  vol.beforeRename = [](const std::string&, const std::string& from, const std::string& to) {
    // rfind with position 0 is a starts-with test.
    const bool secondStep = from.rfind(kUuid, 0) == 0 && to == "Photo.jpg";
    return secondStep ? Error::PermissionDenied : Error::None;
  };
  std::vector<TargetEntry> entries{Entry("/vol", "Photo.JPG", "Photo.jpg"),
                                   Entry("/vol", "next.TXT", "next.txt")};
  auto outcomes = Run(entries);

  EXPECT_EQ(outcomes[0].outcome, Outcome::Refused);
  EXPECT_EQ(outcomes[0].error, Error::PermissionDenied);
  EXPECT_EQ(vol.calls[3].to, "Photo.JPG");  // the rollback
  EXPECT_EQ(vol.calls[3].result, Error::None);
  EXPECT_EQ(entries[0].path, "/vol/Photo.JPG");
  EXPECT_EQ(entries[0].currentName, "Photo.JPG");
  EXPECT_EQ(entries[0].proposedName, "Photo.jpg");
  EXPECT_FALSE(AnyNameHoldsUuid(vol.Names("/vol")));
  // The run went on.
  EXPECT_EQ(outcomes[1].outcome, Outcome::Renamed);
  EXPECT_EQ(vol.Names("/vol"), (std::vector<std::string>{"Photo.JPG", "next.txt"}));
}

// kUuid is 36 bytes, so the temporary name is 36 + 9 = 45 bytes, above the 40-byte limit;
// "Photo.jpg" alone is 9 bytes. The refusal comes before anything is moved.
TEST_F(MemoryVolumeRename, TemporaryNameTooLongLeavesEntryUnchanged) {
  vol.Add("/vol", "Photo.JPG");
  vol.maxNameBytes = 40;  // "Photo.jpg" fits, the UUID prefix does not
  std::vector<TargetEntry> entries{Entry("/vol", "Photo.JPG", "Photo.jpg")};
  auto outcomes = Run(entries);

  EXPECT_EQ(outcomes[0].outcome, Outcome::Refused);
  EXPECT_EQ(outcomes[0].error, Error::NameTooLong);
  EXPECT_EQ(vol.Names("/vol"), std::vector<std::string>{"Photo.JPG"});
  EXPECT_EQ(entries[0].currentName, "Photo.JPG");
  EXPECT_EQ(entries[0].proposedName, "Photo.jpg");
}

// Every rename out of a temporary name is refused, so both the final step and the rollback fail.
// The item stays under the temporary name, and the entry is pointed at it so the item can still be
// found.
TEST_F(MemoryVolumeRename, WhenEvenTheRollbackFailsTheReferenceFollowsTheItem) {
  vol.Add("/vol", "Photo.JPG");
  vol.beforeRename = [](const std::string&, const std::string& from, const std::string&) {
    return from.rfind(kUuid, 0) == 0 ? Error::PermissionDenied : Error::None;
  };
  std::vector<TargetEntry> entries{Entry("/vol", "Photo.JPG", "Photo.jpg")};
  auto outcomes = Run(entries);

  const std::string temp = std::string(kUuid) + "Photo.jpg";
  EXPECT_EQ(outcomes[0].outcome, Outcome::Refused);
  EXPECT_EQ(vol.Names("/vol"), std::vector<std::string>{temp});
  EXPECT_EQ(entries[0].path, "/vol/" + temp);
  EXPECT_EQ(entries[0].currentName, temp);
  EXPECT_TRUE(vol.Exists(entries[0].path));
}

// The full-width letter does not fold to "b", so "B.jpg" matches the other item "b.JPG" rather
// than the entry's own item. The direct try's Exists is final, with no temporary step.
TEST_F(MemoryVolumeRename, FullWidthNameIsNotTakenForTheItemThatHoldsItsAsciiFold) {
  vol.Add("/vol", "\xEF\xBC\xA2.JPG", "full-width");  // «Ｂ.JPG»
  vol.Add("/vol", "b.JPG", "other");
  std::vector<TargetEntry> entries{Entry("/vol", "\xEF\xBC\xA2.JPG", "B.jpg")};
  auto outcomes = Run(entries);

  EXPECT_EQ(outcomes[0].outcome, Outcome::Exists);
  EXPECT_EQ(vol.calls.size(), 1u);  // nothing after the refused direct try
  EXPECT_EQ(vol.Names("/vol"), (std::vector<std::string>{"\xEF\xBC\xA2.JPG", "b.JPG"}));
}

// The folder id is taken before /vol is listed in replacedFolders. Run refuses with FolderReplaced
// before issuing any rename call.
TEST_F(MemoryVolumeRename, ReplacedFolderIsRefusedWithoutTouchingIt) {
  vol.Add("/vol", "a b.txt");
  TargetEntry entry = Entry("/vol", "a b.txt", "a_b.txt");
  entry.folder = vol.Identify("/vol");
  vol.replacedFolders.insert("/vol");
  std::vector<TargetEntry> entries{entry};
  auto outcomes = Run(entries);

  EXPECT_EQ(outcomes[0].outcome, Outcome::Refused);
  EXPECT_EQ(outcomes[0].error, Error::FolderReplaced);
  EXPECT_TRUE(vol.calls.empty());
}

// Keys match across case and between decomposed and composed forms, but not for full-width letters
// or different characters. Bytes that are not UTF-8 stay as they are while the ASCII letters
// around them fold.
TEST(FoldKey, MatchesAsVolumesThatIgnoreCaseAndNormalization) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"Photo.JPG", "photo.jpg", true},
      {"Cafe\xCC\x81", "CAF\xC3\x89", true},  // decomposed vs composed, case
      {"\xE2\x84\xAB", "\xC3\xA5", true},     // ANGSTROM SIGN vs å
      {"\xEF\xBC\xA2.JPG", "b.jpg", false},   // full width is another letter
      {"a b", "a_b", false},
      {"bad\xFF", "BAD\xFF", true},  // ASCII letters fold, other bytes stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    EXPECT_EQ(FileSys::FoldKey(c.a) == FileSys::FoldKey(c.b), c.same);
  }
}

// MayFoldAlike relies on folding never making, dropping or changing the
// characters it compares. Folding works character by character (and those
// characters are never reordered), so checking every code point proves it
// for whole names.
TEST(FoldKey, KeepsTheCharactersMayFoldAlikeComparesForEveryCodePoint) {
  // Keeps each byte that, on its own, MayFoldAlike does not count as matching an empty name. The
  // sweep requires exactly those bytes to come through FoldKey unchanged.
  auto kept = [](std::string_view s) {
    std::string out;
    for (const char c : s) {
      if (!FileSys::MayFoldAlike(std::string(1, c), "")) out += c;
    }
    return out;
  };
  int checked = 0;
  // Starts at 1, so NUL is left out. Each code point is encoded by hand: for example, U+00E9 gives
  // 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9.
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string s;
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    // "x" around it, so that the folded forms of names are what is checked.
    const std::string name = "x" + s + "x";
    ASSERT_EQ(kept(FileSys::FoldKey(name)), kept(name)) << "U+" << std::hex << unsigned(cp);
    ++checked;
  }
  // U+0001 to U+10FFFF is 0x10FFFF values, less the 2048 surrogates, so this proves no code point
  // was skipped.
  EXPECT_EQ(checked, 0x10FFFF - 2048);
  // And the comparison itself.
  EXPECT_TRUE(FileSys::MayFoldAlike("Photo 1.JPG", "photo 1.jpg"));
  EXPECT_FALSE(FileSys::MayFoldAlike("Photo 1.JPG", "Photo 2.JPG"));
  EXPECT_FALSE(FileSys::MayFoldAlike("a b", "a_b"));
  EXPECT_FALSE(FileSys::MayFoldAlike("a.txt", "a.txt.txt"));
}

// Has matches the exact spelling only, and Stored returns the stored spelling of a folded match,
// or nullopt when there is none. After Renamed, both lookups see only the new name.
TEST(Listing, ExactAndFoldedLookupsFollowRenames) {
  FileSys::Listing listing({"Photo.JPG", "notes.txt"});
  EXPECT_TRUE(listing.Has("Photo.JPG"));
  EXPECT_FALSE(listing.Has("photo.jpg"));
  EXPECT_EQ(listing.Stored("PHOTO.jpg"), std::optional<std::string>("Photo.JPG"));
  EXPECT_EQ(listing.Stored("other"), std::nullopt);
  listing.Renamed("Photo.JPG", "photo.jpg");
  EXPECT_EQ(listing.Matching("PHOTO.JPG"), std::vector<std::string>{"photo.jpg"});
  EXPECT_FALSE(listing.Has("Photo.JPG"));
}

// "b.txt" folds to the key of the other item "B.txt", so the rename is refused with Exists, both
// items stay, and the proposal is kept.
TEST_F(MemoryVolumeRename, AnotherItemMatchingIgnoringCaseIsNotTouched) {
  vol.Add("/vol", "a.txt", "a");
  vol.Add("/vol", "B.txt", "b");
  std::vector<TargetEntry> entries{Entry("/vol", "a.txt", "b.txt")};
  auto outcomes = Run(entries);

  EXPECT_EQ(outcomes[0].outcome, Outcome::Exists);
  EXPECT_EQ(vol.Names("/vol"), (std::vector<std::string>{"a.txt", "B.txt"}));
  EXPECT_EQ(entries[0].proposedName, "b.txt");
}

// The hook creates the target just before the rename, so the no-replace rename refuses it.
// "theirs" survives, "mine" keeps its name, and the proposal is kept.
TEST_F(MemoryVolumeRename, ItemAppearingJustBeforeTheRenameIsNotReplaced) {
  vol.Add("/vol", "a b.txt", "mine");
  // The Lookup check adds the competing item only once, even if the hook runs again for a later
  // call.
  vol.beforeRename = [this](const std::string& dir, const std::string&, const std::string& to) {
    if (vol.Lookup(dir, to) == nullptr) vol.Add(dir, to, "theirs");
    return Error::None;
  };
  std::vector<TargetEntry> entries{Entry("/vol", "a b.txt", "a_b.txt")};
  auto outcomes = Run(entries);

  EXPECT_EQ(outcomes[0].outcome, Outcome::Exists);
  EXPECT_EQ(vol.Lookup("/vol", "a_b.txt")->contents, "theirs");
  EXPECT_EQ(vol.Lookup("/vol", "a b.txt")->contents, "mine");
  EXPECT_EQ(entries[0].proposedName, "a_b.txt");
}

// The run must go on past a refused first entry. With maxNameBytes 9, "first.txt" (9 bytes) fits,
// but its direct try finds the item itself and the 45-byte temporary name is refused; "b_c.txt" (7
// bytes) is renamed directly.
TEST_F(MemoryVolumeRename, RefusedRenameLeavesEntryAndRunGoesOn) {
  struct Case {
    const char* what;
    std::function<void(MemoryVolume&)> refuse;
    Error error;
  };
  const Case cases[] = {
      {"permission denied",
       [](MemoryVolume& v) {
         // Refuses any rename out of "first.TXT", which is the first call for that entry.
         v.beforeRename = [](const std::string&, const std::string& from, const std::string&) {
           return from == "first.TXT" ? Error::PermissionDenied : Error::None;
         };
       },
       Error::PermissionDenied},
      {"name too long", [](MemoryVolume& v) { v.maxNameBytes = 9; }, Error::NameTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryVolume v;
    v.Add("/vol", "first.TXT");
    v.Add("/vol", "b c.txt");
    c.refuse(v);
    std::vector<TargetEntry> entries{Entry("/vol", "first.TXT", "first.txt"),
                                     Entry("/vol", "b c.txt", "b_c.txt")};
    auto outcomes = RenameExecution::Run(entries, v, FixedUuid);

    EXPECT_EQ(outcomes[0].outcome, Outcome::Refused);
    EXPECT_EQ(outcomes[0].error, c.error);
    EXPECT_EQ(entries[0].path, "/vol/first.TXT");
    EXPECT_EQ(entries[0].currentName, "first.TXT");
    EXPECT_EQ(entries[0].proposedName, "first.txt");
    EXPECT_EQ(outcomes[1].outcome, Outcome::Renamed);
    EXPECT_EQ(entries[1].currentName, "b_c.txt");
  }
}

// Every entry is refused with PermissionDenied, and names and proposals are left as they were.
TEST_F(MemoryVolumeRename, ReadOnlyVolumeRenamesNothing) {
  vol.Add("/vol", "a b.txt");
  vol.Add("/vol", "Photo.JPG");
  vol.readOnly = true;
  std::vector<TargetEntry> entries{Entry("/vol", "a b.txt", "a_b.txt"),
                                   Entry("/vol", "Photo.JPG", "Photo.jpg")};
  auto outcomes = Run(entries);

  for (const auto& o : outcomes) {
    EXPECT_EQ(o.outcome, Outcome::Refused);
    EXPECT_EQ(o.error, Error::PermissionDenied);
  }
  EXPECT_EQ(vol.Names("/vol"), (std::vector<std::string>{"a b.txt", "Photo.JPG"}));
  EXPECT_EQ(entries[0].proposedName, "a_b.txt");
  EXPECT_EQ(entries[1].proposedName, "Photo.jpg");
}

// Each case is stopped before anything moves: an empty proposal, an empty path, a proposal with a
// slash, "." or "..", a proposal with an embedded NUL, and a source that does not exist. The
// unchanged /vol/sub shows "sub/y" moved nothing into the subfolder.
TEST_F(MemoryVolumeRename, EntriesWithNothingToDoOrUnusableNamesAreNotTouched) {
  vol.Add("/vol", "x");
  vol.Add("/vol/sub", "keep");
  struct Case {
    TargetEntry entry;
    Outcome outcome;
  };
  TargetEntry noReference = Entry("/vol", "x", "y");
  // An empty path means the entry carries no reference to an item.
  noReference.path.clear();
  // The NUL case passes the length 3 explicitly, so the NUL stays in the string.
  const Case cases[] = {
      {Entry("/vol", "x", ""), Outcome::NoProposal},
      {noReference, Outcome::NoReference},
      {Entry("/vol", "x", "sub/y"), Outcome::Refused},
      {Entry("/vol", "x", "."), Outcome::Refused},
      {Entry("/vol", "x", ".."), Outcome::Refused},
      {Entry("/vol", "x", std::string("a\0b", 3)), Outcome::Refused},
      {Entry("/vol", "gone", "y"), Outcome::Vanished},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.proposedName);
    std::vector<TargetEntry> entries{c.entry};
    auto outcomes = Run(entries);
    EXPECT_EQ(outcomes[0].outcome, c.outcome);
    EXPECT_EQ(entries[0].path, c.entry.path);
    EXPECT_EQ(entries[0].proposedName, c.entry.proposedName);
  }
  EXPECT_EQ(vol.Names("/vol"), std::vector<std::string>{"x"});
  EXPECT_EQ(vol.Names("/vol/sub"), std::vector<std::string>{"keep"});
}

// ---------------------------------------------------------------------------
// This machine's file system (case-sensitive ext4 or tmpfs).

class RealDirectoryRename : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place and creates the directory; ASSERT stops the test if it
  // fails.
  void SetUp() override {
    char templ[] = "/tmp/quillane-exec-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir = templ;
  }
  // The error_code overload keeps a cleanup failure from throwing out of TearDown.
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Binary mode writes the bytes exactly as given, including ones that are not UTF-8.
  void Touch(const std::string& name, const std::string& contents) {
    std::ofstream(dir + "/" + name, std::ios::binary) << contents;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A set, so comparisons do not depend on directory order.
  std::set<std::string> Names() {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      out.insert(e.path().filename().string());
    }
    return out;
  }
  // Defaults to the real file system; a HookedFileSystem can be passed instead.
  std::vector<RenameExecution::EntryOutcome> Run(std::vector<TargetEntry>& entries,
                                                 FileSys::FileSystem& fs = FileSys::Real()) {
    return RenameExecution::Run(entries, fs, FixedUuid);
  }

  std::string dir;
};

// This file system tells these names apart, so each rename succeeds on the direct try, even with
// bytes that are not UTF-8. Reading back the old name as contents proves the same file moved. Each
// case removes its file so the next starts from an empty directory.
TEST_F(RealDirectoryRename, DirectRenameFollowsTheItem) {
  struct Case {
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {"a b.txt", "a_b.txt"},
      {"Photo.JPG", "Photo.jpg"},
      {"\xE2\x84\xAB.txt", "\xC3\x85.txt"},  // told apart here, so renamed directly
      {"bad\xFF name.txt", "bad_name.txt"},  // path bytes that are not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    Touch(c.from, c.from);
    std::vector<TargetEntry> entries{Entry(dir, c.from, c.to)};
    auto outcomes = Run(entries);

    EXPECT_EQ(outcomes[0].outcome, Outcome::Renamed);
    EXPECT_EQ(entries[0].path, dir + "/" + c.to);
    EXPECT_EQ(entries[0].currentName, c.to);
    EXPECT_EQ(entries[0].proposedName, "");
    EXPECT_EQ(Names(), std::set<std::string>{c.to});
    EXPECT_EQ(Read(c.to), c.from);
    std::filesystem::remove(dir + "/" + c.to);
  }
}

// The folder is renamed as one item, and its contents move with it.
TEST_F(RealDirectoryRename, FolderIsRenamedWithItsContents) {
  std::filesystem::create_directory(dir + "/My Folder");
  std::ofstream(dir + "/My Folder/inside.txt") << "x";
  std::vector<TargetEntry> entries{Entry(dir, "My Folder", "My_Folder")};
  auto outcomes = Run(entries);

  EXPECT_EQ(outcomes[0].outcome, Outcome::Renamed);
  EXPECT_EQ(Names(), std::set<std::string>{"My_Folder"});
  EXPECT_TRUE(std::filesystem::exists(dir + "/My_Folder/inside.txt"));
  EXPECT_EQ(entries[0].path, dir + "/My_Folder");
}

// Both targets exist as separate items here, so each no-replace rename is refused with Exists.
// Contents and entries are unchanged, and no temporary name is left behind.
TEST_F(RealDirectoryRename, ExistingItemIsNeverReplaced) {
  Touch("a.txt", "keep me");
  Touch("a .txt", "mine");
  Touch("Photo.JPG", "upper");
  Touch("Photo.jpg", "lower");  // another item on a volume that tells case apart
  std::vector<TargetEntry> entries{Entry(dir, "a .txt", "a.txt"),
                                   Entry(dir, "Photo.JPG", "Photo.jpg")};
  auto outcomes = Run(entries);

  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(outcomes[i].outcome, Outcome::Exists);
  }
  EXPECT_EQ(entries[0].proposedName, "a.txt");
  EXPECT_EQ(entries[0].path, dir + "/a .txt");
  EXPECT_EQ(entries[1].proposedName, "Photo.jpg");
  EXPECT_EQ(Read("a.txt"), "keep me");
  EXPECT_EQ(Read("a .txt"), "mine");
  EXPECT_EQ(Read("Photo.JPG"), "upper");
  EXPECT_EQ(Read("Photo.jpg"), "lower");
  EXPECT_FALSE(AnyNameHoldsUuid(Names()));
}

// The first entry takes "x_1.txt", so the second entry's target exists by the time it runs and it
// is refused with Exists.
TEST_F(RealDirectoryRename, SecondEntryWithTheSameProposalIsSkipped) {
  Touch("x 1.txt", "first");
  Touch("x  1.txt", "second");
  std::vector<TargetEntry> entries{Entry(dir, "x 1.txt", "x_1.txt"),
                                   Entry(dir, "x  1.txt", "x_1.txt")};
  auto outcomes = Run(entries);

  EXPECT_EQ(outcomes[0].outcome, Outcome::Renamed);
  EXPECT_EQ(outcomes[1].outcome, Outcome::Exists);
  EXPECT_EQ(Read("x_1.txt"), "first");
  EXPECT_EQ(Read("x  1.txt"), "second");
  EXPECT_EQ(entries[1].proposedName, "x_1.txt");
  EXPECT_EQ(entries[1].currentName, "x  1.txt");
}

// The missing source gives Vanished, with its proposal kept, and the next entry is still renamed.
TEST_F(RealDirectoryRename, VanishedItemIsSkippedAndTheRunGoesOn) {
  Touch("b c.txt", "");
  std::vector<TargetEntry> entries{Entry(dir, "gone.TXT", "gone.txt"),
                                   Entry(dir, "b c.txt", "b_c.txt")};
  auto outcomes = Run(entries);

  EXPECT_EQ(outcomes[0].outcome, Outcome::Vanished);
  EXPECT_EQ(entries[0].proposedName, "gone.txt");
  EXPECT_EQ(outcomes[1].outcome, Outcome::Renamed);
  EXPECT_EQ(Names(), std::set<std::string>{"b_c.txt"});
}

// 256 bytes is one more than the 255-byte name limit of ext4 and tmpfs.
TEST_F(RealDirectoryRename, NameTooLongIsRefused) {
  Touch("short.txt", "");
  const std::string tooLong(256, 'n');
  std::vector<TargetEntry> entries{Entry(dir, "short.txt", tooLong)};
  auto outcomes = Run(entries);

  EXPECT_EQ(outcomes[0].outcome, Outcome::Refused);
  EXPECT_EQ(outcomes[0].error, Error::NameTooLong);
  EXPECT_EQ(entries[0].proposedName, tooLong);
  EXPECT_EQ(Names(), std::set<std::string>{"short.txt"});
}

// Delegates to the real file system, doing something just before each rename.
class HookedFileSystem : public FileSys::FileSystem {
 public:
  // Called with the folder path, source and target. Any value other than Error::None is returned
  // in place of the real rename.
  std::function<Error(const std::string&, const std::string&, const std::string&)> before;
  bool Exists(const std::string& path) override { return FileSys::Real().Exists(path); }
  FileSys::FolderId Identify(const std::string& dir) override {
    return FileSys::Real().Identify(dir);
  }
  std::unique_ptr<FileSys::Folder> OpenFolder(const std::string& dir,
                                              const FileSys::FolderId& expected,
                                              Error& error) override {
    // Wraps the real handle so that renames pass through the hook. When the real open fails, null
    // is returned with the error it set.
    auto real = FileSys::Real().OpenFolder(dir, expected, error);
    if (!real) return nullptr;
    return std::make_unique<Folder>(*this, dir, std::move(real));
  }

 private:
  // Exists and Names pass straight through; only RenameNoReplace runs the hook.
  class Folder final : public FileSys::Folder {
   public:
    Folder(HookedFileSystem& fs, std::string dir, std::unique_ptr<FileSys::Folder> real)
        : fs_(fs), dir_(std::move(dir)), real_(std::move(real)) {}
    bool Exists(const std::string& name) override { return real_->Exists(name); }
    std::optional<std::vector<std::string>> Names() override { return real_->Names(); }
    Error RenameNoReplace(const std::string& from, const std::string& to) override {
      if (fs_.before) {
        Error refused = fs_.before(dir_, from, to);
        if (refused != Error::None) return refused;
      }
      return real_->RenameNoReplace(from, to);
    }

   private:
    // A reference, so a Folder must not outlive the HookedFileSystem that opened it.
    HookedFileSystem& fs_;
    std::string dir_;
    std::unique_ptr<FileSys::Folder> real_;
  };
};

// A second thread creates the target, and join returns only after it has written, so the file
// exists when the real rename runs. The no-replace rename must then leave "theirs" in place.
TEST_F(RealDirectoryRename, ItemCreatedByAnotherThreadRightBeforeTheRenameSurvives) {
  Touch("a b.txt", "mine");
  HookedFileSystem fs;
  fs.before = [](const std::string& d, const std::string&, const std::string& to) {
    std::thread([&] { std::ofstream(d + "/" + to, std::ios::binary) << "theirs"; }).join();
    return Error::None;
  };
  std::vector<TargetEntry> entries{Entry(dir, "a b.txt", "a_b.txt")};
  auto outcomes = Run(entries, fs);

  EXPECT_EQ(outcomes[0].outcome, Outcome::Exists);
  EXPECT_EQ(Read("a_b.txt"), "theirs");
  EXPECT_EQ(Read("a b.txt"), "mine");
  EXPECT_EQ(entries[0].proposedName, "a_b.txt");
}

TEST_F(RealDirectoryRename, ReadOnlyFolderRefusalLeavesEverythingInPlace) {
  // Root ignores permission bits, so the refusal comes through the interface.
  Touch("a b.txt", "");
  Touch("c d.txt", "");
  HookedFileSystem fs;
  // Refuses every rename, standing in for a read-only folder.
  fs.before = [](const std::string&, const std::string&, const std::string&) {
    return Error::PermissionDenied;
  };
  std::vector<TargetEntry> entries{Entry(dir, "a b.txt", "a_b.txt"),
                                   Entry(dir, "c d.txt", "c_d.txt")};
  auto outcomes = Run(entries, fs);

  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(outcomes[i].outcome, Outcome::Refused);
    EXPECT_EQ(outcomes[i].error, Error::PermissionDenied);
    EXPECT_FALSE(entries[i].proposedName.empty());
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"a b.txt", "c d.txt"}));
}

// The folder's full-width name becomes "Dir" and the file inside becomes "file.txt". Both entries
// carry folder ids taken before the run. Whichever is renamed first, both succeed, and the file's
// entry ends up at the folder's new path.
TEST_F(RealDirectoryRename, FolderAndItemsInsideRenamedInOneRunInEitherOrder) {
  for (const bool folderFirst : {true, false}) {
    SCOPED_TRACE(folderFirst ? "folder first" : "file first");
    const std::string folder = "\xEF\xBC\xA4ir";  // «Ｄir»
    std::filesystem::create_directory(dir + "/" + folder);
    std::ofstream(dir + "/" + folder + "/file.TXT") << "inside";
    const FileSys::FolderId top = FileSys::Real().Identify(dir);
    const FileSys::FolderId inner = FileSys::Real().Identify(dir + "/" + folder);
    // The last field is the id of the parent folder, taken before the run.
    TargetEntry folderEntry{dir + "/" + folder, folder, "Dir", true, top};
    TargetEntry fileEntry{dir + "/" + folder + "/file.TXT", "file.TXT", "file.txt", true, inner};
    std::vector<TargetEntry> entries;
    if (folderFirst) {
      entries = {folderEntry, fileEntry};
    } else {
      entries = {fileEntry, folderEntry};
    }
    auto outcomes = Run(entries);

    for (const auto& outcome : outcomes) EXPECT_EQ(outcome.outcome, Outcome::Renamed);
    EXPECT_EQ(Read("Dir/file.txt"), "inside");
    // In folder-first order the file entry is second.
    const TargetEntry& file = folderFirst ? entries[1] : entries[0];
    EXPECT_EQ(file.path, dir + "/Dir/file.txt");
    EXPECT_EQ(file.proposedName, "");
    // Cleared so the second pass starts with the same layout.
    std::filesystem::remove_all(dir + "/Dir");
  }
}

// After the ids are taken, Z is moved away and a link to an outside folder is put in its place.
// The entry inside Z is refused with FolderReplaced, and nothing outside is touched. The entry for
// Z itself renames the link to "z".
TEST_F(RealDirectoryRename, FolderSwappedForALinkAfterIntakeIsNotRenamedIn) {
  char outsideTempl[] = "/tmp/quillane-outside-XXXXXX";
  ASSERT_NE(::mkdtemp(outsideTempl), nullptr);
  const std::string outside = outsideTempl;
  std::ofstream(outside + "/a b.txt") << "outside";
  std::filesystem::create_directory(dir + "/Z");
  std::ofstream(dir + "/Z/a b.txt") << "inside";
  std::vector<TargetEntry> entries{
      TargetEntry{dir + "/Z/a b.txt", "a b.txt", "a_b.txt", true,
                  FileSys::Real().Identify(dir + "/Z")},
      TargetEntry{dir + "/Z", "Z", "z", true, FileSys::Real().Identify(dir)}};
  // Another program moves Z away and puts a link to a folder outside in its
  // place, between the intake and the rename.
  std::filesystem::rename(dir + "/Z", dir + "/Z moved");
  ASSERT_EQ(::symlink(outside.c_str(), (dir + "/Z").c_str()), 0);
  auto outcomes = Run(entries);

  EXPECT_EQ(outcomes[0].outcome, Outcome::Refused);
  EXPECT_EQ(outcomes[0].error, Error::FolderReplaced);
  // Describe gives the text shown for an error.
  EXPECT_STREQ(FileSys::Describe(outcomes[0].error), "folder was replaced");
  EXPECT_EQ(Read("Z moved/a b.txt"), "inside");
  EXPECT_TRUE(std::filesystem::exists(outside + "/a b.txt"));
  EXPECT_FALSE(std::filesystem::exists(outside + "/a_b.txt"));
  // The link itself is an item of the folder that was read: renaming it
  // moves nothing outside.
  EXPECT_EQ(outcomes[1].outcome, Outcome::Renamed);
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/z"));
  std::error_code ec;
  std::filesystem::remove_all(outside, ec);
}

// A dangling link still counts as an existing name, so renaming onto it is refused with Exists. A
// missing source gives NotFound, and Exists on the handle is exact-case on this file system.
TEST_F(RealDirectoryRename, FolderHandleSeesItsItems) {
  Touch("one", "");
  ASSERT_EQ(::symlink("/nonexistent/target", (dir + "/dangling").c_str()), 0);
  FileSys::FileSystem& fs = FileSys::Real();
  EXPECT_TRUE(fs.Exists(dir + "/dangling"));  // a link holds its name even when dangling
  // Preset to Other, so the check below proves OpenFolder sets None on success.
  Error error = Error::Other;
  auto folder = fs.OpenFolder(dir, fs.Identify(dir), error);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(error, Error::None);
  EXPECT_TRUE(folder->Exists("one"));
  EXPECT_FALSE(folder->Exists("ONE"));
  EXPECT_EQ(folder->RenameNoReplace("one", "dangling"), Error::Exists);
  EXPECT_EQ(folder->RenameNoReplace("missing", "x"), Error::NotFound);
  auto names = folder->Names();
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(std::set<std::string>(names->begin(), names->end()),
            (std::set<std::string>{"one", "dangling"}));
}

}  // namespace
