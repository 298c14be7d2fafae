#include "cli/Walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/FolderContext.h"
#include "engine/NameHash.h"
#include "engine/Utf8.h"
#include "engine/VolumeNames.h"

namespace CliWalk {
namespace {

constexpr std::uint32_t kBatchShift = 8;
constexpr std::uint32_t kBatch = 1u << kBatchShift;  // names simulated as one unit of work
constexpr std::size_t kBlock = 4096;  // entries handed to the sink at once (one journal sync each)
constexpr std::size_t kBufferSize = 256 * 1024;
constexpr std::size_t kPublish = 1024;  // events the walk collects before handing them on
// How far the walk may run ahead of the sink, beyond the folders it stands in.
constexpr std::size_t kAheadNames = 8192;
constexpr std::size_t kAheadNodes = 256;
constexpr std::size_t kSpareBatches = 64;
constexpr std::size_t kKeepKeys = 16384;  // sort keys kept for the next folder

FileSys::Error FromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return FileSys::Error::NotFound;
    case EACCES:
    case EPERM:
      return FileSys::Error::PermissionDenied;
    case ENAMETOOLONG:
      return FileSys::Error::NameTooLong;
    default:
      return FileSys::Error::Other;
  }
}

// Every folder on the way down stays open: let the depth reach the hard
// limit of open files rather than the usual 1,024.
void RaiseOpenFileLimit() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1 << 20);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

std::string ReadProblem(int error) {
  return std::string("cannot read folder: ") + std::strerror(error);
}

}  // namespace

// Up to kBatch names of one folder, back to back, and their simulation. Or,
// for the names of a large folder not simulated by the time it is sorted, a
// share of them in the order of work (`members`), simulated into their
// batches' results, so that the first entries are ready first.
struct Walk::Batch {
  bool composes = false;  // composition alone is a change in the folder's volume
  std::string names;
  std::vector<std::uint32_t> ends;  // end of each name in `names`
  std::vector<CliSimulate::Simulated> results;
  CliSimulate::ProposalStore proposals;  // of the names it simulates
  bool shared = false;                   // its names are simulated by shares
  Node* node = nullptr;                  // a share's folder
  std::vector<std::uint32_t> members;    // a share's names, by number in the folder
  // 0 waiting, 1 being simulated, 2 simulated (results may be read).
  std::atomic<std::uint8_t> state{0};
  // Under mutex_: the queue of batches no thread has taken yet.
  bool queued = false;
  Batch* prev = nullptr;
  Batch* next = nullptr;

  std::string_view Name(std::uint32_t i) const {
    const std::uint32_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(names).substr(begin, ends[i] - begin);
  }
};

// A folder whose entries are being handed on: the names it holds (an
// argument's folder holds just the argument) and the handle to it.
struct Walk::Node final : FolderNames {
  Node* parent = nullptr;  // the folder whose entry this one is; nullptr at the top
  std::string name;        // its name there
  int fd = -1;
  FileSys::Error error = FileSys::Error::None;  // why fd is -1
  FileSys::FolderId id;                         // the folder (its parent's, for an argument)
  bool composes = false;                        // see Batch::composes
  std::vector<Batch*> batches;
  std::vector<Batch*> shares;          // see Batch
  std::vector<std::uint32_t> shareOf;  // by name, where its batch is shared
  std::vector<std::uint32_t> order;    // indexes in the order of work
  std::vector<std::uint8_t> isDir;     // by index
  std::uint32_t count = 0;
  // The path up to this folder, "" or ending in "/": set at the top by the
  // walk, below it made by the calling thread when first needed.
  std::string prefix;
  bool hasPrefix = false;
  bool validKnown = false;
  bool prefixValid = true;
  std::unique_ptr<FileSys::Folder> folder;  // the calling thread's, for renaming
  CliFolderContext::Folder context;         // the calling thread's, for ambiguous names

  bool complete = false;  // every name of the folder was read (FolderNames)

