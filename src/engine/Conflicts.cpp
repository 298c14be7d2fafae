#include "engine/Conflicts.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/NameHash.h"

namespace Conflicts {
namespace {

// One folder's names, stored or proposed, each with what the current pass did
// to it, in one open-addressing table whose keys live in one buffer: a pass
// over 100,000 proposals costs two hashes and two probes per entry and no
// allocation. Slots carry the pass they were last changed in, so that a new
// pass starts without clearing the table.
class NameTable {
 public:
  struct Slot {
    std::uint64_t hash = 0;  // 0: empty
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    int stored = 0;      // names of the folder with this key
    int count = 0;       // names gained (+) or given up (-) in `pass`
    unsigned pass = 0;   // the pass `count` and `taken` belong to
    bool taken = false;  // an earlier entry's new name in `pass`

    void Touch(unsigned current) {
      if (pass == current) return;
      pass = current;
      count = 0;
      taken = false;
    }
  };

  std::size_t Size() const { return used_; }

  void Reserve(std::size_t names, std::size_t bytes = 0) {
    std::size_t capacity = 16;
    while (capacity < names * 2) capacity *= 2;
    if (capacity > capacity_) Rehash(capacity);
    keys_.reserve(bytes);
  }

  const Slot* Find(std::string_view key, std::uint64_t hash) const {
    if (used_ == 0) return nullptr;
    const std::size_t mask = capacity_ - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.hash == 0) return nullptr;
      if (slot.hash == hash && KeyOf(slot) == key) return &slot;
    }
  }

  // The slot of `key`, added if missing. Valid until the next addition.
  Slot& At(std::string_view key, std::uint64_t hash) {
    if ((used_ + 1) * 2 > capacity_) Rehash(capacity_ == 0 ? 16 : capacity_ * 2);
    const std::size_t mask = capacity_ - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.hash == hash && KeyOf(slot) == key) return slot;
      if (slot.hash != 0) continue;
      slot.hash = hash;
      slot.offset = static_cast<std::uint32_t>(keys_.size());
      slot.size = static_cast<std::uint32_t>(key.size());
      keys_.append(key);
      ++used_;
      return slot;
    }
  }

  // Drops the names that only proposals brought in.
  void KeepStored() {
    NameTable kept;
    kept.Reserve(used_);
    for (std::size_t i = 0; i < capacity_; ++i) {
      const Slot& slot = slots_[i];
      if (slot.hash == 0 || slot.stored == 0) continue;
      kept.At(KeyOf(slot), slot.hash).stored = slot.stored;
    }
    *this = std::move(kept);
  }

 private:
  std::string_view KeyOf(const Slot& slot) const {
    return std::string_view(keys_).substr(slot.offset, slot.size);
  }

  void Rehash(std::size_t capacity) {
    // Zeroed memory is a table of empty slots: calloc spares clearing it.
    SlotArray old(static_cast<Slot*>(std::calloc(capacity, sizeof(Slot))));
    if (!old) throw std::bad_alloc();
    old.swap(slots_);
    const std::size_t oldCapacity = capacity_;
    capacity_ = capacity;
    const std::size_t mask = capacity - 1;
    for (std::size_t k = 0; k < oldCapacity; ++k) {
      const Slot& slot = old[k];
      if (slot.hash == 0) continue;
      std::size_t i = slot.hash & mask;
      while (slots_[i].hash != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  struct Free {
    void operator()(Slot* slots) const { std::free(slots); }
  };
  using SlotArray = std::unique_ptr<Slot[], Free>;
  SlotArray slots_;  // capacity_ of them: a power of two, at most half full
  std::size_t capacity_ = 0;
  std::string keys_;
  std::size_t used_ = 0;
};

// Distinct keys numbered in the order they were added, with an open-addressing
// index of eight-byte slots (a tag of the hash and the key's number): 100,000
// keys take about 2 MB of index where a NameTable takes 16, and a lookup
// touches one slot and, on a tag match, one key. The keys' bytes are the
// caller's and must outlive the index.
class KeyIndex {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  std::size_t Size() const { return keys_.size(); }

  void Reserve(std::size_t keys) {
    std::size_t capacity = 16;
    while (capacity < keys * 2) capacity *= 2;
    if (capacity > capacity_) Rehash(capacity);
    keys_.reserve(keys);
  }

  // Where the key is (its number), or the empty slot it would take (number
  // kNone). Valid until a key is added.
  struct Place {
    std::size_t slot;
    std::uint32_t number;
  };
  Place Locate(std::string_view key, std::uint64_t hash) const {
    const std::uint64_t tag = hash >> 32;  // never 0: the top bit of a hash is set
    for (std::size_t i = hash & (capacity_ - 1);; i = (i + 1) & (capacity_ - 1)) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0) return {i, kNone};
      const auto number = static_cast<std::uint32_t>(slot);
      if ((slot >> 32) == tag && keys_[number] == key) return {i, number};
    }
  }

  void Prefetch(std::uint64_t hash) const {
    if (capacity_ != 0) __builtin_prefetch(&slots_[hash & (capacity_ - 1)]);
  }

  // Adds a key where Locate found no number for it; returns its number.
  std::uint32_t AddAt(Place place, std::string_view key, std::uint64_t hash) {
    if ((keys_.size() + 1) * 2 > capacity_) {
      Rehash(capacity_ * 2);
      place = Locate(key, hash);
    }
    const auto number = static_cast<std::uint32_t>(keys_.size());
    keys_.push_back(key);
    slots_[place.slot] = ((hash >> 32) << 32) | number;
    return number;
  }

 private:
  void Rehash(std::size_t capacity) {
    Slots slots(static_cast<std::uint64_t*>(std::calloc(capacity, sizeof(std::uint64_t))));
    if (!slots) throw std::bad_alloc();
    for (std::uint32_t number = 0; number < keys_.size(); ++number) {
      const std::uint64_t hash = NameHash::Of(keys_[number]);
      std::size_t i = hash & (capacity - 1);
      while (slots[i] != 0) i = (i + 1) & (capacity - 1);
      slots[i] = ((hash >> 32) << 32) | number;
    }
    slots_ = std::move(slots);
    capacity_ = capacity;
  }

  struct Free {
    void operator()(std::uint64_t* slots) const { std::free(slots); }
  };
  using Slots = std::unique_ptr<std::uint64_t[], Free>;
  Slots slots_;  // capacity_ of them: a power of two, at most half full; 0 is empty
  std::size_t capacity_ = 0;
  std::vector<std::string_view> keys_;
};

