// The conflict marking before a run, checked case by case against what the
// run then does on the same volume.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>

#include "MemoryVolume.h"
#include "engine/Conflicts.h"
#include "engine/RenameExecution.h"

namespace {

struct Rename {
  const char* from;
  std::string to;
  Conflict expected;
};

struct Case {
  const char* what;
  std::vector<std::string> stored;  // the folder's other names
  std::vector<Rename> renames;      // in run order
};

const std::string k255(255, 'n');

const Case kCases[] = {
    {"exists exactly", {"a.txt"}, {{"b.txt", "a.txt", Conflict::Exists}}},
    {"exists ignoring case", {"A.txt"}, {{"b.txt", "a.txt", Conflict::Exists}}},
    {"exists ignoring normalization",
     {"Cafe\xCC\x81.txt"},
     {{"b.txt", "Caf\xC3\xA9.txt", Conflict::Exists}}},
    {"the item itself under a case-only change", {}, {{"Photo.JPG", "Photo.jpg", Conflict::None}}},
    {"the item itself under a normalization-only change",
     {},
     {{"Cafe\xCC\x81.txt", "Caf\xC3\xA9.txt", Conflict::None}}},
    {"two entries proposing one name",
     {},
     {{"a .txt", "a.txt", Conflict::None}, {"a  .txt", "a.txt", Conflict::Duplicate}}},
    {"duplicate ignoring case",
     {},
     {{"x1", "Same.txt", Conflict::None}, {"x2", "same.TXT", Conflict::Duplicate}}},
    {"a name freed by an earlier entry",
     {},
     {{"a.txt", "c.txt", Conflict::None}, {"b.txt", "a.txt", Conflict::None}}},
    {"a name freed only by a later entry",
     {},
     {{"b.txt", "a.txt", Conflict::Exists}, {"a.txt", "c.txt", Conflict::None}}},
    {"too long", {}, {{"a.txt", k255 + "x", Conflict::TooLong}}},
    {"just short enough", {}, {{"a.txt", k255, Conflict::None}}},
    {"skipped entries take nothing",
     {"t.txt"},
     {{"a.txt", "t.txt", Conflict::Exists}, {"b.txt", "c.txt", Conflict::None}}},
};

TEST(Conflicts, PredictionsMatchWhatTheRunDoesOnAVolumeIgnoringCase) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    MemoryVolume vol;
    for (const std::string& name : c.stored) vol.Add("/d", name);
    std::vector<TargetEntry> entries;
    for (const Rename& r : c.renames) {
      vol.Add("/d", r.from);
      TargetEntry e;
      e.path = std::string("/d/") + r.from;
      e.currentName = r.from;
      e.proposedName = r.to;
      entries.push_back(e);
    }
    for (TargetEntry& e : entries) e.folder = vol.Identify("/d");
    // An entry without a proposal is never marked.
    TargetEntry idle;
    idle.path = "/d/idle";
    idle.conflict = Conflict::Exists;
    entries.push_back(idle);

    Conflicts::Predictor predictor(vol);
    predictor.Mark(entries);
    for (std::size_t i = 0; i < c.renames.size(); ++i) {
      EXPECT_EQ(entries[i].conflict, c.renames[i].expected) << c.renames[i].from;
    }
    EXPECT_EQ(entries.back().conflict, Conflict::None);

    const auto outcomes = RenameExecution::Run(entries, vol);
    for (std::size_t i = 0; i < c.renames.size(); ++i) {
      using RenameExecution::Outcome;
      const Outcome expected = c.renames[i].expected == Conflict::None      ? Outcome::Renamed
                               : c.renames[i].expected == Conflict::TooLong ? Outcome::Refused
                                                                            : Outcome::Exists;
      EXPECT_EQ(outcomes[i].outcome, expected) << c.renames[i].from;
    }
  }
}

TEST(Conflicts, FoldersAreReadOnceUntilForgotten) {
  MemoryVolume vol;
  vol.Add("/d", "a.txt");
  vol.Add("/d", "b.txt");
  TargetEntry e;
  e.path = "/d/b.txt";
  e.currentName = "b.txt";
  e.proposedName = "c.txt";
  e.folder = vol.Identify("/d");
  std::vector<TargetEntry> entries{e};
  Conflicts::Predictor predictor(vol);
  EXPECT_EQ(predictor.Mark(entries), 0u);
  vol.Add("/d", "c.txt");  // appears after the folder was read
  EXPECT_EQ(predictor.Mark(entries), 0u);
  predictor.Forget();  // a reload
  EXPECT_EQ(predictor.Mark(entries), 1u);
  EXPECT_EQ(entries[0].conflict, Conflict::Exists);
}