  std::string_view Name(std::uint32_t i) const {
    return batches[i >> kBatchShift]->Name(i & (kBatch - 1));
  }
  std::uint32_t NameCount() const override { return count; }
  std::string_view NameAt(std::uint32_t i) const override { return Name(i); }

  // Every name's number by a tag of its hash, open addressing; 0 is empty.
  // Made by the walking thread, so that finding names costs the calling
  // thread a lookup each.
  std::vector<std::uint64_t> index;
  static std::uint64_t Tag(std::uint64_t hash) { return hash >> 32; }  // never 0
  void MakeIndex(const std::vector<std::uint64_t>& hashes) {
    std::size_t capacity = 16;
    while (capacity < 2 * static_cast<std::size_t>(count)) capacity *= 2;
    index.assign(capacity, 0);
    for (std::uint32_t n = 0; n < count; ++n) {
      const std::uint64_t hash = hashes[n];
      std::size_t i = hash & (capacity - 1);
      while (index[i] != 0) i = (i + 1) & (capacity - 1);
      index[i] = (Tag(hash) << 32) | n;
    }
  }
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
  const CliSimulate::Simulated& Result(std::uint32_t i) const {
    return batches[i >> kBatchShift]->results[i & (kBatch - 1)];
  }
  CliSimulate::Simulated& Result(std::uint32_t i) {
    return batches[i >> kBatchShift]->results[i & (kBatch - 1)];
  }
  // What simulates name i.
  Batch& WorkOf(std::uint32_t i) const {
    Batch* batch = batches[i >> kBatchShift];
    return batch->shared ? *shares[shareOf[i]] : *batch;
  }
};

struct Walk::Argument {
  std::string shown;  // the argument without trailing "/"
  std::string prefix;
  std::string name;  // "" = the folder `prefix` stands for its contents
  FileSys::FolderId parentId;
  bool isDir = false;
};

namespace {

// The path of a folder for output: the top's prefix and the names below it.
// Reads only what never changes after the node was made, so that both
// threads may call it.
template <typename Node>
std::string ComposePrefix(const Node& node) {
  std::vector<const Node*> chain;
  const Node* top = &node;
  for (; top->parent != nullptr; top = top->parent) chain.push_back(top);
  std::size_t size = top->prefix.size();
  for (const Node* n : chain) size += n->name.size() + 1;
  std::string out;
  out.reserve(size);
  out = top->prefix;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    out += (*it)->name;
    out += '/';
  }
  return out;
}

// The folder's own path, as problems name it.
std::string WithoutSlash(std::string prefix) {
  if (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  return prefix;
}

}  // namespace

Walk::Walk(const RuleCatalogue::Checks& checks, const RenameSimulation::Options& options,
           unsigned jobs, bool hold)
    : checks_(checks), options_(options), threads_(CliSimulate::Threads(jobs)), hold_(hold) {}

Walk::~Walk() {
  {
    Locking::Lock lock(mutex_);
    closing_ = true;
    stop_ = true;
  }
  workReady_.notify_all();
  roomReady_.notify_all();
  if (walker_.joinable()) walker_.join();
  for (auto& helper : helpers_) helper.join();
  for (Batch* batch : spare_) delete batch;
}

// ---- names and their simulation

Walk::Batch* Walk::NewBatch() {
  Locking::Lock lock(mutex_);
  if (spare_.empty()) return new Batch;
  Batch* batch = spare_.back();
  spare_.pop_back();
  return batch;
}

void Walk::Recycle(std::vector<Batch*>& spare, Batch* batch) {
  if (spare.size() >= kSpareBatches) {
    delete batch;
    return;
  }
  batch->names.clear();
  batch->ends.clear();
  batch->shared = false;
  batch->node = nullptr;
  batch->members.clear();
  batch->proposals.Clear();
  batch->state.store(0, std::memory_order_relaxed);
  spare.push_back(batch);
}

