// Walks the PATH arguments on folder handles and streams their entries, with
// their names simulated, to a sink in the order of work. Three parts do the
// work: FolderReader reads a folder (names, order, index), SimulationQueue
// simulates the names on whichever thread is free, and EventStream carries
// what the walking thread found to the thread that reports (Delivery), as far
// ahead as memory allows. A folder's names stay in memory only until its last
// entry has been handed on: memory follows the widest folder and the depth,
// not the tree.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "cli/Arguments.h"
#include "cli/EventStream.h"
#include "cli/FolderReader.h"
#include "cli/SimulationQueue.h"
#include "cli/WalkSink.h"
#include "engine/RenameSimulation.h"
#include "engine/RuleCatalogue.h"

namespace CliWalk {

class Walk {
 public:
  // `jobs` threads simulate (0 = one per processor): the sink's, the walk's
  // while it waits, and helpers. `hold`: keep every folder open until its
  // entries have been handed on (for renaming); a dry run closes a folder as
  // soon as it has been read.
  // `options.compositionIsChange` says whether composition may count at all;
  // where it may, each folder's volume decides.
  Walk(const RuleCatalogue::Checks& checks, const RenameSimulation::Options& options, unsigned jobs,
       bool hold);
  ~Walk();
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  // Hands every entry of the PATH arguments to `sink`. Without `recursive` a
  // PATH is one entry (a folder too). With it, a folder's contents come
  // before the folder, each folder's names in byte order, every subfolder's
  // contents before the subfolder itself: renaming an entry never changes
  // the path of an entry still to come. Names beginning with "." are skipped
  // with their subtrees; symbolic links are entries and are never followed.
  // ".", ".." and "/" stand for their contents only.
  void Run(const std::vector<std::string>& arguments, bool recursive, Sink& sink);

  // From the sink, after it renamed the folder at `from` to `to`: PATH
  // arguments still to come that lie inside it (when arguments overlap)
  // follow it.
  void Moved(const std::string& from, const std::string& to);

 private:
  // The walking thread.
  void WalkAll(bool recursive);
  void WalkArgument(std::size_t index, bool recursive);
  void Done(Folder* folder);

  // Threads that simulate: the reporting one, the walking one while it
  // waits, and threads_ - 2 helpers.
  const unsigned threads_;
  // Folders stay open until their entries are handed on (for renaming).
  const bool hold_;
  // Read by the walking thread, moved by the sink's renames (Moved).
  ArgumentList arguments_;
  // Declared before the stream and the reader, which use it.
  SimulationQueue queue_;
  EventStream stream_;
  FolderReader reader_;  // the walking thread's
  std::thread walker_;   // runs WalkAll while the calling thread reports
};

}  // namespace CliWalk