TEST(Conflicts, NamesOfTheWireForm) {
  EXPECT_STREQ(Conflicts::Name(Conflict::None), "");
  EXPECT_STREQ(Conflicts::Name(Conflict::Exists), "exists");
  EXPECT_STREQ(Conflicts::Name(Conflict::Duplicate), "duplicate");
  EXPECT_STREQ(Conflicts::Name(Conflict::TooLong), "too_long");
}

// This machine's temporary folder tells case apart (ext4, tmpfs): the probe
// must say so, and a name spelled otherwise is then free.
TEST(Conflicts, ProbeOfARealFolderThatTellsCaseApart) {
  char templ[] = "/tmp/quillane-conflicts-XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  const std::string dir = templ;
  std::ofstream(dir + "/A.txt") << "a";
  std::ofstream(dir + "/b.txt") << "b";
  FileSys::Error error;
  auto folder = FileSys::Real().OpenFolder(dir, {}, error);
  ASSERT_TRUE(folder);
  const auto names = folder->Names();
  ASSERT_TRUE(names);
  if (folder->Exists("a.TXT")) {
    GTEST_SKIP() << "the temporary folder ignores case; this test needs one that does not";
  }
  EXPECT_FALSE(folder->IgnoresCase(*names));
  EXPECT_GE(folder->NameMax(), 14u);

  TargetEntry e;
  e.path = dir + "/b.txt";
  e.currentName = "b.txt";
  e.proposedName = "a.txt";
  e.folder = FileSys::Real().Identify(dir);
  std::vector<TargetEntry> entries{e};
  Conflicts::Predictor predictor(FileSys::Real());
  EXPECT_EQ(predictor.Mark(entries), 0u);
  entries[0].proposedName = "A.txt";
  EXPECT_EQ(predictor.Mark(entries), 1u);
  entries[0].proposedName = std::string(folder->NameMax() + 1, 'x');
  predictor.Mark(entries);
  EXPECT_EQ(entries[0].conflict, Conflict::TooLong);
  std::filesystem::remove_all(dir);
}

TEST(Conflicts, ProbeOfTheMemoryVolumeFindsItIgnoresCase) {
  MemoryVolume vol;
  vol.Add("/d", "Report.pdf");
  FileSys::Error error;
  auto folder = vol.OpenFolder("/d", {}, error);
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->IgnoresCase(*folder->Names()));
}

// Mark decides a whole list at once and takes shortcuts for names that
// nothing else touches; Next decides one entry at a time, against folders it
// read or was handed (kept more compactly where names compare as bytes). Over
// lists with many collisions (few distinct names), in two folders, over
// several passes with changing proposals, all must agree on every entry.
using AddItem = std::function<void(const std::string& dir, const std::string& name)>;

struct VectorListing final : Conflicts::Listing {
  explicit VectorListing(std::vector<std::string> all) : names(std::move(all)) {
    for (std::uint32_t i = 0; i < names.size(); ++i) numbers.emplace(names[i], i);
  }
  std::uint32_t NameCount() const override { return static_cast<std::uint32_t>(names.size()); }
  std::string_view NameAt(std::uint32_t i) const override { return names[i]; }
  std::uint32_t Find(std::string_view name, std::uint64_t) const override {
    const auto it = numbers.find(std::string(name));
    return it == numbers.end() ? kAbsent : it->second;
  }
  std::vector<std::string> names;
  std::map<std::string, std::uint32_t> numbers;
};

