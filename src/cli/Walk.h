// Collects the entries to work on from the PATH arguments and simulates their
// names on other threads while the folders are still being read.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/Simulate.h"
#include "engine/FileSystem.h"
#include "engine/RenameSimulation.h"
#include "engine/RuleCatalogue.h"

namespace CliProgress {
class Bar;
}

namespace CliWalk {

// A few hundred names read from disk, simulated as one unit of work.
struct Batch {
  std::string names;                // the names back to back
  std::vector<std::uint32_t> ends;  // end of each name in `names`
  std::vector<bool> composes;       // per name: composition alone is a change in its folder
  std::vector<CliSimulate::Simulated> results;

  std::string_view Name(std::uint32_t i) const {
    const std::uint32_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(names).substr(begin, ends[i] - begin);
  }
};

// One entry in the order of work.
struct Item {
  const Batch* batch;
  std::uint32_t index;   // in the batch
  std::uint32_t prefix;  // the folder part of the path, see Scan::Prefix
};

struct Problem {
  std::string path;
  std::string message;  // "No such file or directory", ...
  bool error;           // counts towards exit status 1 (notes do not)
};

class Scan {
 public:
  // `options.compositionIsChange` says whether composition may count at all;
  // where it may, each folder's volume decides.
  Scan(const RuleCatalogue::Checks& checks, const RenameSimulation::Options& options, unsigned jobs,
       CliProgress::Bar& bar);
  ~Scan();
  Scan(const Scan&) = delete;
  Scan& operator=(const Scan&) = delete;

  // Adds the entries for one PATH argument. Without `recursive` a PATH is one
  // entry (a folder too). With it, a folder's contents come before the
  // folder, each folder's names in byte order, every subfolder's contents
  // before the subfolder itself: renaming an entry never changes the path of
  // an entry still to come. Names beginning with "." are skipped with their
  // subtrees; symbolic links are entries and are never followed. ".", ".."
  // and "/" stand for their contents only.
  void Add(const std::string& argument, bool recursive);

  // Waits until every name is simulated. Call once, after the last Add.
  void Finish();

  const std::vector<Item>& items() const { return items_; }
  const std::vector<Problem>& problems() const { return problems_; }

  std::string_view Name(const Item& item) const { return item.batch->Name(item.index); }
  const CliSimulate::Simulated& Result(const Item& item) const {
    return item.batch->results[item.index];
  }
  // The path is Prefix + Name: "" for a bare name, else a folder ending in "/".
  const std::string& Prefix(const Item& item) const { return prefixes_[item.prefix]; }
  std::string Path(const Item& item) const { return Prefix(item) + std::string(Name(item)); }
  // The identity of the item's folder when it was read.
  const FileSys::FolderId& Folder(const Item& item) const { return prefixIds_[item.prefix]; }

  // After the item at `from` was renamed to `to`: entries still to come that
  // lie inside it (when PATH arguments overlap) follow it.
  void Moved(const std::string& from, const std::string& to);

 private:
  struct Child;
  Item AddName(std::string_view name, std::uint32_t prefix);
  std::uint32_t AddPrefix(std::string prefix, bool composes, const FileSys::FolderId& id);
  void Contents(const std::string& dir);
  void Seal();
  void Work(bool reports);

  const RuleCatalogue::Checks checks_;
  const RenameSimulation::Options options_;
  const unsigned threads_;
  CliProgress::Bar& bar_;

  std::vector<std::unique_ptr<Batch>> batches_;
  Batch* open_ = nullptr;
  std::vector<std::string> prefixes_;
  std::vector<FileSys::FolderId> prefixIds_;
  std::vector<bool> prefixComposes_;  // per prefix, see Batch::composes
  std::vector<Item> items_;
  std::vector<Problem> problems_;
  std::unique_ptr<char[]> buffer_;

  // Sealed batches waiting for a thread.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Batch*> queue_;
  bool closing_ = false;
  std::size_t named_ = 0;
  std::size_t simulated_ = 0;  // under mutex_
  std::vector<std::thread> helpers_;
};

}  // namespace CliWalk
