#include "cli/FolderReader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/NameHash.h"
#include "engine/VolumeNames.h"

namespace CliWalk {
namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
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

std::string ReadProblem(int error) {
  return std::string("cannot read folder: ") + std::strerror(error);
}

// The folder's own path, as problems name it.
std::string WithoutSlash(std::string prefix) {
  if (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  return prefix;
}

FileSys::FolderId IdOf(const struct stat& st) {
  return FileSys::FolderId{static_cast<std::uint64_t>(st.st_dev),
                           static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

void Folder::MakeIndex(const std::vector<std::uint64_t>& hashes) {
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

std::string Folder::ComposePrefix() const {
  std::vector<const Folder*> chain;
  const Folder* top = this;
  for (; top->parent != nullptr; top = top->parent) chain.push_back(top);
  std::size_t size = top->prefix.size();
  for (const Folder* n : chain) size += n->name.size() + 1;
  std::string out;
  out.reserve(size);
  out = top->prefix;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    out += (*it)->name;
    out += '/';
  }
  return out;
}

FolderReader::FolderReader(SimulationQueue& queue, EventStream& stream, bool compositionIsChange)
    : queue_(queue), stream_(stream), compositionIsChange_(compositionIsChange) {}

// What the walk needs to know of a folder it opened: which one it is, and
// whether its volume tells composed and decomposed names apart.
void FolderReader::Identify(Folder& folder) const {
  struct stat st;
  if (::fstat(folder.fd, &st) == 0) folder.id = IdOf(st);
  folder.composes = compositionIsChange_ && VolumeNames::CompositionIsChangeFd(folder.fd);
}

Folder* FolderReader::OpenArgument(const Argument& argument) {
  auto* top = new Folder;
  top->hasPrefix = true;
  top->prefix = argument.prefix;
  if (argument.name.empty()) {
    // A place standing for its contents.
    top->fd = ::open(argument.prefix.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (top->fd < 0) {
      stream_.AddProblem({argument.shown, ReadProblem(errno), true});
      delete top;
      return nullptr;
    }
    Identify(*top);
    Read(*top);
    return top;
  }
  // The argument's own folder, reached as the path says (links on the way
  // are followed) and checked to be the folder seen at the start.
  const char* dir = argument.prefix.empty() ? "." : argument.prefix.c_str();
  top->fd = ::open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (top->fd < 0) {
    top->error = FromErrno(errno);
  } else if (argument.parentId.Known() &&
             (::fstat(top->fd, &st) != 0 || !(IdOf(st) == argument.parentId))) {
    ::close(top->fd);
    top->fd = -1;
    top->error = FileSys::Error::FolderReplaced;
  }
  top->id = argument.parentId;
  top->composes = compositionIsChange_ && VolumeNames::CompositionIsChange(argument.prefix);
  Batch* batch = queue_.NewBatch();
  batch->composes = top->composes;
  batch->names = argument.name;
  batch->ends.push_back(static_cast<std::uint32_t>(batch->names.size()));
  top->batches.push_back(batch);
  queue_.Seal(batch);
  top->isDir.push_back(argument.isDir);
  top->order.push_back(0);
  top->count = 1;
  return top;
}

Folder* FolderReader::OpenChild(Folder& parent, std::uint32_t index) {
  const std::string_view name = parent.Name(index);
  auto problemPath = [&] { return parent.ComposePrefix() + std::string(name); };
  if (parent.fd < 0) {
    stream_.AddProblem({problemPath(),
                        std::string("cannot read folder: ") + FileSys::Describe(parent.error),
                        true});
    return nullptr;
  }
  const std::string own(name);
  const int fd = ::openat(parent.fd, own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    stream_.AddProblem({problemPath(), ReadProblem(errno), true});
    return nullptr;
  }
  auto* folder = new Folder;
  folder->parent = &parent;
  folder->name = own;
  folder->fd = fd;
  Identify(*folder);
  Read(*folder);
  return folder;
}

// Reads a folder's names into batches, simulated by whichever thread is
// free while the rest is still read, then sorts them into byte order.
bool FolderReader::Read(Folder& folder) {
  hashes_.clear();
  keys_.clear();
  const bool ok = ReadNames(folder);
  Sort(folder);
  Share(folder);
  if (ok) {
    folder.MakeIndex(hashes_);
    ProbeVolume(folder);
  }
  if (hashes_.size() > kKeepKeys) std::vector<std::uint64_t>().swap(hashes_);
  folder.complete = ok;
  return ok;
}

bool FolderReader::ReadNames(Folder& folder) {
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  Batch* batch = nullptr;
  std::uint32_t count = 0;
  bool ok = true;
  while (true) {
    const ssize_t n = ::getdents64(folder.fd, buffer_.get(), kBufferSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      stream_.AddProblem({WithoutSlash(folder.ComposePrefix()), ReadProblem(errno), true});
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
        isDir = ::fstatat(folder.fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      if (batch == nullptr || batch->ends.size() == kBatch) {
        if (batch != nullptr) queue_.Seal(batch);
        batch = queue_.NewBatch();
        batch->composes = folder.composes;
        batch->names.reserve(kBatch * 32);  // grown once, not copied at each doubling
        folder.batches.push_back(batch);
      }
      const std::string_view view(name, std::strlen(name));
      // Its hash and sort key while the name is in the cache.
      hashes_.push_back(NameHash::Of(view));
      keys_.push_back(
          CliNameSort::Key{CliNameSort::KeyAt(view, 0), CliNameSort::KeyAt(view, 8), count});
      batch->names.append(view);
      batch->ends.push_back(static_cast<std::uint32_t>(batch->names.size()));
      folder.isDir.push_back(isDir);
      ++count;
    }
  }
  if (batch != nullptr) queue_.Seal(batch);
  folder.count = count;
  return ok;
}

void FolderReader::Sort(Folder& folder) {
  CliNameSort::Sort(keys_, sortScratch_, [&folder](std::uint32_t i) { return folder.Name(i); });
  folder.order.resize(folder.count);
  for (std::uint32_t i = 0; i < folder.count; ++i) folder.order[i] = keys_[i].index;
  // A large folder's sort keys go back to the heap at once, for its index and
  // shares to use: memory touched for the first time is dear.
  if (keys_.size() > kKeepKeys) {
    std::vector<CliNameSort::Key>().swap(keys_);
    std::vector<CliNameSort::Key>().swap(sortScratch_);
  }
}

// The entries of a large folder are handed on in byte order, which scatters
// them over all the batches filled in the order of reading: the first block
// would wait for nearly every batch. The batches no thread has taken yet are
// therefore simulated in shares that follow the order of work instead, so
// that the reporting thread can report the first entries while later shares
// are still simulated.
void FolderReader::Share(Folder& folder) {
  if (folder.batches.size() * kBatch < kBlock) return;  // one block: needs every batch anyway
  queue_.Reclaim(folder.batches);
  Batch* share = nullptr;
  for (std::uint32_t k = 0; k < folder.count; ++k) {
    const std::uint32_t i = folder.order[k];
    Batch* batch = folder.batches[i >> kBatchShift];
    if (!batch->shared) continue;
    // Nothing else touches a shared batch now: its results are sized here.
    if (batch->results.size() != batch->ends.size()) batch->results.resize(batch->ends.size());
    if (share == nullptr || share->members.size() == kBatch) {
      if (share != nullptr) queue_.Seal(share);
      share = queue_.NewBatch();
      share->composes = folder.composes;
      share->source = &folder.batches;
      folder.shares.push_back(share);
    }
    if (folder.shareOf.empty()) folder.shareOf.resize(folder.count);
    folder.shareOf[i] = static_cast<std::uint32_t>(folder.shares.size() - 1);
    share->members.push_back(i);
  }
  if (share != nullptr) queue_.Seal(share);
}

// Whether the folder's volume ignores case, told as FileSys::Folder does: a
// name with an ASCII letter whose case-swapped spelling is not among the
// names (found by the folder's index) decides by whether that spelling finds
// an item. And the longest name it takes.
void FolderReader::ProbeVolume(Folder& folder) {
  const long max = ::fpathconf(folder.fd, _PC_NAME_MAX);
  folder.nameMax = max > 0 ? static_cast<std::size_t>(max) : 255;
  std::string swapped;
  for (std::uint32_t i = 0; i < folder.count; ++i) {
    if (!FileSys::SwapAsciiCase(folder.Name(i), swapped) ||
        folder.Find(swapped, NameHash::Of(swapped)) != Folder::kAbsent) {
      continue;
    }
    struct stat st;
    folder.ignoresCase = ::fstatat(folder.fd, swapped.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    return;
  }
}

}  // namespace CliWalk