std::string_view DirOf(std::string_view path) {
  const auto pos = path.rfind('/');
  return pos == std::string_view::npos ? std::string_view(".") : path.substr(0, pos);
}

std::string_view NameOf(std::string_view path) {
  const auto pos = path.rfind('/');
  return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

}  // namespace

const char* Name(Conflict conflict) {
  switch (conflict) {
    case Conflict::None:
      break;
    case Conflict::Exists:
      return "exists";
    case Conflict::Duplicate:
      return "duplicate";
    case Conflict::TooLong:
      return "too_long";
  }
  return "";
}

struct Predictor::Folder {
  bool readable = false;
  bool folds = false;  // the volume matches names ignoring case and normalization
  std::size_t nameMax = 255;
  // By key: the name itself, or its FoldKey where the volume folds.
  NameTable names;
  std::size_t storedKeys = 0;
  // The hash of every stored key, for the batch pass to scan in order.
  std::vector<std::uint64_t> storedHashes;
  unsigned pass = 0;
  // Adopted on a volume that compares bytes: the names are distinct and each
  // renamed item is one of them, so a name is held by at most one item and
  // one new name. The listing's names are numbers 0 to storedCount - 1, the
  // new names the pass gives out that are not among them follow (in `added`,
  // as the proposals the caller keeps), and each number has what the pass
  // did to it.
  const Listing* listing = nullptr;
  std::uint32_t storedCount = 0;
  KeyIndex added;
  static constexpr std::uint8_t kFreed = 1, kTaken = 2;
  std::vector<std::uint8_t> state;  // by number
};

// One entry of Mark's list that has a proposal to decide.
struct Predictor::Pending {
  TargetEntry* entry;
  Folder* folder;
  std::string_view keyTo, keyFrom;
  std::uint64_t hashTo, hashFrom;
};

namespace {

// Folders are told apart by identity where it is known, so that entries that
// follow a renamed folder still find the folder that was read.
std::string FolderKey(const FileSys::FolderId& id, std::string_view dir) {
  if (!id.Known()) return std::string(dir);
  return "#" + std::to_string(id.dev) + ":" + std::to_string(id.ino);
}

}  // namespace