// Offers a filled batch to whichever thread gets to it first.
void Walk::Seal(Batch* batch) {
  {
    Locking::Lock lock(mutex_);
    batch->queued = true;
    batch->prev = tail_;
    batch->next = nullptr;
    (tail_ != nullptr ? tail_->next : head_) = batch;
    tail_ = batch;
    // The calling thread simulates while it waits for entries, so it is
    // woken for work too, not only for entries.
    if (waitingForEvents_) eventsReady_.notify_one();
  }
  if (!helpers_.empty()) workReady_.notify_one();
}

void Walk::Simulate(Batch& batch) {
  RenameSimulation::Options options = options_;
  options.compositionIsChange = batch.composes;
  if (batch.node != nullptr) {
    Node& node = *batch.node;
    for (const std::uint32_t i : batch.members) {
      CliSimulate::SimulateOne(node.Name(i), checks_, options, node.Result(i), batch.proposals);
    }
  } else {
    const auto count = static_cast<std::uint32_t>(batch.ends.size());
    batch.results.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      CliSimulate::SimulateOne(batch.Name(i), checks_, options, batch.results[i], batch.proposals);
    }
  }
  batch.state.store(2, std::memory_order_release);
  batch.state.notify_all();
}

void Walk::Unqueue(Batch* batch) {
  (batch->prev != nullptr ? batch->prev->next : head_) = batch->next;
  (batch->next != nullptr ? batch->next->prev : tail_) = batch->prev;
  batch->prev = batch->next = nullptr;
  batch->queued = false;
}

// Simulates one queued batch, the oldest or the newest. Taking a batch out
// of the queue and claiming it happen under the lock, so a batch in the
// queue is always unclaimed and alive. False when nothing was queued.
bool Walk::SimulateQueued(bool newest) {
  Batch* batch = nullptr;
  {
    Locking::Lock lock(mutex_);
    batch = newest ? tail_ : head_;
    if (batch == nullptr) return false;
    Unqueue(batch);
    batch->state.store(1, std::memory_order_relaxed);
  }
  Simulate(*batch);
  return true;
}

// The calling thread needs the results now: simulates the batch itself, or,
// while another thread does, simulates work from the far end of the queue
// rather than wait idle: the other thread, working from the near end, would
// otherwise set the pace of the report.
void Walk::Ensure(Batch& batch) {
  std::uint8_t state = batch.state.load(std::memory_order_acquire);
  if (state == 2) return;
  bool mine = false;
  {
    Locking::Lock lock(mutex_);
    if (batch.queued) {
      Unqueue(&batch);
      batch.state.store(1, std::memory_order_relaxed);
      mine = true;
    }
  }
  if (mine) {
    Simulate(batch);
    return;
  }
  while ((state = batch.state.load(std::memory_order_acquire)) != 2) {
    if (SimulateQueued(true)) continue;
    batch.state.wait(state);
  }
}

void Walk::Help() {
  while (true) {
    {
      Locking::Lock lock(mutex_);
      while (head_ == nullptr && !closing_) lock.Wait(workReady_);
      if (closing_) return;
    }
    SimulateQueued(false);
  }
}

// ---- the walking thread

void Walk::Emit(Node* node, std::uint32_t pos) {
  // Consecutive positions of a folder travel as one event.
  Event* last = local_.empty() ? nullptr : &local_.back();
  if (last != nullptr && last->node == node && pos < kProblem && last->pos < kProblem &&
      last->pos + last->count == pos) {
    ++last->count;
  } else {
    local_.push_back(Event{node, pos});
  }
  if (++localEntries_ >= kPublish) Publish();
}

void Walk::Publish() {
  if (local_.empty()) return;
  Locking::Lock lock(mutex_);
  shared_.insert(shared_.end(), local_.begin(), local_.end());
  local_.clear();
  localEntries_ = 0;
  if (waitingForEvents_) eventsReady_.notify_one();
}

void Walk::AddProblem(Problem problem) {
  {
    Locking::Lock lock(mutex_);
    problems_.push_back(std::move(problem));
  }
  Emit(nullptr, kProblem);
}

