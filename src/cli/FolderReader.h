// Reading a folder for the walk: its names through getdents64 into batches
// that other threads simulate while the rest is read, sorted into byte order,
// indexed by hash for the conflict check, and what its volume does with case
// and composition. Folders are opened one name at a time relative to their
// parent's handle, so no operation depends on the length of the full path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Arguments.h"
#include "cli/EventStream.h"
#include "cli/FolderContext.h"
#include "cli/NameSort.h"
#include "cli/SimulationQueue.h"
#include "cli/WalkSink.h"
#include "engine/FileSystem.h"

namespace CliWalk {

// A folder whose entries are being handed on: the names it holds (an
// argument's folder holds just the argument) and the handle to it. Made and
// filled by the walking thread; once its first event is published, only the
// reporting thread changes it (prefix, folder), and it deletes it.
struct Folder final : FolderNames {
  Folder* parent = nullptr;  // the folder whose entry this one is; nullptr at the top
  std::string name;          // its name there
  int fd = -1;
  FileSys::Error error = FileSys::Error::None;  // why fd is -1
  FileSys::FolderId id;                         // the folder (its parent's, for an argument)
  bool composes = false;                        // see Batch::composes
  std::vector<Batch*> batches;                  // its names, kBatch to a batch, as read
  std::vector<Batch*> shares;                   // see Batch
  std::vector<std::uint32_t> shareOf;           // by name, where its batch is shared
  std::vector<std::uint32_t> order;             // indexes in the order of work
  std::vector<std::uint8_t> isDir;              // by index
  std::uint32_t count = 0;
  // The path up to this folder, "" or ending in "/": set at the top by the
  // walk, below it made by the reporting thread when first needed.
  std::string prefix;
  bool hasPrefix = false;
  bool validKnown = false;
  bool prefixValid = true;
  std::unique_ptr<FileSys::Folder> folder;  // the reporting thread's, for renaming
  CliFolderContext::Folder context;         // the reporting thread's, for ambiguous names
  bool complete = false;                    // every name of the folder was read (FolderNames)

  std::string_view Name(std::uint32_t i) const { return NameIn(batches, i); }
  std::uint32_t NameCount() const override { return count; }
  std::string_view NameAt(std::uint32_t i) const override { return Name(i); }
  const CliSimulate::Simulated& Result(std::uint32_t i) const { return ResultIn(batches, i); }
  CliSimulate::Simulated& Result(std::uint32_t i) { return ResultIn(batches, i); }
  // What simulates name i.
  Batch& WorkOf(std::uint32_t i) const {
    Batch* batch = batches[i >> kBatchShift];
    return batch->shared ? *shares[shareOf[i]] : *batch;
  }

  // Every name's number by a tag of its hash, open addressing; 0 is empty.
  // Made by the walking thread, so that finding names costs the reporting
  // thread a lookup each.
  std::vector<std::uint64_t> index;
  void MakeIndex(const std::vector<std::uint64_t>& hashes);
  std::uint32_t Find(std::string_view name, std::uint64_t hash) const override {
    if (index.empty()) return kAbsent;
    const std::uint64_t tag = Tag(hash);
    const std::size_t mask = index.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const std::uint64_t slot = index[i];
      if (slot == 0) return kAbsent;
      const auto n = static_cast<std::uint32_t>(slot);
      if ((slot >> 32) == tag && Name(n) == name) return n;
    }
  }
  void Prefetch(std::uint64_t hash) const override {
    if (!index.empty()) __builtin_prefetch(&index[hash & (index.size() - 1)]);
  }
  static std::uint64_t Tag(std::uint64_t hash) { return hash >> 32; }  // never 0

  // The path of the folder for output: the top's prefix and the names below
  // it. Reads only what never changes after the folder was made, so that
  // both threads may call it.
  std::string ComposePrefix() const;
};

// The walking thread's: it owns the buffers that every folder is read with.
class FolderReader {
 public:
  // Problems go to `stream`, names to `queue`. `compositionIsChange` says
  // whether composition may count at all; where it may, each folder's volume
  // decides.
  FolderReader(SimulationQueue& queue, EventStream& stream, bool compositionIsChange);

  // The folder an argument stands for, read, or holding just the argument's
  // name; nullptr (reported) when a place cannot be opened.
  Folder* OpenArgument(const Argument& argument);
  // Opens entry `index` of `parent`, a folder, through the parent's handle
  // without following a link, and reads it. nullptr (reported) when it
  // cannot be opened.
  Folder* OpenChild(Folder& parent, std::uint32_t index);

 private:
  void Identify(Folder& folder) const;
  bool Read(Folder& folder);
  bool ReadNames(Folder& folder);
  void Sort(Folder& folder);
  void Share(Folder& folder);
  static void ProbeVolume(Folder& folder);

  SimulationQueue& queue_;
  EventStream& stream_;
  const bool compositionIsChange_;
  std::unique_ptr<char[]> buffer_;      // getdents64
  std::vector<std::uint64_t> hashes_;   // of a folder's names, by number
  std::vector<CliNameSort::Key> keys_;  // for sorting a folder
  std::vector<CliNameSort::Key> sortScratch_;
};

}  // namespace CliWalk
