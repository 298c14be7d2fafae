// Predicts, before anything is renamed, which proposals the rename run would
// skip and why: the new name is held by another item of the folder (exactly,
// or as the volume compares names), an earlier entry takes it first, or it is
// longer than the volume allows. The prediction follows the order of the run:
// a name an earlier entry gives up is free, one it takes is taken.
//
// Each folder is read once (its names, whether it ignores case, its name
// limit) on first need and kept until Forget(), so that a prediction over a
// long list costs lookups in memory, not a stat per entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/FileSystem.h"
#include "engine/TargetEntry.h"

namespace Conflicts {

// "exists", "duplicate", "too_long"; "" for None.
const char* Name(Conflict conflict);

// A folder's names as whoever read it keeps them, numbered, with a way to
// find a name's number, so that a prediction can use them where they are.
class Listing {
 public:
  static constexpr std::uint32_t kAbsent = 0xFFFFFFFF;
  virtual std::uint32_t NameCount() const = 0;
  virtual std::string_view NameAt(std::uint32_t index) const = 0;
  // The number of `name`, or kAbsent; `hash` is NameHash::Of(name). Names
  // are distinct.
  virtual std::uint32_t Find(std::string_view name, std::uint64_t hash) const = 0;
  // Asks for what Find(name, hash) will read, a few lookups ahead.
  virtual void Prefetch(std::uint64_t hash) const { (void)hash; }

 protected:
  ~Listing() = default;
};

class Predictor {
 public:
  explicit Predictor(FileSys::FileSystem& fs);
  ~Predictor();
  Predictor(const Predictor&) = delete;
  Predictor& operator=(const Predictor&) = delete;

  // Starts reading the folders of `entries` on another thread, so that the
  // first prediction after an intake finds them read (the intake sorts and
  // simulates meanwhile). Folders already read are not read again.
  void ReadAhead(std::span<const TargetEntry> entries);

  // Takes a folder's names from whoever has just read them, instead of
  // reading the folder again: all of them, or all but those that begin with
  // "." (no proposal does). Where the folder is identified and its volume
  // compares names as bytes, `listing` is used in place, and must stay valid
  // until Forget(id), and so must the proposals given to Next for the folder
  // until the next pass; otherwise the names are copied. Nothing changes for
  // a folder already known.
  void Adopt(const FileSys::FolderId& id, std::string_view dir, const Listing& listing,
             bool ignoresCase, std::size_t nameMax);

  // Drops what was read of the folders (after a reload or a rename run).
  void Forget();
  // Drops what was read of one folder that is done with (a streaming walk
  // keeps only the folders it is in).
  void Forget(const FileSys::FolderId& id);

  // Starts a prediction over a list in the order it will be renamed.
  void BeginPass();
  // The conflict of the next entry of the pass (None without a proposal).
  Conflict Next(const TargetEntry& entry);
  // The same for the item `from` of the folder `dir` (as the entry's path
  // would give it: "." for none, "" for the root) proposed as `to`.
  // `fromIndex`, where known, is the number of `from` in the listing given
  // to Adopt, which spares looking it up.
  static constexpr std::uint32_t kUnknownIndex = 0xFFFFFFFF;
  Conflict Next(const FileSys::FolderId& id, std::string_view dir, std::string_view from,
                std::string_view to, std::uint32_t fromIndex = kUnknownIndex);

  // Next for each of a folder's proposals in turn, into `out`; where the
  // folder was adopted with a listing, the lookups of the next few overlap.
  struct Proposal {
    std::string_view from, to;
    std::uint32_t fromIndex = kUnknownIndex;
  };
  void Next(const FileSys::FolderId& id, std::string_view dir, std::span<const Proposal> proposals,
            std::span<Conflict> out);

  // BeginPass, then Next for every entry, stored in each entry's `conflict`.
  // Returns the number of entries with a conflict.
  std::size_t Mark(std::span<TargetEntry> entries);

 private:
  struct Folder;
  static void Fill(Folder& folder, std::size_t count,
                   const std::function<std::string_view(std::size_t)>& nameAt,
                   bool roomForProposals);
  static std::unique_ptr<Folder> ReadFolder(FileSys::FileSystem& fs, const std::string& dir,
                                            const FileSys::FolderId& id, bool roomForProposals);
  // Waits for the folders read ahead and keeps them.
  void TakeReadAhead();
  Folder* FolderOf(const FileSys::FolderId& id, std::string_view dir);
  // The entry's folder, set up for the current pass.
  Folder* PassFolder(const FileSys::FolderId& id, std::string_view dir);
  Conflict Decide(Folder& folder, std::string_view keyTo, std::uint64_t hashTo,
                  std::string_view keyFrom, std::uint64_t hashFrom);
  static Conflict DecideInListing(Folder& folder, std::string_view to, std::uint64_t hashTo,
                                  std::string_view from, std::uint32_t fromIndex);

  // Mark's per-entry records, kept so that each pass reuses their memory.
  struct Pending;
  std::vector<Pending> pending_;
  std::vector<std::uint64_t> hashes_;  // of the proposals of Next over a span
  FileSys::FileSystem& fs_;
  std::thread reader_;
  std::vector<std::pair<std::string, std::unique_ptr<Folder>>> readAhead_;  // the reader's
  std::map<std::string, std::unique_ptr<Folder>> folders_;
  Folder* last_ = nullptr;
  FileSys::FolderId lastId_;
  std::string lastDir_;
  unsigned pass_ = 0;
  bool batch_ = false;  // inside Mark
};

}  // namespace Conflicts