void ExpectMarkAgreesWithNext(FileSys::FileSystem& fs, const std::vector<std::string>& dirs,
                              const AddItem& add, unsigned seed) {
  // Case and normalization variants of a few names, so that folding volumes
  // see many more collisions than exact ones.
  const std::vector<std::string> pool{
      "a.txt", "A.txt", "b.txt", "B.TXT", "Caf\xC3\xA9", "Cafe\xCC\x81",
      "c",     "d",     "e",     "f",     "g",           "h"};
  std::mt19937 random(seed);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::vector<TargetEntry> entries;
  for (const std::string& dir : dirs) {
    for (const std::string& name : pool) {
      if (pick(2) == 0) continue;  // not every name is in every folder
      add(dir, name);
      TargetEntry e;
      e.path = dir + "/" + name;
      e.currentName = name;
      entries.push_back(e);
    }
  }
  for (TargetEntry& e : entries) e.folder = fs.Identify(FileSys::ParentOf(e.path));
  std::shuffle(entries.begin(), entries.end(), random);
  Conflicts::Predictor batch(fs);
  std::vector<std::unique_ptr<VectorListing>> listings;  // outlive `adopted`
  Conflicts::Predictor adopted(fs);
  // Half the time the folders are read ahead on another thread, as at intake.
  if (seed % 2 == 1) batch.ReadAhead(entries);
  for (int pass = 0; pass < 4; ++pass) {
    for (TargetEntry& e : entries) {
      e.proposedName = pick(4) == 0 ? std::string() : pool[pick(pool.size())];
      if (pick(16) == 0) e.proposedName = std::string(300, 'x');  // longer than volumes take
    }
    batch.Mark(entries);
    Conflicts::Predictor single(fs);
    single.BeginPass();
    for (const TargetEntry& e : entries) {
      EXPECT_EQ(e.conflict, single.Next(e))
          << e.path << " -> " << e.proposedName << " pass " << pass;
    }
    // As the CLI does: each folder's listing handed over by whoever read it,
    // kept across passes.
    if (pass == 0) {
      for (const std::string& dir : dirs) {
        FileSys::Error error;
        auto folder = fs.OpenFolder(dir, fs.Identify(dir), error);
        ASSERT_TRUE(folder) << dir;
        listings.push_back(std::make_unique<VectorListing>(*folder->Names()));
        adopted.Adopt(fs.Identify(dir), dir, *listings.back(),
                      folder->IgnoresCase(listings.back()->names), folder->NameMax());
      }
    }
    adopted.BeginPass();
    // As the CLI asks: a folder's consecutive entries at once, each with its
    // number in the listing, right, unknown, or one that names another item
    // (which must not be trusted).
    for (std::size_t begin = 0; begin < entries.size();) {
      const std::string dir = FileSys::ParentOf(entries[begin].path);
      const auto& listing = *listings[dir == dirs[0] ? 0 : 1];
      std::vector<Conflicts::Predictor::Proposal> run;
      std::size_t end = begin;
      for (; end < entries.size() && FileSys::ParentOf(entries[end].path) == dir; ++end) {
        const TargetEntry& e = entries[end];
        std::uint32_t index = listing.Find(e.currentName, 0);
        if (pick(3) == 0) index = Conflicts::Predictor::kUnknownIndex;
        if (pick(3) == 0) index = static_cast<std::uint32_t>((index + 1) % listing.NameCount());
        run.push_back({e.currentName, e.proposedName, index});
      }
      std::vector<Conflict> got(run.size());
      adopted.Next(entries[begin].folder, dir, run, got);
      for (std::size_t i = begin; i < end; ++i) {
        EXPECT_EQ(entries[i].conflict, got[i - begin])
            << "adopted: " << entries[i].path << " -> " << entries[i].proposedName << " pass "
            << pass;
      }
      begin = end;
    }
  }
}

TEST(Conflicts, MarkAgreesWithNextOnAVolumeIgnoringCase) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    MemoryVolume vol;
    const AddItem add = [&vol](const std::string& dir, const std::string& name) {
      vol.Add(dir, name);
    };
    ExpectMarkAgreesWithNext(vol, {"/d", "/e"}, add, seed);
  }
}

TEST(Conflicts, MarkAgreesWithNextOnARealFolder) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    char templ[] = "/tmp/quillane-conflicts-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::string root = templ;
    const std::vector<std::string> dirs{root + "/d", root + "/e"};
    for (const std::string& dir : dirs) std::filesystem::create_directory(dir);
    const AddItem add = [](const std::string& dir, const std::string& name) {
      std::ofstream(dir + "/" + name) << "x";
    };
    ExpectMarkAgreesWithNext(FileSys::Real(), dirs, add, seed);
    std::filesystem::remove_all(root);
  }
}

}  // namespace