// Waits while the walk is too far ahead of the sink, simulating meanwhile.
// The folders the walk stands in (`stackNames`, `stackNodes`) do not count:
// they cannot be handed on before the walk leaves them.
void Walk::Throttle(std::size_t stackNames, std::size_t stackNodes) {
  auto ahead = [&](std::size_t names, std::size_t nodes) {
    return liveNames_.load() - stackNames > names || liveNodes_.load() - stackNodes > nodes;
  };
  if (!ahead(kAheadNames, kAheadNodes)) return;
  Publish();
  while (!stop_ && ahead(kAheadNames / 2, kAheadNodes / 2)) {
    if (threads_ > 1 && SimulateQueued(true)) continue;
    Locking::Lock lock(mutex_);
    waitingForRoom_ = true;
    while (!stop_ && ahead(kAheadNames / 2, kAheadNodes / 2)) lock.Wait(roomReady_);
    waitingForRoom_ = false;
  }
}

// Waits until the sink has had everything handed out (and renamed it).
void Walk::WaitDrained() {
  Publish();
  Locking::Lock lock(mutex_);
  waitingForRoom_ = true;
  while (!stop_ && liveNodes_.load() != 0) lock.Wait(roomReady_);
  waitingForRoom_ = false;
}

// What the walk needs to know of a folder it opened: which one it is, and
// whether its volume tells composed and decomposed names apart.
void Walk::Identify(Node& node) const {
  struct stat st;
  if (::fstat(node.fd, &st) == 0) {
    node.id = FileSys::FolderId{static_cast<std::uint64_t>(st.st_dev),
                                static_cast<std::uint64_t>(st.st_ino)};
  }
  node.composes = options_.compositionIsChange && VolumeNames::CompositionIsChangeFd(node.fd);
}

