#include "cli/Walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/Progress.h"
#include "engine/VolumeNames.h"

namespace CliWalk {
namespace {

constexpr std::size_t kBatchNames = 512;
constexpr std::size_t kBufferSize = 256 * 1024;

// Eight bytes from `from` on, big-endian, so that most comparisons of the
// byte-order sort are integer comparisons (names hold no NUL, so zero padding
// orders a short name before its extensions).
std::uint64_t SortKey(std::string_view name, std::size_t from) {
  std::uint64_t key = 0;
  for (std::size_t i = from; i < from + 8; ++i) {
    key = (key << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
  }
  return key;
}

}  // namespace

struct Scan::Child {
  std::uint64_t key[2];  // the first sixteen bytes
  Item item;
  bool isDir;
};

Scan::Scan(const RuleCatalogue::Checks& checks, const RenameSimulation::Options& options,
           unsigned jobs, CliProgress::Bar& bar)
    : checks_(checks), options_(options), threads_(CliSimulate::Threads(jobs)), bar_(bar) {}

std::uint32_t Scan::AddPrefix(std::string prefix, bool composes, const FileSys::FolderId& id) {
  prefixes_.push_back(std::move(prefix));
  prefixComposes_.push_back(composes);
  prefixIds_.push_back(id);
  return static_cast<std::uint32_t>(prefixes_.size() - 1);
}

Scan::~Scan() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  for (auto& helper : helpers_) helper.join();
}

Item Scan::AddName(std::string_view name, std::uint32_t prefix) {
  if (open_ == nullptr) {
    batches_.push_back(std::make_unique<Batch>());
    open_ = batches_.back().get();
    open_->names.reserve(kBatchNames * 64);
    open_->ends.reserve(kBatchNames);
    open_->composes.reserve(kBatchNames);
  }
  open_->names.append(name);
  open_->composes.push_back(prefixComposes_[prefix]);
  open_->ends.push_back(static_cast<std::uint32_t>(open_->names.size()));
  const Item item{open_, static_cast<std::uint32_t>(open_->ends.size() - 1), prefix};
  if (++named_ % 4096 == 0) bar_.Poll("reading folders", named_, 0);
  if (open_->ends.size() == kBatchNames) Seal();
  return item;
}

// Hands the open batch to the simulation threads; the walk only reads its
// names from now on, and the thread that takes it fills its results.
void Scan::Seal() {
  if (open_ == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(open_);
  }
  open_ = nullptr;
  wake_.notify_one();
  // Threads start only once there is enough work to pay for them.
  if (helpers_.size() + 1 < threads_ && batches_.size() >= 2 * (helpers_.size() + 1)) {
    helpers_.emplace_back(&Scan::Work, this, false);
  }
}

void Scan::Work(bool reports) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return !queue_.empty() || closing_; });
    if (queue_.empty()) return;
    Batch* batch = queue_.front();
    queue_.pop_front();
    lock.unlock();
    batch->results.resize(batch->ends.size());
    RenameSimulation::Options options = options_;
    for (std::uint32_t i = 0; i < batch->ends.size(); ++i) {
      options.compositionIsChange = batch->composes[i];
      CliSimulate::SimulateOne(batch->Name(i), checks_, options, batch->results[i]);
    }
    lock.lock();
    simulated_ += batch->ends.size();
    if (reports) bar_.Poll("simulating", simulated_, named_);
  }
}

void Scan::Finish() {
  Seal();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  Work(true);
  for (auto& helper : helpers_) helper.join();
  helpers_.clear();
}

// Entries below the folder `dir`, deepest first. Only one folder is open at a
// time: a folder is read completely and closed before its subfolders.
void Scan::Contents(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    problems_.push_back({dir, std::string("cannot read folder: ") + std::strerror(errno), true});
    return;
  }
  struct stat dirStat;
  const bool statted = ::fstat(fd, &dirStat) == 0;
  const std::uint32_t prefix =
      AddPrefix(dir.back() == '/' ? dir : dir + '/',
                options_.compositionIsChange && VolumeNames::CompositionIsChangeFd(fd),
                statted ? FileSys::FolderId{static_cast<std::uint64_t>(dirStat.st_dev),
                                            static_cast<std::uint64_t>(dirStat.st_ino)}
                        : FileSys::FolderId{});

  std::vector<Child> children;
  // A folder's size in bytes bounds its number of names on the usual file
  // systems; reserving avoids copying a large list while it grows.
  if (statted && dirStat.st_size > 0) {
    children.reserve(
        std::min<std::size_t>(static_cast<std::size_t>(dirStat.st_size) / 16, 1 << 20));
  }
  // getdents64 with a large buffer: names and types in few calls, and d_type
  // tells folders apart without a stat per name on the usual file systems.
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
  while (true) {
    const ssize_t n = ::getdents64(fd, buffer_.get(), kBufferSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      problems_.push_back({dir, std::string("cannot read folder: ") + std::strerror(errno), true});
      break;
    }
    if (n == 0) break;
    for (ssize_t pos = 0; pos < n;) {
      const auto* d = reinterpret_cast<const dirent64*>(buffer_.get() + pos);
      pos += d->d_reclen;
      const char* name = d->d_name;
      // Dot names ("." and ".." among them) are skipped with their subtrees.
      if (name[0] == '.') continue;
      bool isDir = d->d_type == DT_DIR;
      if (d->d_type == DT_UNKNOWN) {
        struct stat st;
        isDir = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      const std::string_view view(name, std::strlen(name));
      children.push_back(Child{{SortKey(view, 0), SortKey(view, 8)}, AddName(view, prefix), isDir});
    }
  }
  ::close(fd);

  std::sort(children.begin(), children.end(), [this](const Child& a, const Child& b) {
    if (a.key[0] != b.key[0]) return a.key[0] < b.key[0];
    if (a.key[1] != b.key[1]) return a.key[1] < b.key[1];
    return Name(a.item) < Name(b.item);
  });
  for (const Child& child : children) {
    if (child.isDir) Contents(prefixes_[prefix] + std::string(Name(child.item)));
    items_.push_back(child.item);
  }
}

void Scan::Add(const std::string& argument, bool recursive) {
  // "dir/" names the folder "dir"; "/" stays itself.
  std::string path = argument;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto slash = path.rfind('/');
  const std::size_t nameOff = slash == std::string::npos ? 0 : slash + 1;
  const std::string_view name = std::string_view(path).substr(nameOff);

  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    problems_.push_back({argument, std::strerror(errno), true});
    return;
  }
  // ".", ".." and "/" are places, not names that could be renamed.
  if (name.empty() || name == "." || name == "..") {
    if (recursive) {
      Contents(path);
    } else {
      problems_.push_back({argument, "only its contents could be renamed, with -r", false});
    }
    return;
  }
  if (name[0] == '.') {
    problems_.push_back({argument, "skipped: the name begins with \".\"", false});
    return;
  }
  if (recursive && S_ISDIR(st.st_mode)) Contents(path);
  std::string folder = path.substr(0, nameOff);
  const bool composes = options_.compositionIsChange && VolumeNames::CompositionIsChange(folder);
  const FileSys::FolderId id = FileSys::Real().Identify(nameOff == 0 ? std::string(".") : folder);
  items_.push_back(AddName(name, AddPrefix(std::move(folder), composes, id)));
}

void Scan::Moved(const std::string& from, const std::string& to) {
  const std::string inside = from + '/';
  for (std::string& prefix : prefixes_) {
    if (prefix.compare(0, inside.size(), inside) == 0) prefix.replace(0, from.size(), to);
  }
}

}  // namespace CliWalk