void Predictor::Fill(Folder& folder, std::size_t count,
                     const std::function<std::string_view(std::size_t)>& nameAt,
                     bool roomForProposals) {
  folder.readable = true;
  // Entry by entry (Next), every proposal takes a place in the table: room for
  // one per name, so that a pass never has to regrow it. Mark adds only the
  // few names it cannot settle otherwise.
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < count; ++i) bytes += nameAt(i).size();
  const std::size_t times = roomForProposals ? 2 : 1;
  folder.names.Reserve(times * count, times * bytes);
  folder.storedHashes.reserve(count);
  std::string folded;
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view key = nameAt(i);
    if (folder.folds) {
      folded = FileSys::FoldKey(key);
      key = folded;
    }
    const std::uint64_t hash = NameHash::Of(key);
    NameTable::Slot& slot = folder.names.At(key, hash);
    if (slot.stored++ == 0) folder.storedHashes.push_back(hash);
  }
  folder.storedKeys = folder.names.Size();
}

std::unique_ptr<Predictor::Folder> Predictor::ReadFolder(FileSys::FileSystem& fs,
                                                         const std::string& dir,
                                                         const FileSys::FolderId& id,
                                                         bool roomForProposals) {
  auto folder = std::make_unique<Folder>();
  FileSys::Error error = FileSys::Error::None;
  std::unique_ptr<FileSys::Folder> open = fs.OpenFolder(dir, id, error);
  std::optional<std::vector<std::string>> names;
  if (open) names = open->Names();
  if (!names) return folder;
  folder->folds = open->IgnoresCase(*names);
  folder->nameMax = open->NameMax();
  Fill(
      *folder, names->size(), [&names](std::size_t i) { return std::string_view((*names)[i]); },
      roomForProposals);
  return folder;
}

void Predictor::Adopt(const FileSys::FolderId& id, std::string_view dir, const Listing& listing,
                      bool ignoresCase, std::size_t nameMax) {
  TakeReadAhead();
  std::string key = FolderKey(id, dir);
  if (folders_.count(key) != 0) return;
  auto folder = std::make_unique<Folder>();
  folder->folds = ignoresCase;
  folder->nameMax = nameMax;
  const std::uint32_t count = listing.NameCount();
  // Used in place only where Forget(id) can find it again.
  if (!ignoresCase && id.Known() && count < KeyIndex::kNone / 2) {
    folder->readable = true;
    folder->listing = &listing;
    folder->storedCount = count;
    folder->state.assign(count, 0);
  } else {
    Fill(
        *folder, count,
        [&listing](std::size_t i) { return listing.NameAt(static_cast<std::uint32_t>(i)); }, true);
  }
  folders_.emplace(std::move(key), std::move(folder));
  last_ = nullptr;
}

Predictor::Predictor(FileSys::FileSystem& fs) : fs_(fs) {}

Predictor::~Predictor() {
  if (reader_.joinable()) reader_.join();
}