// Reads a folder's names into batches, simulated by whichever thread is
// free while the rest is still read, then sorts them into byte order.
bool Walk::Read(Node& node) {
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  Batch* batch = nullptr;
  std::uint32_t count = 0;
  bool ok = true;
  hashes_.clear();
  keys_.clear();
  while (true) {
    const ssize_t n = ::getdents64(node.fd, buffer_.get(), kBufferSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      AddProblem({WithoutSlash(ComposePrefix(node)), ReadProblem(errno), true});
      ok = false;
      break;
    }
    if (n == 0) break;
    for (ssize_t pos = 0; pos < n;) {
      const auto* d = reinterpret_cast<const dirent64*>(buffer_.get() + pos);
      pos += d->d_reclen;
      const char* name = d->d_name;
      // Dot names ("." and ".." among them) are skipped with their subtrees.
      if (name[0] == '.') continue;
      // d_type tells folders apart without a stat per name on the usual file systems.
      bool isDir = d->d_type == DT_DIR;
      if (d->d_type == DT_UNKNOWN) {
        struct stat st;
        isDir = ::fstatat(node.fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      if (batch == nullptr || batch->ends.size() == kBatch) {
        if (batch != nullptr) Seal(batch);
        batch = NewBatch();
        batch->composes = node.composes;
        batch->names.reserve(kBatch * 32);  // grown once, not copied at each doubling
        node.batches.push_back(batch);
      }
      const std::string_view view(name, std::strlen(name));
      // Its hash and sort key while the name is in the cache.
      hashes_.push_back(NameHash::Of(view));
      keys_.push_back(
          CliNameSort::Key{CliNameSort::KeyAt(view, 0), CliNameSort::KeyAt(view, 8), count});
      batch->names.append(view);
      batch->ends.push_back(static_cast<std::uint32_t>(batch->names.size()));
      node.isDir.push_back(isDir);
      ++count;
    }
  }
  if (batch != nullptr) Seal(batch);
  node.count = count;

  CliNameSort::Sort(keys_, sortScratch_, [&node](std::uint32_t i) { return node.Name(i); });
  node.order.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) node.order[i] = keys_[i].index;
  // A large folder's sort keys go back to the heap at once, for its index and
  // shares to use: memory touched for the first time is dear.
  if (keys_.size() > kKeepKeys) {
    std::vector<CliNameSort::Key>().swap(keys_);
    std::vector<CliNameSort::Key>().swap(sortScratch_);
  }
  Share(node);
  if (ok) {
    node.MakeIndex(hashes_);
    ProbeVolume(node);
  }
  if (hashes_.size() > kKeepKeys) std::vector<std::uint64_t>().swap(hashes_);
  node.complete = ok;
  return ok;
}

// The entries of a large folder are handed on in byte order, which scatters
// them over all the batches filled in the order of reading: the first block
// would wait for nearly every batch. The batches no thread has taken yet are
// therefore simulated in shares that follow the order of work instead, so
// that the calling thread can report the first entries while later shares
// are still simulated.
void Walk::Share(Node& node) {
  if (node.batches.size() * kBatch < kBlock) return;  // one block: needs every batch anyway
  {
    Locking::Lock lock(mutex_);
    for (Batch* batch : node.batches) {
      if (!batch->queued) continue;
      Unqueue(batch);
      batch->shared = true;
    }
  }
  Batch* share = nullptr;
  for (std::uint32_t k = 0; k < node.count; ++k) {
    const std::uint32_t i = node.order[k];
    Batch* batch = node.batches[i >> kBatchShift];
    if (!batch->shared) continue;
    // Nothing else touches a shared batch now: its results are sized here.
    if (batch->results.size() != batch->ends.size()) batch->results.resize(batch->ends.size());
    if (share == nullptr || share->members.size() == kBatch) {
      if (share != nullptr) Seal(share);
      share = NewBatch();
      share->composes = node.composes;
      share->node = &node;
      node.shares.push_back(share);
    }
    if (node.shareOf.empty()) node.shareOf.resize(node.count);
    node.shareOf[i] = static_cast<std::uint32_t>(node.shares.size() - 1);
    share->members.push_back(i);
  }
  if (share != nullptr) Seal(share);
}

// Whether the folder's volume ignores case, told as FileSys::Folder does: a
// name with an ASCII letter whose case-swapped spelling is not among the
// names (found by the folder's index) decides by whether that spelling finds
// an item. And the longest name it takes.
void Walk::ProbeVolume(Node& node) {
  const long max = ::fpathconf(node.fd, _PC_NAME_MAX);
  node.nameMax = max > 0 ? static_cast<std::size_t>(max) : 255;
  std::string swapped;
  for (std::uint32_t i = 0; i < node.count; ++i) {
    if (!FileSys::SwapAsciiCase(node.Name(i), swapped) ||
        node.Find(swapped, NameHash::Of(swapped)) != Node::kAbsent) {
      continue;
    }
    struct stat st;
    node.ignoresCase = ::fstatat(node.fd, swapped.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    return;
  }
}

// Opens entry `index` of `parent`, a folder, through the parent's handle
// without following a link, and reads it. nullptr (reported) when it
// cannot be opened.
Walk::Node* Walk::OpenChild(Node& parent, std::uint32_t index) {
  const std::string_view name = parent.Name(index);
  auto problemPath = [&] { return ComposePrefix(parent) + std::string(name); };
  if (parent.fd < 0) {
    AddProblem({problemPath(),
                std::string("cannot read folder: ") + FileSys::Describe(parent.error), true});
    return nullptr;
  }
  const std::string own(name);
  const int fd = ::openat(parent.fd, own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    AddProblem({problemPath(), ReadProblem(errno), true});
    return nullptr;
  }
  auto* node = new Node;
  node->parent = &parent;
  node->name = own;
  node->fd = fd;
  Identify(*node);
  Read(*node);
  liveNodes_ += 1;
  liveNames_ += node->count;
  return node;
}

void Walk::WalkArgument(std::size_t index, bool recursive) {
  Argument argument;
  {
    Locking::Lock lock(mutex_);
    argument = arguments_[index];
  }
  auto* top = new Node;
  top->hasPrefix = true;
  top->prefix = argument.prefix;
  if (argument.name.empty()) {
    // A place standing for its contents.
    top->fd = ::open(argument.prefix.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (top->fd < 0) {
      AddProblem({argument.shown, ReadProblem(errno), true});
      delete top;
      return;
    }
    Identify(*top);
    Read(*top);
  } else {
    // The argument's own folder, reached as the path says (links on the way
    // are followed) and checked to be the folder seen at the start.
    const char* dir = argument.prefix.empty() ? "." : argument.prefix.c_str();
    top->fd = ::open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (top->fd < 0) {
      top->error = FromErrno(errno);
    } else if (argument.parentId.Known() &&
               (::fstat(top->fd, &st) != 0 ||
                !(FileSys::FolderId{static_cast<std::uint64_t>(st.st_dev),
                                    static_cast<std::uint64_t>(st.st_ino)} == argument.parentId))) {
      ::close(top->fd);
      top->fd = -1;
      top->error = FileSys::Error::FolderReplaced;
    }
    top->id = argument.parentId;
    top->composes =
        options_.compositionIsChange && VolumeNames::CompositionIsChange(argument.prefix);
    Batch* batch = NewBatch();
    batch->composes = top->composes;
    batch->names = argument.name;
    batch->ends.push_back(static_cast<std::uint32_t>(batch->names.size()));
    top->batches.push_back(batch);
    Seal(batch);
    top->isDir.push_back(argument.isDir);
    top->order.push_back(0);
    top->count = 1;
  }
  liveNodes_ += 1;
  liveNames_ += top->count;

  // Depth first with an explicit stack, so that the depth is not bounded by
  // the thread's stack. A folder's entry is handed on after its contents.
  struct Frame {
    Node* node;
    std::uint32_t pos;
    bool descended;
  };
  std::vector<Frame> stack{{top, 0, false}};
  std::size_t stackNames = top->count;
  auto done = [&](Node* node) {
    if (!hold_ && node->fd >= 0) {
      ::close(node->fd);  // a dry run needs no handle after the walk
      node->fd = -1;
    }
    Emit(node, kDone);
  };
  while (!stack.empty()) {
    if (stop_) {
      for (const Frame& frame : stack) done(frame.node);
      break;
    }
    Frame& frame = stack.back();
    Node* node = frame.node;
    if (frame.pos == node->count) {
      stackNames -= node->count;
      stack.pop_back();
      done(node);
      continue;
    }
    const std::uint32_t at = node->order[frame.pos];
    if (recursive && node->isDir[at] && !frame.descended) {
      frame.descended = true;
      Throttle(stackNames, stack.size());
      if (Node* child = OpenChild(*node, at)) {
        stack.push_back(Frame{child, 0, false});
        stackNames += child->count;
      }
      continue;
    }
    Emit(node, frame.pos);
    ++frame.pos;
    frame.descended = false;
  }
}

void Walk::WalkAll(bool recursive) {
  bool folderBefore = false;
  for (std::size_t i = 0; i < arguments_.size() && !stop_; ++i) {
    // After a folder argument, later arguments may lie inside it: they are
    // looked up only once its renames are done (see Moved).
    if (folderBefore && hold_) WaitDrained();
    Throttle(0, 0);
    WalkArgument(i, recursive);
    folderBefore = folderBefore || arguments_[i].isDir || arguments_[i].name.empty();
  }
  Publish();
  {
    Locking::Lock lock(mutex_);
    walkDone_ = true;
    if (waitingForEvents_) eventsReady_.notify_one();
  }
  // The names still waiting are simulated on two threads, not left to the
  // sink's thread alone: oldest first, the ones the sink needs next, so that
  // it spends its time reporting and simulates only what it catches up with.
  while (threads_ > 1 && !stop_ && SimulateQueued(false)) {
  }
}

// ---- the calling thread

bool Walk::Take(std::vector<Event>& events) {
  Locking::Lock lock(mutex_);
  while (shared_.empty() && !walkDone_) {
    lock.Unlock();
    const bool worked = SimulateQueued(false);
    lock.Relock();
    if (worked || !shared_.empty() || walkDone_) continue;
    waitingForEvents_ = true;
    lock.Wait(eventsReady_);
    waitingForEvents_ = false;
  }
  if (shared_.empty()) return false;
  events.swap(shared_);
  return true;
}

void Walk::Release(Node* node) {
  node->folder.reset();
  if (node->fd >= 0) ::close(node->fd);
  liveNames_ -= node->count;
  liveNodes_ -= 1;
  // After a stop a folder goes before all of its names were needed: none of
  // its batches may be taken any more, and one being simulated is waited for.
  for (std::vector<Batch*>* list : {&node->shares, &node->batches}) {
    {
      Locking::Lock lock(mutex_);
      for (Batch* batch : *list) {
        if (batch->queued) Unqueue(batch);
      }
    }
    for (Batch* batch : *list) {
      while (batch->state.load(std::memory_order_acquire) == 1) batch->state.wait(1);
    }
  }
  {
    Locking::Lock lock(mutex_);
    for (Batch* batch : node->shares) Recycle(spare_, batch);
    for (Batch* batch : node->batches) Recycle(spare_, batch);
    if (waitingForRoom_) roomReady_.notify_one();
  }
  delete node;
}

// An ambiguous name read as the other names of its (wholly read) folder
// read, unless the user chose the encoding.
void Walk::SettleAmbiguous(Node& node, std::uint32_t at) {
  if (!node.complete || options_.fromEncoding != LegacyEncoding::Choice::Auto) return;
  RenameSimulation::Options options = options_;
  options.compositionIsChange = node.composes;
  auto forEach = [&](auto&& f) {
    for (std::uint32_t i = 0; i < node.count; ++i) {
      Ensure(node.WorkOf(i));
      f(node.Result(i));
    }
  };
  node.context.Settle(node.Name(at), node.Result(at), forEach, checks_, options);
}

const std::string& Walk::Prefix(Node& node) {
  if (!node.hasPrefix) {
    // The parent's prefix, when made already, saves walking up to the top.
    Node* parent = node.parent;
    if (parent != nullptr && parent->hasPrefix) {
      node.prefix.reserve(parent->prefix.size() + node.name.size() + 1);
      node.prefix = parent->prefix;
      node.prefix += node.name;
      node.prefix += '/';
    } else {
      node.prefix = ComposePrefix(node);
    }
    node.hasPrefix = true;
  }
  if (!node.validKnown) {
    node.prefixValid = Utf8::IsValid(node.prefix);
    node.validKnown = true;
  }
  return node.prefix;
}

void Walk::Moved(const std::string& from, const std::string& to) {
  const std::string inside = from + '/';
  Locking::Lock lock(mutex_);
  for (Argument& argument : arguments_) {
    if (argument.prefix.compare(0, inside.size(), inside) == 0) {
      argument.prefix.replace(0, from.size(), to);
      argument.shown.replace(0, from.size(), to);
    }
  }
}

void Walk::Run(const std::vector<std::string>& arguments, bool recursive, Sink& sink) {
  // Every argument is looked at first, as it stands before anything is renamed.
  for (const std::string& given : arguments) {
    Argument argument;
    // "dir/" names the folder "dir"; "/" stays itself.
    std::string path = given;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    const std::size_t nameOff = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view name = std::string_view(path).substr(nameOff);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      sink.Report({given, std::strerror(errno), true});
      continue;
    }
    argument.shown = path;
    // ".", ".." and "/" are places, not names that could be renamed.
    if (name.empty() || name == "." || name == "..") {
      if (!recursive) {
        sink.Report({given, "only its contents could be renamed, with -r", false});
        continue;
      }
      argument.prefix = path.back() == '/' ? path : path + '/';
      argument.isDir = true;
    } else if (name[0] == '.') {
      sink.Report({given, "skipped: the name begins with \".\"", false});
      continue;
    } else {
      argument.prefix = path.substr(0, nameOff);
      argument.name = name;
      argument.parentId =
          FileSys::Real().Identify(nameOff == 0 ? std::string(".") : argument.prefix);
      argument.isDir = S_ISDIR(st.st_mode);
    }
    arguments_.push_back(std::move(argument));
  }
  if (arguments_.empty()) return;

  RaiseOpenFileLimit();
  for (unsigned t = 2; t < threads_; ++t) helpers_.emplace_back(&Walk::Help, this);
  walker_ = std::thread(&Walk::WalkAll, this, recursive);

  std::vector<Event> events;
  std::size_t next = 0;
  std::vector<Entry> block;
  block.reserve(kBlock);
  Node* blockNode = nullptr;
  bool stopped = false;
  auto flush = [&] {
    if (block.empty()) return;
    FolderRef ref;
    ref.id = blockNode->id;
    if (blockNode->complete) ref.names = blockNode;
    if (hold_) {
      if (!blockNode->folder && blockNode->fd >= 0) {
        blockNode->folder = FileSys::AdoptFolder(blockNode->fd);
      }
      ref.folder = blockNode->folder.get();
      ref.error = ref.folder != nullptr                      ? FileSys::Error::None
                  : blockNode->error != FileSys::Error::None ? blockNode->error
                                                             : FileSys::Error::NotFound;
    }
    sink.Entries(block, ref);
    block.clear();
    if (sink.Stopped()) stopped = true;
  };

  // The sink hears that a folder's names go before they do.
  auto leave = [&](Node* node) {
    if (node->complete) {
      FolderRef ref;
      ref.id = node->id;
      ref.names = node;
      sink.Leaving(ref);
    }
    Release(node);
  };

  while (!stopped) {
    if (next == events.size()) {
      flush();  // before waiting, so that output and renames keep up with the walk
      if (stopped) break;
      events.clear();
      next = 0;
      if (!Take(events)) break;
    }
    // One position at a time: a run of them is taken from its front.
    Event& current = events[next];
    const Event event{current.node, current.pos};
    if (current.count > 1) {
      ++current.pos;
      --current.count;
    } else {
      ++next;
    }
    if (event.pos == kProblem) {
      flush();
      Problem problem;
      {
        Locking::Lock lock(mutex_);
        problem = std::move(problems_.front());
        problems_.pop_front();
      }
      if (!stopped) sink.Report(problem);
      continue;
    }
    Node* node = event.node;
    if (event.pos == kDone) {
      if (node == blockNode) {
        flush();
        blockNode = nullptr;
      }
      leave(node);
      continue;
    }
    if (node != blockNode || block.size() == kBlock) {
      flush();
      if (stopped) break;
      blockNode = node;
    }
    const std::uint32_t at = node->order[event.pos];
    Ensure(node->WorkOf(at));
    if (node->Result(at).note == NameNote::Ambiguous) SettleAmbiguous(*node, at);
    const std::string& prefix = Prefix(*node);
    block.push_back(Entry{prefix, node->Name(at), &node->Result(at), node->prefixValid,
                          node->isDir[at] != 0, at});
  }
  flush();

  if (stopped) {
    // The rest is left alone: the walk ends, its folders are let go.
    {
      Locking::Lock lock(mutex_);
      stop_ = true;
    }
    roomReady_.notify_all();
    for (; next < events.size(); ++next) {
      if (events[next].pos == kDone) leave(events[next].node);
    }
    events.clear();
    while (Take(events)) {
      for (const Event& event : events) {
        if (event.pos == kDone) leave(event.node);
      }
      events.clear();
    }
  }
  walker_.join();
  {
    Locking::Lock lock(mutex_);
    closing_ = true;
  }
  workReady_.notify_all();
  for (auto& helper : helpers_) helper.join();
  helpers_.clear();
}

}  // namespace CliWalk
