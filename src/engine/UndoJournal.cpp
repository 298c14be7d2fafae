#include "engine/UndoJournal.h"

#include <dirent.h>
#include <fcntl.h>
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
constexpr std::size_t kProgressFlush = 64 * 1024;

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

std::vector<std::string> JournalNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    if (name.size() > kSuffix.size() && name.ends_with(kSuffix)) names.emplace_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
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
    error = "cannot create the journal folder " + folder;
    return nullptr;
  }
  // Room for this run among the last kKeep.
  const std::vector<std::string> old = JournalNames(folder);
  if (old.size() >= kKeep) {
    for (std::size_t i = 0; i + kKeep - 1 < old.size(); ++i) {
      ::unlink((folder + "/" + old[i]).c_str());
    }
  }
  std::unique_ptr<Writer> writer(new Writer());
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
    error = "cannot create " + writer->path_;
    return nullptr;
  }
  std::string header(kHeader);
  header += '\t';
  header += std::to_string(static_cast<long long>(now.tv_sec));
  header += '\n';
  if (!writer->Write(header, false)) {
    error = "cannot write " + writer->path_;
    return nullptr;
  }
  return writer;
}

Writer::~Writer() {
  Finish();
  if (fd_ >= 0) ::close(fd_);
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
  progress_ += '\n';
  if (progress_.size() >= kProgressFlush && !failed_) Write(progress_, false);
}

void Writer::Finish() {
  if (finished_ || fd_ < 0) return;
  finished_ = true;
  progress_ += "E\n";
  if (!failed_) Write(progress_, false);
}

std::optional<RunInfo> Load(const std::string& journalPath) {
  const int fd = ::open(journalPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char block[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!std::string_view(text).starts_with(kHeader)) return std::nullopt;

  RunInfo run;
  run.path = journalPath;
  std::string name = FileSys::NameOf(journalPath);
  run.id = name.substr(0, name.size() - std::min(name.size(), kSuffix.size()));
  std::string_view rest(text);
  bool first = true;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    if (end == std::string_view::npos) break;  // a record cut off while written
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    const std::vector<std::string_view> f = Fields(line);
    if (first) {
      first = false;
      if (f.size() >= 2) run.time = Number<std::int64_t>(f[1]);
      continue;
    }
    if (f[0] == "F" && f.size() == 5) {
      const auto number = Number<std::size_t>(f[1]);
      if (number != run.folders.size()) continue;
      run.folders.push_back({Unescape(f[4]), FileSys::FolderId{Number<std::uint64_t>(f[2]),
                                                               Number<std::uint64_t>(f[3])}});
    } else if (f[0] == "S" && f.size() == 5) {
      const auto folder = Number<std::size_t>(f[1]);
      if (folder >= run.folders.size()) continue;
      run.steps.push_back({folder, Unescape(f[2]), Unescape(f[3]), Unescape(f[4]), 0});
    } else if (f[0] == "D" && f.size() == 3) {
      const auto record = Number<std::size_t>(f[1]);
      if (record < run.steps.size() && f[2].size() == 1 && run.steps[record].progress == 0) {
        run.steps[record].progress = f[2][0];
        if (f[2] == "R") ++run.renamed;
      }
    } else if (f[0] == "E") {
      run.complete = true;
    } else if (f[0] == "U") {
      run.undone = true;
    }
  }
  return run;
}

std::vector<RunInfo> History(const std::string& folder) {
  std::vector<RunInfo> runs;
  std::vector<std::string> names = JournalNames(folder);
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (auto run = Load(folder + "/" + *it)) runs.push_back(std::move(*run));
  }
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

void MarkUndone(const RunInfo& run) {
  const int fd = ::open(run.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  const std::string line = "U\t" + std::to_string(static_cast<long long>(::time(nullptr))) + "\n";
  if (::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) ::fdatasync(fd);
  ::close(fd);
}

}  // namespace

UndoReport Undo(const RunInfo& run, FileSys::FileSystem& fs) {
  UndoReport report;
  const FollowedPaths followed(run);
  Folders folders(fs);
  for (auto step = run.steps.rbegin(); step != run.steps.rend(); ++step) {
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
      const FileSys::Listing& listing = *open->listing;
      // Where the progress says the run did not rename the item, only an
      // item left under its temporary name is its own; the new name may
      // belong to another item (the reason it was skipped).
      const bool notRenamed = step->progress == 'K' || step->progress == 'X';
      if (!notRenamed && listing.Has(step->to)) {
        item.source = step->to;
      } else if (!step->temp.empty() && listing.Has(step->temp)) {
        item.source = step->temp;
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
        item.status = step->progress == 'R' ? Status::OldNameTaken : Status::NotRenamed;
        break;
      }
      // The same no-replace rename as the run's, two-step included.
      TargetEntry entry;
      entry.path = FileSys::Join(dir, item.source);
      entry.currentName = item.source;
      entry.proposedName = step->from;
      entry.folder = where.id;
      const RenameExecution::EntryOutcome outcome =
          RenameExecution::RunInFolder(std::span<TargetEntry>(&entry, 1), *open->folder).front();
      switch (outcome.outcome) {
        case Outcome::Renamed:
          item.status = Status::Restored;
          folders.Renamed(dir, item.source, step->from);
          break;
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
    report.items.push_back(std::move(item));
  }
  MarkUndone(run);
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
    case Status::Refused:
      return FileSys::Describe(item.error);
  }
  return "refused";
}

}  // namespace UndoJournal
