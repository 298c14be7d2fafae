#include "cli/Walk.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace CliWalk {
namespace {

// Every folder on the way down stays open: let the depth reach the hard
// limit of open files rather than the usual 1,024.
void RaiseOpenFileLimit() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1 << 20);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

Walk::Walk(const RuleCatalogue::Checks& checks, const RenameSimulation::Options& options,
           unsigned jobs, bool hold)
    : threads_(CliSimulate::Threads(jobs)),
      hold_(hold),
      queue_(checks, options, [this] { stream_.WorkQueued(); }),
      stream_(queue_, threads_),
      reader_(queue_, stream_, options.compositionIsChange) {}

// The walking thread offers batches to the helpers: it ends first.
Walk::~Walk() {
  stream_.Stop();
  if (walker_.joinable()) walker_.join();
  queue_.StopHelpers();
}

// A folder the walk has finished with: nothing more of it comes.
void Walk::Done(Folder* folder) {
  if (!hold_ && folder->fd >= 0) {
    ::close(folder->fd);  // a dry run needs no handle after the walk
    folder->fd = -1;
  }
  stream_.Emit(folder, kDone);
}

void Walk::WalkArgument(std::size_t index, bool recursive) {
  Folder* top = reader_.OpenArgument(arguments_.At(index));
  if (top == nullptr) return;
  stream_.Opened(top->count);

  // Depth first with an explicit stack, so that the depth is not bounded by
  // the thread's stack. A folder's entry is handed on after its contents.
  struct Frame {
    Folder* folder;
    std::uint32_t pos;  // the next of its positions in the order of work
    bool descended;     // the entry at pos is a folder whose contents were walked
  };
  std::vector<Frame> stack{{top, 0, false}};
  std::size_t stackNames = top->count;
  while (!stack.empty()) {
    if (stream_.Stopping()) {
      for (const Frame& frame : stack) Done(frame.folder);
      break;
    }
    Frame& frame = stack.back();
    Folder* folder = frame.folder;
    if (frame.pos == folder->count) {
      stackNames -= folder->count;
      stack.pop_back();
      Done(folder);
      continue;
    }
    const std::uint32_t at = folder->order[frame.pos];
    if (recursive && folder->isDir[at] && !frame.descended) {
      frame.descended = true;
      stream_.Throttle(stackNames, stack.size());
      if (Folder* child = reader_.OpenChild(*folder, at)) {
        stream_.Opened(child->count);
        stack.push_back(Frame{child, 0, false});
        stackNames += child->count;
      }
      continue;
    }
    stream_.Emit(folder, frame.pos);
    ++frame.pos;
    frame.descended = false;
  }
}

void Walk::WalkAll(bool recursive) {
  bool folderBefore = false;
  const std::size_t count = arguments_.Size();
  for (std::size_t i = 0; i < count && !stream_.Stopping(); ++i) {
    // After a folder argument, later arguments may lie inside it: they are
    // looked up only once its renames are done (see Moved).
    if (folderBefore && hold_) stream_.WaitDrained();
    stream_.Throttle(0, 0);
    WalkArgument(i, recursive);
    folderBefore = folderBefore || arguments_.HoldsOthers(i);
  }
  stream_.Finish();
  // The names still waiting are simulated on two threads, not left to the
  // sink's thread alone: oldest first, the ones the sink needs next, so that
  // it spends its time reporting and simulates only what it catches up with.
  while (threads_ > 1 && !stream_.Stopping() &&
         queue_.SimulateQueued(SimulationQueue::End::Oldest)) {
  }
}

void Walk::Moved(const std::string& from, const std::string& to) {
  arguments_.Moved(from, to);
}

void Walk::Run(const std::vector<std::string>& arguments, bool recursive, Sink& sink) {
  // Every argument is looked at first, as it stands before anything is renamed.
  arguments_.Resolve(arguments, recursive, sink);
  if (arguments_.Size() == 0) return;

  RaiseOpenFileLimit();
  if (threads_ > 2) queue_.StartHelpers(threads_ - 2);
  walker_ = std::thread(&Walk::WalkAll, this, recursive);
  Delivery(sink, queue_, stream_, hold_).Run();
  walker_.join();
  queue_.StopHelpers();
}

}  // namespace CliWalk