void Predictor::ReadAhead(std::span<const TargetEntry> entries) {
  TakeReadAhead();
  std::vector<std::pair<std::string, FileSys::FolderId>> wanted;
  std::set<std::string> keys;
  for (const TargetEntry& entry : entries) {
    if (entry.path.empty()) continue;
    if (!wanted.empty() && entry.folder.Known() && entry.folder == wanted.back().second) continue;
    const std::string dir(DirOf(entry.path));
    std::string key = FolderKey(entry.folder, dir);
    if (folders_.count(key) != 0 || !keys.insert(std::move(key)).second) continue;
    wanted.emplace_back(dir, entry.folder);
  }
  if (wanted.empty()) return;
  try {
    reader_ = std::thread([this, wanted = std::move(wanted)] {
      for (const auto& [dir, id] : wanted) {
        std::unique_ptr<Folder> folder;
        try {
          folder = ReadFolder(fs_, dir, id, false);
        } catch (...) {
          continue;  // read again when needed
        }
        readAhead_.emplace_back(FolderKey(id, dir), std::move(folder));
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: folders are read when first needed.
  }
}

void Predictor::TakeReadAhead() {
  if (!reader_.joinable()) return;
  reader_.join();
  for (auto& [key, folder] : readAhead_) folders_.try_emplace(std::move(key), std::move(folder));
  readAhead_.clear();
}

void Predictor::Forget() {
  TakeReadAhead();
  folders_.clear();
  last_ = nullptr;
  lastDir_.clear();
}

void Predictor::Forget(const FileSys::FolderId& id) {
  if (!id.Known()) return;
  TakeReadAhead();
  folders_.erase(FolderKey(id, {}));
  last_ = nullptr;
}

void Predictor::BeginPass() {
  ++pass_;
}

Predictor::Folder* Predictor::FolderOf(const FileSys::FolderId& id, std::string_view dir) {
  // Consecutive entries mostly share their folder.
  if (last_ != nullptr && id == lastId_ && (id.Known() || dir == lastDir_)) return last_;
  TakeReadAhead();
  std::string key = FolderKey(id, dir);
  auto it = folders_.find(key);
  if (it == folders_.end()) {
    it = folders_.emplace(std::move(key), ReadFolder(fs_, std::string(dir), id, !batch_)).first;
  }
  last_ = it->second.get();
  lastId_ = id;
  lastDir_.assign(dir);
  return last_;
}

Predictor::Folder* Predictor::PassFolder(const FileSys::FolderId& id, std::string_view dir) {
  Folder* folder = FolderOf(id, dir);
  if (folder->readable && folder->pass != pass_) {
    if (folder->listing != nullptr && folder->pass != 0) {
      folder->added = KeyIndex();
      folder->state.assign(folder->storedCount, 0);
    }
    // Proposals of earlier passes that no longer matter would pile up.
    if (folder->names.Size() > 2 * folder->storedKeys + 4096) {
      folder->names.KeepStored();
      folder->storedKeys = folder->names.Size();
    }
    folder->pass = pass_;
  }
  return folder;
}

Conflict Predictor::Next(const TargetEntry& entry) {
  if (entry.proposedName.empty() || entry.path.empty()) return Conflict::None;
  return Next(entry.folder, DirOf(entry.path), NameOf(entry.path), entry.proposedName);
}

Conflict Predictor::Next(const FileSys::FolderId& id, std::string_view dir, std::string_view from,
                         std::string_view to, std::uint32_t fromIndex) {
  if (to.empty()) return Conflict::None;
  Folder* folder = PassFolder(id, dir);
  if (!folder->readable) return Conflict::None;  // nothing known to predict from
  if (to.size() > folder->nameMax) return Conflict::TooLong;

  if (folder->listing != nullptr) {
    return DecideInListing(*folder, to, NameHash::Of(to), from, fromIndex);
  }
  if (!folder->folds) {
    return Decide(*folder, to, NameHash::Of(to), from, NameHash::Of(from));
  }
  const std::string keyTo = FileSys::FoldKey(to);
  const std::string keyFrom = FileSys::FoldKey(from);
  return Decide(*folder, keyTo, NameHash::Of(keyTo), keyFrom, NameHash::Of(keyFrom));
}

Conflict Predictor::Decide(Folder& folder, std::string_view keyTo, std::uint64_t hashTo,
                           std::string_view keyFrom, std::uint64_t hashFrom) {
  const NameTable::Slot* held = folder.names.Find(keyTo, hashTo);
  if (held != nullptr) {
    const bool changed = held->pass == pass_;
    int holders = held->stored + (changed ? held->count : 0);
    if (keyTo == keyFrom) --holders;  // the item itself, under a case-only change
    if (holders > 0) return changed && held->taken ? Conflict::Duplicate : Conflict::Exists;
  }

  // Renamed in the run: its old name is free from here on, the new one taken.
  NameTable::Slot& freed = folder.names.At(keyFrom, hashFrom);
  freed.Touch(pass_);
  --freed.count;
  NameTable::Slot& taken = folder.names.At(keyTo, hashTo);
  taken.Touch(pass_);
  ++taken.count;
  taken.taken = true;
  return Conflict::None;
}

void Predictor::Next(const FileSys::FolderId& id, std::string_view dir,
                     std::span<const Proposal> proposals, std::span<Conflict> out) {
  if (proposals.empty()) return;
  Folder* folder = PassFolder(id, dir);
  if (folder->listing == nullptr) {
    for (std::size_t i = 0; i < proposals.size(); ++i) {
      const Proposal& p = proposals[i];
      out[i] = Next(id, dir, p.from, p.to, p.fromIndex);
    }
    return;
  }
  // The two tables a lookup reads are large and read at random: asked for a
  // few proposals ahead, their cache misses overlap.
  constexpr std::size_t kAhead = 8;
  hashes_.resize(proposals.size());
  for (std::size_t i = 0; i < proposals.size(); ++i) hashes_[i] = NameHash::Of(proposals[i].to);
  for (std::size_t i = 0; i < proposals.size(); ++i) {
    if (i + kAhead < proposals.size()) {
      folder->listing->Prefetch(hashes_[i + kAhead]);
      folder->added.Prefetch(hashes_[i + kAhead]);
    }
    const Proposal& p = proposals[i];
    if (p.to.empty()) {
      out[i] = Conflict::None;
    } else if (p.to.size() > folder->nameMax) {
      out[i] = Conflict::TooLong;
    } else {
      out[i] = DecideInListing(*folder, p.to, hashes_[i], p.from, p.fromIndex);
    }
  }
}

namespace {

// Equal texts; the same bytes (a caller passing the listing's own view, as
// usual) without comparing them.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.data() == b.data() || a == b);
}

}  // namespace

Conflict Predictor::DecideInListing(Folder& folder, std::string_view to, std::uint64_t hashTo,
                                    std::string_view from, std::uint32_t fromIndex) {
  // The same decision as Decide's.
  const Listing& listing = *folder.listing;
  std::uint32_t number = listing.Find(to, hashTo);
  KeyIndex::Place place{0, KeyIndex::kNone};
  if (number == Listing::kAbsent && folder.added.Size() != 0) {
    place = folder.added.Locate(to, hashTo);
    if (place.number != KeyIndex::kNone) number = folder.storedCount + place.number;
  }
  int holders = 0;
  bool taken = false;
  if (number != Listing::kAbsent) {
    const std::uint8_t state = folder.state[number];
    taken = (state & Folder::kTaken) != 0;
    holders =
        (number < folder.storedCount && (state & Folder::kFreed) == 0 ? 1 : 0) + (taken ? 1 : 0);
  }
  if (to == from) --holders;  // the item itself
  if (holders > 0) return taken ? Conflict::Duplicate : Conflict::Exists;

  // A number that does not name `from` (the caller's listing is not the one
  // adopted) is looked up instead.
  if (fromIndex >= folder.storedCount || !SameText(listing.NameAt(fromIndex), from)) {
    fromIndex = listing.Find(from, NameHash::Of(from));
  }
  if (fromIndex < folder.storedCount) folder.state[fromIndex] |= Folder::kFreed;
  if (number != Listing::kAbsent) {
    folder.state[number] |= Folder::kTaken;
  } else {
    if (folder.added.Size() == 0) {
      // Room for as many new names as there are items, the most a pass gives
      // out, so that the index is never rebuilt.
      folder.added.Reserve(folder.storedCount);
      place = folder.added.Locate(to, hashTo);
    }
    folder.added.AddAt(place, to, hashTo);
    folder.state.push_back(Folder::kTaken);
  }
  return Conflict::None;
}

namespace {

// A set of hashes as bits, small enough to stay in the cache; it may answer
// yes for a hash that was never added (rarely: two bits a hash, one in 16 set
// at most), never no for one that was.
class HashBits {
 public:
  void Reset(std::size_t keys) {
    bits_ = 1 << 10;
    while (bits_ < keys * 32) bits_ *= 2;
    words_.assign(bits_ / 64, 0);
  }
  // Returns whether both bits were already set.
  bool Add(std::uint64_t hash) {
    const auto [a, b] = Bits(hash);
    const bool was = Test(a) && Test(b);
    Set(a);
    Set(b);
    return was;
  }
  bool Has(std::uint64_t hash) const {
    const auto [a, b] = Bits(hash);
    return Test(a) && Test(b);
  }

 private:
  std::pair<std::size_t, std::size_t> Bits(std::uint64_t hash) const {
    const std::uint64_t mixed = hash * 0x9E3779B97F4A7C15ull;
    const std::size_t mask = bits_ - 1;
    return {static_cast<std::size_t>(mixed >> 40) & mask,
            static_cast<std::size_t>(mixed >> 12) & mask};
  }
  bool Test(std::size_t bit) const { return (words_[bit / 64] >> (bit % 64)) & 1; }
  void Set(std::size_t bit) { words_[bit / 64] |= std::uint64_t{1} << (bit % 64); }

  std::vector<std::uint64_t> words_;
  std::size_t bits_ = 0;
};

}  // namespace

std::size_t Predictor::Mark(std::span<TargetEntry> entries) {
  // The same decisions as Next() for each entry in turn, but most proposals
  // hold a name that nothing else in the folder holds, gives up or proposes.
  // Sets of hashes that fit in the cache find those first, so that only the
  // few others go through the per-folder tables (whose lookups miss the cache
  // on large folders).
  BeginPass();
  batch_ = true;
  struct EndBatch {
    bool& batch;
    ~EndBatch() { batch = false; }
  } endBatch{batch_};
  std::vector<Pending>& pending = pending_;
  pending.clear();
  pending.reserve(entries.size());
  std::vector<std::string> folded;  // keys of folders that fold
  std::vector<Folder*> folders;
  auto salt = [](const Folder* folder) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(folder)) *
           0xD6E8FEB86659FD93ull;
  };

  std::size_t marked = 0;
  // The names' bytes lie all over the heap: asking for them a few entries
  // ahead lets the cache misses overlap.
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i + kAhead < entries.size()) {
      const TargetEntry& later = entries[i + kAhead];
      __builtin_prefetch(later.path.data() + later.path.size() - 1);
      __builtin_prefetch(later.proposedName.data());
    }
    TargetEntry& entry = entries[i];
    entry.conflict = Conflict::None;
    const std::string& to = entry.proposedName;
    if (to.empty() || entry.path.empty()) continue;
    const std::string_view path = entry.path;
    const std::size_t slash = path.rfind('/');
    Folder* folder =
        PassFolder(entry.folder,
                   slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash));
    if (!folder->readable) continue;
    if (to.size() > folder->nameMax) {
      entry.conflict = Conflict::TooLong;
      ++marked;
      continue;
    }
    if (folders.empty() || folders.back() != folder) {
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
        folders.push_back(folder);
      }
    }
    Pending& p = pending.emplace_back(Pending{&entry, folder, to, path.substr(slash + 1), 0, 0});
    if (folder->folds) {
      folded.push_back(FileSys::FoldKey(p.keyTo));
      folded.push_back(FileSys::FoldKey(p.keyFrom));
    } else {
      // While the bytes are in the cache.
      p.hashTo = NameHash::Of(p.keyTo);
      p.hashFrom = NameHash::Of(p.keyFrom);
    }
  }
  // Views into `folded` are taken once it no longer grows.
  if (!folded.empty()) {
    for (std::size_t i = 0, k = 0; i < pending.size(); ++i) {
      Pending& p = pending[i];
      if (!p.folder->folds) continue;
      p.keyTo = folded[k++];
      p.keyFrom = folded[k++];
      p.hashTo = NameHash::Of(p.keyTo);
      p.hashFrom = NameHash::Of(p.keyFrom);
    }
  }

  // Proposed names, and those proposed more than once.
  HashBits proposed, twice, busy;
  proposed.Reset(pending.size());
  twice.Reset(pending.size());
  busy.Reset(pending.size());
  // A key's bit in these sets depends on its folder too.
  for (const Pending& p : pending) {
    const std::uint64_t bitTo = p.hashTo ^ salt(p.folder);
    if (proposed.Add(bitTo)) twice.Add(bitTo);
  }
  // Busy: proposed names that are also stored, given up or proposed again.
  for (const Pending& p : pending) {
    const std::uint64_t bitTo = p.hashTo ^ salt(p.folder);
    const std::uint64_t bitFrom = p.hashFrom ^ salt(p.folder);
    if (twice.Has(bitTo)) busy.Add(bitTo);
    if (proposed.Has(bitFrom)) busy.Add(bitFrom);
  }
  for (const Folder* folder : folders) {
    const std::uint64_t folderSalt = salt(folder);
    for (const std::uint64_t hash : folder->storedHashes) {
      if (proposed.Has(hash ^ folderSalt)) busy.Add(hash ^ folderSalt);
    }
  }

  // A name that is not busy is held by nothing, and no other entry of the
  // pass gives it up or wants it: nothing to decide and nothing to record.
  for (const Pending& p : pending) {
    if (p.folder->listing != nullptr) {
      p.entry->conflict = DecideInListing(*p.folder, p.keyTo, p.hashTo, p.keyFrom, kUnknownIndex);
      if (p.entry->conflict != Conflict::None) ++marked;
    } else if (busy.Has(p.hashTo ^ salt(p.folder))) {
      p.entry->conflict = Decide(*p.folder, p.keyTo, p.hashTo, p.keyFrom, p.hashFrom);
      if (p.entry->conflict != Conflict::None) ++marked;
    } else if (busy.Has(p.hashFrom ^ salt(p.folder))) {
      NameTable::Slot& freed = p.folder->names.At(p.keyFrom, p.hashFrom);
      freed.Touch(pass_);
      --freed.count;
    }
  }
  pending.clear();
  return marked;
}

}  // namespace Conflicts
