#include "engine/UndoJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace UndoJournal {
namespace {

using RenameExecution::Outcome;
using RenameExecution::Step;

constexpr std::string_view kHeader = "quillane-undo 1";
constexpr std::string_view kSuffix = ".journal";
constexpr std::string_view kUndoneSuffix = ".undone";
constexpr const char* kLockName = ".lock";

// Names may hold any byte but "/" and NUL: tabs, line breaks and "%" are
// escaped so that a record stays one line of tab-separated fields.
void AppendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
}

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      unsigned value = 0;
      const auto [ptr, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
      if (ec == std::errc() && ptr == text.data() + i + 3) {
        out += static_cast<char>(value);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  while (true) {
    const auto tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

template <typename T>
T Number(std::string_view text) {
  T value{};
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

bool MakeFolders(const std::string& path) {
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "20240501-120003-123456" and a suffix: the names this program gives.
bool OurName(std::string_view name, std::string_view suffix) {
  constexpr std::string_view kPattern = "dddddddd-dddddd-dddddd";
  if (name.size() != kPattern.size() + suffix.size() || !name.ends_with(suffix)) return false;
  for (std::size_t i = 0; i < kPattern.size(); ++i) {
    if (kPattern[i] == '-' ? name[i] != '-' : (name[i] < '0' || name[i] > '9')) return false;
  }
  return true;
}

// Our journals' names in the folder open as `dirfd` (taken over), sorted.
std::vector<std::string> JournalNames(int dirfd) {
  std::vector<std::string> names;
  DIR* d = ::fdopendir(dirfd);
  if (d == nullptr) {
    ::close(dirfd);
    return names;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    if (OurName(name, kSuffix)) names.emplace_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Opens a journal for reading: a regular file, not through a link, without
// waiting on a FIFO or device. -1 (and `error`) otherwise.
int OpenJournal(int dirfd, const char* name, struct stat& st, std::string& error) {
  const int fd = ::openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ELOOP ? "is a link" : "cannot be read";
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "is not a regular file";
  } else if (static_cast<std::uint64_t>(st.st_size) > kMaxJournalBytes) {
    error = "is too large for a journal";
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

// Reads `fd` a line at a time, in blocks; a last line without its line
// break (cut off while written) is not handed on.
template <typename Each>
bool ForEachLine(int fd, std::uint64_t limit, Each each) {
  std::string pending;
  char block[1 << 16];
  std::uint64_t total = 0;
  while (true) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    total += static_cast<std::uint64_t>(n);
    if (total > limit) return false;
    std::string_view chunk(block, static_cast<std::size_t>(n));
    while (!chunk.empty()) {
      const auto end = chunk.find('\n');
      if (end == std::string_view::npos) {
        pending.append(chunk);
        break;
      }
      if (pending.empty()) {
        if (!each(chunk.substr(0, end))) return true;
      } else {
        pending.append(chunk.substr(0, end));
        if (!each(std::string_view(pending))) return true;
        pending.clear();
      }
      chunk.remove_prefix(end + 1);
    }
  }
}

// Whether the regular file `name` in `dirfd` starts with our header.
bool StartsWithHeader(int dirfd, const std::string& name) {
  struct stat st;
  std::string error;
  const int fd = OpenJournal(dirfd, name.c_str(), st, error);
  if (fd < 0) return false;
  char head[kHeader.size()];
  ssize_t n;
  do {
    n = ::read(fd, head, sizeof head);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n == static_cast<ssize_t>(sizeof head) && std::string_view(head, sizeof head) == kHeader;
}

std::optional<RunInfo> LoadFrom(int dirfd, const std::string& name, const std::string& path,
                                bool summary, std::string* error);

// Removes the oldest of our journals so that `keep` remain. Only in the
// folder itself (a link in its place is not followed), and only regular
// files named as we name them that begin with our header.
void Prune(const std::string& folder, std::size_t keep) {
  const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirfd < 0) return;
  const int listfd = ::dup(dirfd);
  if (listfd < 0) {
    ::close(dirfd);
    return;
  }
  std::vector<std::string> names = JournalNames(listfd);
  std::erase_if(names, [&](const std::string& name) { return !StartsWithHeader(dirfd, name); });
  for (std::size_t i = 0; i + keep < names.size(); ++i) {
    // Only a journal that reads as one of ours goes.
    if (!LoadFrom(dirfd, names[i], names[i], true, nullptr)) continue;
    ::unlinkat(dirfd, names[i].c_str(), 0);
    const std::string undone =
        names[i].substr(0, names[i].size() - kSuffix.size()) + std::string(kUndoneSuffix);
    struct stat st;
    if (::fstatat(dirfd, undone.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      ::unlinkat(dirfd, undone.c_str(), 0);
    }
  }
  ::close(dirfd);
}

std::int64_t NowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The lock file of the journal folder, held while a run renames (shared)
// or is undone (exclusive).
int LockFolder(const std::string& folder, int operation) {
  const std::string path = folder + "/" + kLockName;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void AppendItem(std::string& text, const FileSys::ItemInfo& info) {
  text += std::to_string(info.dev);
  text += '\t';
  text += std::to_string(info.ino);
  text += '\t';
  text += std::to_string(info.time);
  text += '\t';
  text += info.birth ? 'b' : 'c';
  text += info.folder ? 'd' : 'f';
}

std::optional<FileSys::ItemInfo> ParseItem(std::string_view dev, std::string_view ino,
                                           std::string_view time, std::string_view flags) {
  if (flags.size() != 2) return std::nullopt;
  FileSys::ItemInfo info;
  info.dev = Number<std::uint64_t>(dev);
  info.ino = Number<std::uint64_t>(ino);
  info.time = Number<std::int64_t>(time);
  info.birth = flags[0] == 'b';
  info.folder = flags[1] == 'd';
  if (info.dev == 0 && info.ino == 0) return std::nullopt;
  return info;
}

// "20240501-120003-123456": sorts by time.
std::string NewRunId(const timeval& now) {
  std::tm tm{};
  const time_t seconds = now.tv_sec;
  ::gmtime_r(&seconds, &tm);
  char text[40];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%06ld", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<long>(now.tv_usec));
  return text;
}

std::string StepKey(const std::string& dir, const std::string& from, const std::string& to) {
  std::string key;
  key.reserve(dir.size() + from.size() + to.size() + 2);
  key.append(dir).append(1, '\0').append(from).append(1, '\0').append(to);
  return key;
}

char ProgressCode(const RenameExecution::EntryOutcome& outcome) {
  switch (outcome.outcome) {
    case Outcome::Renamed:
      return 'R';
    case Outcome::Refused:
      return 'X';
    default:
      return 'K';
  }
}

}  // namespace

std::string DefaultFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // Relative values are to be ignored, as with every XDG variable.
  if (state != nullptr && state[0] == '/') return std::string(state) + "/quillane";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/state/quillane";
  return {};
}

std::unique_ptr<Writer> Writer::Begin(const std::string& folder, std::string& error) {
  if (folder.empty() || !MakeFolders(folder)) {
    error = (folder.empty() ? std::string("$XDG_STATE_HOME and $HOME are not set") : folder) +
            ": cannot create the undo journal folder";
    return nullptr;
  }
  std::unique_ptr<Writer> writer(new Writer());
  // Held for the whole run: an undo waits until the run has ended.
  writer->lock_ = LockFolder(folder, LOCK_SH);
  if (writer->lock_ < 0) {
    error = folder + ": cannot lock the undo journal folder";
    return nullptr;
  }
  // Room for this run among the last kKeep.
  Prune(folder, kKeep - 1);
  writer->folder_ = folder;
  if (char* cwd = ::getcwd(nullptr, 0)) {
    writer->cwd_ = cwd;
    std::free(cwd);
  } else {
    writer->cwd_ = "/";
  }
  timeval now{};
  ::gettimeofday(&now, nullptr);
  for (int attempt = 0; attempt < 100; ++attempt, ++now.tv_usec) {
    if (now.tv_usec >= 1000000) {
      now.tv_usec = 0;
      ++now.tv_sec;
    }
    writer->run_ = NewRunId(now);
    writer->path_ = folder + "/" + writer->run_ + std::string(kSuffix);
    writer->fd_ =
        ::open(writer->path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (writer->fd_ >= 0 || errno != EEXIST) break;
  }
  if (writer->fd_ < 0) {
    error = writer->path_ + ": cannot create the undo journal";
    return nullptr;
  }
  // Held while the run goes: an undo of this run refuses meanwhile.
  if (::flock(writer->fd_, LOCK_EX | LOCK_NB) != 0) {
    error = writer->path_ + ": cannot lock the undo journal";
    return nullptr;
  }
  std::string header(kHeader);
  header += '\t';
  header += std::to_string(static_cast<long long>(now.tv_sec));
  header += '\n';
  if (!writer->Write(header, false)) {
    error = writer->path_ + ": cannot write the undo journal";
    return nullptr;
  }
  return writer;
}

Writer::~Writer() {
  if (fd_ >= 0 && !finished_) Flush();
  if (fd_ >= 0) ::close(fd_);
  if (lock_ >= 0) ::close(lock_);
}

bool Writer::Write(std::string& text, bool sync) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  text.clear();
  if (!sync) return true;
  if (::fdatasync(fd_) != 0) {
    failed_ = true;
    return false;
  }
  if (!dirSynced_) {
    // The journal's own name must survive a power loss too.
    const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    dirSynced_ = true;
  }
  return true;
}

std::string Writer::Absolute(const std::string& dir) const {
  if (!dir.empty() && dir.front() == '/') return dir;
  std::string_view rest(dir);
  while (rest.starts_with("./")) rest.remove_prefix(2);
  if (rest.empty() || rest == ".") return cwd_;
  return (cwd_ == "/" ? "/" : cwd_ + "/") + std::string(rest);
}

bool Writer::Append(std::span<Step> steps) {
  if (failed_) return false;
  std::string text;
  text.reserve(steps.size() * 64);
  for (Step& step : steps) {
    // Relative folders (command-line arguments) are written from "/", so
    // that the run can be taken back from anywhere.
    const std::string dir = Absolute(step.dir);
    // A folder of unknown identity could not be checked when the run is
    // undone: it is identified now, before anything in it is renamed.
    if (!step.folder.Known()) {
      struct stat st;
      if (::stat(dir.empty() ? "/" : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        failed_ = true;
        return false;
      }
      step.folder = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    }
    std::string folderKey = dir;
    folderKey += '\0';
    folderKey += std::to_string(step.folder.dev) + ":" + std::to_string(step.folder.ino);
    auto [it, added] = folderNumbers_.try_emplace(std::move(folderKey), folderNumbers_.size());
    if (added) {
      text += "F\t";
      text += std::to_string(it->second);
      text += '\t';
      text += std::to_string(step.folder.dev);
      text += '\t';
      text += std::to_string(step.folder.ino);
      text += '\t';
      AppendEscaped(text, dir);
      text += '\n';
    }
    step.record = records_++;
    text += "S\t";
    text += std::to_string(it->second);
    text += '\t';
    AppendEscaped(text, step.from);
    text += '\t';
    AppendEscaped(text, step.to);
    text += '\t';
    AppendEscaped(text, step.temp);
    text += '\n';
  }
  return Write(text, true);
}

bool Writer::Prepare(std::span<Step> steps) {
  if (!Append(steps)) return false;
  prepared_.reserve(steps.size());
  for (const Step& step : steps) {
    prepared_.emplace(StepKey(Absolute(step.dir), step.from, step.to),
                      std::pair{step.record, step.temp});
  }
  return true;
}

bool Writer::Planned(std::span<Step> steps) {
  if (failed_) return false;
  if (prepared_.empty()) return Append(steps);
  std::vector<Step> unknown;
  for (Step& step : steps) {
    auto it = prepared_.find(StepKey(Absolute(step.dir), step.from, step.to));
    if (it == prepared_.end()) {
      unknown.push_back(step);
      continue;
    }
    step.record = it->second.first;
    step.temp = it->second.second;
  }
  if (unknown.empty()) return true;
  if (!Append(unknown)) return false;
  // Give the new records back to their steps.
  std::size_t u = 0;
  for (Step& step : steps) {
    if (u < unknown.size() && step.index == unknown[u].index &&
        prepared_.find(StepKey(Absolute(step.dir), step.from, step.to)) == prepared_.end()) {
      step.record = unknown[u++].record;
    }
  }
  return true;
}

void Writer::Done(const Step& step, const RenameExecution::EntryOutcome& outcome) {
  progress_ += "D\t";
  progress_ += std::to_string(step.record);
  progress_ += '\t';
  progress_ += ProgressCode(outcome);
  if (outcome.outcome == Outcome::Renamed && identified_) {
    progress_ += '\t';
    AppendItem(progress_, *identified_);
  }
  identified_.reset();
  progress_ += '\n';
}

void Writer::Identified(const Step&, const FileSys::ItemInfo& item) {
  identified_ = item;
}

// Progress goes out once per block (a plain write: it survives a kill of
// the process, which is what it must tell about).
void Writer::Flush() {
  if (!progress_.empty() && !failed_) Write(progress_, false);
}

bool Writer::Making(const Step& step, FileSys::Scratch kind, const std::string& name) {
  if (failed_) return false;
  // Announced before it exists: an undo after a kill finds the record.
  progress_ += "A\t";
  progress_ += std::to_string(step.record);
  progress_ += '\t';
  progress_ += static_cast<char>(kind);
  progress_ += '\t';
  progress_ += std::to_string(NowNs());
  progress_ += '\t';
  AppendEscaped(progress_, name);
  progress_ += '\n';
  return Write(progress_, false);
}

void Writer::Made(const Step& step, FileSys::Scratch kind, const std::string& name,
                  const FileSys::ItemInfo& info) {
  if (failed_) return;
  progress_ += "M\t";
  progress_ += std::to_string(step.record);
  progress_ += '\t';
  progress_ += static_cast<char>(kind);
  progress_ += '\t';
  AppendItem(progress_, info);
  progress_ += '\t';
  AppendEscaped(progress_, name);
  progress_ += '\n';
  Write(progress_, false);
}

void Writer::Finish() {
  if (finished_ || fd_ < 0) return;
  finished_ = true;
  if (records_ == 0 && !failed_) {
    // Nothing was planned: no run to keep.
    ::unlink(path_.c_str());
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
    return;
  }
  progress_ += "E\n";
  if (!failed_) Write(progress_, false);
  // The run is over: it may be undone from now on.
  ::flock(fd_, LOCK_UN);
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}

namespace {

std::optional<RunInfo> LoadFrom(int dirfd, const std::string& name, const std::string& path,
                                bool summary, std::string* error) {
  std::string why;
  struct stat st;
  const int fd = OpenJournal(dirfd, name.c_str(), st, why);
  if (fd < 0) {
    if (error != nullptr) *error = why;
    return std::nullopt;
  }
  RunInfo run;
  run.path = path;
  run.id = name.substr(0, name.size() - std::min(name.size(), kSuffix.size()));
  std::vector<char> progress;  // of a summary's steps
  bool first = true, ours = false, bad = false;
  const bool read = ForEachLine(fd, kMaxJournalBytes, [&](std::string_view line) {
    const std::vector<std::string_view> f = Fields(line);
    if (first) {
      first = false;
      ours = f[0] == kHeader;
      if (ours && f.size() >= 2) run.time = Number<std::int64_t>(f[1]);
      return ours;
    }
    const std::size_t steps = summary ? run.planned : run.steps.size();
    if (f[0] == "F" && f.size() == 5) {
      const auto number = Number<std::size_t>(f[1]);
      if (number != run.folders.size()) return true;
      const FileSys::FolderId id{Number<std::uint64_t>(f[2]), Number<std::uint64_t>(f[3])};
      // A folder that cannot be checked is not renamed in.
      if (!id.Known()) {
        bad = true;
        return false;
      }
      run.folders.push_back({Unescape(f[4]), id});
    } else if (f[0] == "S" && f.size() == 5) {
      const auto folder = Number<std::size_t>(f[1]);
      if (folder >= run.folders.size()) return true;
      ++run.planned;
      if (summary) {
        progress.push_back(0);
      } else {
        run.steps.push_back(
            {folder, Unescape(f[2]), Unescape(f[3]), Unescape(f[4]), 0, {}, {}, {}});
      }
    } else if (f[0] == "D" && (f.size() == 3 || f.size() == 7) && f[2].size() == 1) {
      const auto record = Number<std::size_t>(f[1]);
      if (record >= steps) return true;
      char& code = summary ? progress[record] : run.steps[record].progress;
      if (code != 0) return true;
      code = f[2][0];
      if (code == 'R') ++run.renamed;
      if (!summary && code == 'R' && f.size() == 7) {
        run.steps[record].item = ParseItem(f[3], f[4], f[5], f[6]);
      }
    } else if ((f[0] == "A" && f.size() == 5) || (f[0] == "M" && f.size() == 8)) {
      const auto record = Number<std::size_t>(f[1]);
      if (summary || record >= steps || f[2].size() != 1) return true;
      const char kind = f[2][0];
      if (kind == 'T' && f[0] == "A") {
        run.steps[record].undoTemps.push_back(Unescape(f[4]));
        return true;
      }
      if (kind != 'L' && kind != 'P' && kind != 'Q') return true;
      std::vector<RunInfo::Scratch>& notes = run.steps[record].scratch;
      if (f[0] == "A") {
        notes.push_back({static_cast<FileSys::Scratch>(kind), Unescape(f[4]),
                         Number<std::int64_t>(f[3]), std::nullopt});
      } else {
        const std::string made = Unescape(f[7]);
        for (auto note = notes.rbegin(); note != notes.rend(); ++note) {
          if (note->name == made && !note->made) {
            note->made = ParseItem(f[3], f[4], f[5], f[6]);
            break;
          }
        }
      }
    } else if (f[0] == "E") {
      run.complete = true;
    } else if (f[0] == "U") {
      run.undone = true;
    }
    return true;
  });
  ::close(fd);
  if (!ours || bad || !read) {
    if (error != nullptr) {
      *error = !read ? "cannot be read"
               : bad ? "names a folder of unknown identity"
                     : "is not an undo journal";
    }
    return std::nullopt;
  }
  if (!run.undone) {
    // Marked beside the journal where the journal itself could not be.
    const std::string undone = run.id + std::string(kUndoneSuffix);
    run.undone =
        ::fstatat(dirfd, undone.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
  }
  return run;
}

}  // namespace

std::optional<RunInfo> Load(const std::string& journalPath, bool summary, std::string* error) {
  const std::string dir = FileSys::ParentOf(journalPath);
  const int dirfd = ::open(dir.empty() ? "/" : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) {
    if (error != nullptr) *error = "cannot be read";
    return std::nullopt;
  }
  auto run = LoadFrom(dirfd, FileSys::NameOf(journalPath), journalPath, summary, error);
  ::close(dirfd);
  return run;
}

void ForEachRun(const std::string& folder, const std::function<bool(RunInfo&)>& each) {
  const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return;
  const int listfd = ::dup(dirfd);
  const std::vector<std::string> names =
      listfd >= 0 ? JournalNames(listfd) : std::vector<std::string>();
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    auto run = LoadFrom(dirfd, *it, folder + "/" + *it, true, nullptr);
    if (run && !each(*run)) break;
  }
  ::close(dirfd);
}

std::vector<RunInfo> History(const std::string& folder, bool summary) {
  std::vector<RunInfo> runs;
  ForEachRun(folder, [&](RunInfo& run) {
    if (summary) {
      runs.push_back(std::move(run));
    } else if (auto full = Load(run.path)) {
      runs.push_back(std::move(*full));
    }
    return true;
  });
  return runs;
}

namespace {

// Where a start-of-run path ended up if every earlier rename of the run went
// through: each folder on the way that the run renamed carries its new name.
class FollowedPaths {
 public:
  explicit FollowedPaths(const RunInfo& run) {
    for (const RunInfo::Step& step : run.steps) {
      newName_.emplace(FileSys::Join(run.folders[step.folder].dir, step.from), step.to);
    }
  }

  std::string Of(const std::string& dir) const {
    std::string start, followed;
    std::size_t pos = 0;
    while (pos <= dir.size()) {
      std::size_t slash = dir.find('/', pos);
      if (slash == std::string::npos) slash = dir.size();
      const std::string part = dir.substr(pos, slash - pos);
      if (pos > 0) {
        start += '/';
        followed += '/';
      }
      start += part;
      auto it = part.empty() ? newName_.end() : newName_.find(start);
      followed += it == newName_.end() ? part : it->second;
      pos = slash + 1;
    }
    return followed;
  }

 private:
  std::unordered_map<std::string, std::string> newName_;
};

// Folders held open while the undo goes, with their names read once and
// kept current with the renames made here.
class Folders {
 public:
  explicit Folders(FileSys::FileSystem& fs) : fs_(fs) {}

  struct Open {
    std::unique_ptr<FileSys::Folder> folder;
    std::optional<FileSys::Listing> listing;
  };

  Open* Get(const std::string& dir, const FileSys::FolderId& id) {
    auto it = open_.find(dir);
    if (it != open_.end()) return it->second.get();
    auto entry = std::make_unique<Open>();
    FileSys::Error error = FileSys::Error::None;
    entry->folder = fs_.OpenFolder(dir, id, error);
    if (entry->folder) {
      if (auto names = entry->folder->Names()) entry->listing.emplace(std::move(*names));
    }
    if (!entry->listing) entry->folder.reset();
    return open_.emplace(dir, std::move(entry)).first->second.get();
  }

  // Reads the folder again (after scratch items were removed from it).
  void Refresh(const std::string& dir) { open_.erase(dir); }

  // After an item of `dir` was renamed: folders held under its old name and
  // under its new one (a failed look earlier) are looked at afresh.
  void Renamed(const std::string& dir, const std::string& from, const std::string& to) {
    if (auto it = open_.find(dir); it != open_.end() && it->second->listing) {
      it->second->listing->Renamed(from, to);
    }
    const std::string paths[2] = {FileSys::Join(dir, from), FileSys::Join(dir, to)};
    for (auto it = open_.begin(); it != open_.end();) {
      bool stale = false;
      for (const std::string& path : paths) {
        stale = stale || it->first == path ||
                (it->first.size() > path.size() && it->first.starts_with(path) &&
                 it->first[path.size()] == '/');
      }
      it = stale ? open_.erase(it) : std::next(it);
    }
  }

 private:
  FileSys::FileSystem& fs_;
  std::unordered_map<std::string, std::unique_ptr<Open>> open_;
};

// The journal while its run is undone: held locked (shared, so that an undo
// of a run still renaming, which holds it exclusively, is refused), and
// written to where it can be: the scratch items the undo's own renames make,
// and the end mark.
class UndoLog final : public RenameExecution::Journal {
 public:
  explicit UndoLog(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    writable_ = fd_ >= 0;
    if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }
  ~UndoLog() override {
    if (fd_ >= 0) ::close(fd_);
  }
  UndoLog(const UndoLog&) = delete;
  UndoLog& operator=(const UndoLog&) = delete;

  // False when the run is still renaming.
  bool Lock() { return fd_ >= 0 && ::flock(fd_, LOCK_SH | LOCK_NB) == 0; }
  bool Opened() const { return fd_ >= 0; }

  void SetRecord(std::size_t record) { record_ = record; }

  bool Planned(std::span<Step> steps) override {
    for (Step& step : steps) {
      step.record = record_;
      // A two-step rename back goes through a temporary name of its own:
      // written down first, like the run's.
      if (!step.temp.empty() && writable_) {
        std::string line =
            "A\t" + std::to_string(record_) + "\tT\t" + std::to_string(NowNs()) + '\t';
        AppendEscaped(line, step.temp);
        line += '\n';
        if (!Put(line)) return false;
      }
    }
    return true;
  }
  void Done(const Step&, const RenameExecution::EntryOutcome&) override {}
  bool Making(const Step& step, FileSys::Scratch kind, const std::string& name) override {
    // A journal that cannot be written (made read-only) records nothing;
    // the undo goes on as it would without one.
    if (!writable_) return true;
    std::string line = "A\t" + std::to_string(step.record) + '\t' + static_cast<char>(kind) + '\t' +
                       std::to_string(NowNs()) + '\t';
    AppendEscaped(line, name);
    line += '\n';
    return Put(line);
  }
  void Made(const Step& step, FileSys::Scratch kind, const std::string& name,
            const FileSys::ItemInfo& info) override {
    std::string line = "M\t" + std::to_string(step.record) + '\t' + static_cast<char>(kind) + '\t';
    AppendItem(line, info);
    line += '\t';
    AppendEscaped(line, name);
    line += '\n';
    Put(line);
  }

  bool MarkUndone() {
    const std::string line = "U\t" + std::to_string(static_cast<long long>(::time(nullptr))) + "\n";
    return Put(line) && ::fdatasync(fd_) == 0;
  }

 private:
  bool Put(const std::string& text) {
    if (!writable_) return false;
    return ::write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  int fd_ = -1;
  bool writable_ = false;
  std::size_t record_ = 0;
};

// Where the journal itself cannot be marked (made read-only), a file beside
// it says the run is undone.
bool MarkUndoneBeside(const RunInfo& run) {
  const std::string path = FileSys::ParentOf(run.path) + "/" + run.id + std::string(kUndoneSuffix);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST;
  ::close(fd);
  return true;
}

// Removes the links and placeholders the step announced that are still
// what it made; true when anything went.
bool RemoveScratch(const RunInfo::Step& step, FileSys::Folder& folder,
                   const FileSys::Listing& listing) {
  bool removed = false;
  for (auto note = step.scratch.rbegin(); note != step.scratch.rend(); ++note) {
    // Stored under exactly that name: on a volume that ignores case a lookup
    // would also find the item itself under another spelling.
    if (!listing.Has(note->name)) continue;
    const std::optional<FileSys::ItemInfo> at = folder.Info(note->name);
    if (!at) continue;
    if (note->kind == FileSys::Scratch::Link) {
      // A second name of the item under one of the step's other names.
      for (const std::string* other : {&step.from, &step.temp, &step.to}) {
        if (other->empty() || *other == note->name || !listing.Has(*other)) continue;
        const std::optional<FileSys::ItemInfo> item = folder.Info(*other);
        if (item && item->SameItem(*at)) {
          removed = folder.RemoveScratch(note->kind, note->name, &*item) || removed;
          break;
        }
      }
    } else if (note->made) {
      removed = folder.RemoveScratch(note->kind, note->name, &*note->made) || removed;
    } else if (step.progress == 0 && at->time >= note->announced - 2'000'000'000) {
      // Cut off before what was made could be written down: an empty item
      // made since the announcement (allowing for coarse time stamps).
      removed = folder.RemoveScratch(note->kind, note->name, nullptr) || removed;
    }
  }
  return removed;
}

// Whether `now` is the item the run renamed: the same device and inode, and
// (where the time tells, as ext4 gives a freed inode number to the next new
// item at once) the same birth time, or change time for a file.
bool SameAsRenamed(const FileSys::ItemInfo& renamed, const FileSys::ItemInfo& now) {
  if (!renamed.SameItem(now)) return false;
  if (renamed.birth != now.birth) return true;
  if (!renamed.birth && renamed.folder) return true;  // renaming inside changes it
  return renamed.time == now.time;
}

}  // namespace

UndoReport Undo(const RunInfo& given, FileSys::FileSystem& fs) {
  UndoReport report;
  UndoLog log(given.path);
  if (!log.Opened()) {
    report.unreadable = true;
    return report;
  }
  if (!log.Lock()) {
    report.stillRunning = true;
    return report;
  }
  // No rename run and no other undo of this folder meanwhile.
  struct Held {
    int fd;
    ~Held() {
      if (fd >= 0) ::close(fd);
    }
  } const folderLock{LockFolder(FileSys::ParentOf(given.path), LOCK_EX)};
  // Read again: another undo may have gone before.
  const std::optional<RunInfo> reread = Load(given.path);
  if (!reread) {
    report.unreadable = true;
    return report;
  }
  const RunInfo& run = *reread;
  const FollowedPaths followed(run);
  Folders folders(fs);
  bool left = false;  // something of the run that a later undo could still restore
  for (std::size_t index = run.steps.size(); index-- > 0;) {
    const RunInfo::Step* step = &run.steps[index];
    const RunInfo::Folder& where = run.folders[step->folder];
    UndoItem item;
    item.from = step->from;
    item.to = step->to;
    item.status = Status::Missing;
    // The folder as it is if the run's earlier renames all went through, else
    // as it was; its identity tells which one is right.
    const std::string candidates[2] = {followed.Of(where.dir), where.dir};
    for (int c = 0; c < 2 && item.status == Status::Missing; ++c) {
      if (c == 1 && candidates[1] == candidates[0]) break;
      const std::string& dir = candidates[c];
      Folders::Open* open = folders.Get(dir, where.id);
      if (open->folder == nullptr) continue;
      if (!step->scratch.empty() && RemoveScratch(*step, *open->folder, *open->listing)) {
        folders.Refresh(dir);
        open = folders.Get(dir, where.id);
        if (open->folder == nullptr) continue;
      }
      const FileSys::Listing& listing = *open->listing;
      // Where the progress says the run did not rename the item, only an
      // item left under its temporary name is its own; the new name may
      // belong to another item (the reason it was skipped).
      const bool notRenamed = step->progress == 'K' || step->progress == 'X';
      // The temporary name first: a run cut off between the two steps may
      // have left a placeholder of its own under the new name.
      const auto undoTemp = std::find_if(step->undoTemps.begin(), step->undoTemps.end(),
                                         [&](const std::string& t) { return listing.Has(t); });
      if (!step->temp.empty() && listing.Has(step->temp)) {
        item.source = step->temp;
      } else if (undoTemp != step->undoTemps.end()) {
        item.source = *undoTemp;  // an undo cut off between its two steps
      } else if (!notRenamed && listing.Has(step->to)) {
        item.source = step->to;
      } else if (listing.Has(step->from) || notRenamed) {
        item.dir = dir;
        item.status = Status::NotRenamed;
        break;
      } else {
        continue;
      }
      item.dir = dir;
      if (listing.Has(step->from)) {
        // Both names are there: taken since, unless the run never got to
        // rename this item (cut off before its progress was written).
        item.status = step->progress == 'R' || item.source != step->to ? Status::OldNameTaken
                                                                       : Status::NotRenamed;
        break;
      }
      const std::optional<FileSys::ItemInfo> before = open->folder->Info(item.source);
      if (item.source == step->to && step->item && before && !SameAsRenamed(*step->item, *before)) {
        item.status = Status::Replaced;
        break;
      }
      // The same no-replace rename as the run's, two-step included.
      TargetEntry entry;
      entry.path = FileSys::Join(dir, item.source);
      entry.currentName = item.source;
      entry.proposedName = step->from;
      entry.folder = where.id;
      log.SetRecord(index);
      const RenameExecution::EntryOutcome outcome =
          RenameExecution::RunInFolder(std::span<TargetEntry>(&entry, 1), *open->folder, {}, &log)
              .front();
      switch (outcome.outcome) {
        case Outcome::Renamed: {
          folders.Renamed(dir, item.source, step->from);
          // Restored only when the old name holds the item again.
          const std::optional<FileSys::ItemInfo> after = open->folder->Info(step->from);
          if (before && (!after || !after->SameItem(*before))) {
            item.status = Status::Refused;
            item.error = FileSys::Error::Other;
          } else {
            item.status = Status::Restored;
          }
          break;
        }
        case Outcome::Exists:
          item.status = Status::OldNameTaken;
          break;
        case Outcome::Vanished:
        case Outcome::NoReference:
        case Outcome::NoProposal:
          item.status = Status::Missing;
          break;
        case Outcome::Refused:
          item.status = Status::Refused;
          item.error = outcome.error;
          break;
      }
      break;
    }
    if (item.status == Status::Restored) ++report.restored;
    if (item.status != Status::Restored && item.status != Status::NotRenamed) ++report.skipped;
    if (item.status == Status::OldNameTaken || item.status == Status::Refused) left = true;
    report.items.push_back(std::move(item));
  }
  if (!left) report.markedUndone = log.MarkUndone() || MarkUndoneBeside(run);
  return report;
}

std::string Describe(const UndoItem& item) {
  switch (item.status) {
    case Status::Restored:
      return "restored";
    case Status::NotRenamed:
      return "not renamed";
    case Status::OldNameTaken:
      return "old name taken";
    case Status::Missing:
      return "missing";
    case Status::Replaced:
      return "replaced since, left alone";
    case Status::Refused:
      return FileSys::Describe(item.error);
  }
  return "refused";
}

}  // namespace UndoJournal
