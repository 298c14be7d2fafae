#include "engine/RenameExecution.h"

#include "engine/UnicodeNormalization.h"

namespace RenameExecution {
namespace {

using FileSys::Error;

// A name that renaming in place may use: one path component, nothing that
// would move the item or name its folder.
bool IsSingleComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

EntryOutcome Failed(Error error) {
  switch (error) {
    case Error::None:
      return {Outcome::Renamed, Error::None};
    case Error::Exists:
      return {Outcome::Exists, error};
    case Error::NotFound:
      return {Outcome::Vanished, error};
    default:
      return {Outcome::Refused, error};
  }
}

// The reference follows the item: folder bytes as they were, name as the file
// system reports it.
void Follow(TargetEntry& entry, const std::string& dir, const std::string& name) {
  entry.path = FileSys::Join(dir, name);
  entry.currentName = name;
}

// Renames `itemName` to `target` through "<uuid><target>", for a volume that
// finds the item itself under the new name. Undoes the first step when the
// second fails, so the item does not stay under the temporary name.
EntryOutcome TwoStep(TargetEntry& entry, FileSys::FileSystem& fs, const std::string& dir,
                     const std::string& itemName, const std::string& target,
                     const std::function<std::string()>& uuid) {
  const std::string id = uuid ? uuid() : UnicodeNormalization::GetUUID();
  const std::string temp = id + target;
  const Error first = fs.RenameNoReplace(dir, itemName, temp);
  if (first != Error::None) {
    // Too long, refused, or (never in practice) the temporary name is taken:
    // nothing has moved.
    return first == Error::NotFound ? Failed(first) : EntryOutcome{Outcome::Refused, first};
  }
  // The volume may store the name in its own form; work from what it reports.
  const std::optional<std::string> stored = fs.FindChild(dir, temp);
  if (!stored) return {Outcome::Vanished, Error::NotFound};  // moved away by someone else
  std::string final = *stored;
  const auto at = final.find(id);
  if (id.empty() || at == std::string::npos) {
    final = target;
  } else {
    final.erase(at, id.size());
  }
  if (!IsSingleComponent(final)) final = target;
  const Error second = fs.RenameNoReplace(dir, *stored, final);
  if (second == Error::None) return {Outcome::Renamed, Error::None};
  if (fs.RenameNoReplace(dir, *stored, itemName) != Error::None) {
    // Neither the new nor the old name can be taken: keep the reference on
    // the item where it is, so that it is not lost.
    Follow(entry, dir, *stored);
  }
  return second == Error::NotFound ? Failed(second) : EntryOutcome{Outcome::Refused, second};
}

EntryOutcome RenameEntry(TargetEntry& entry, FileSys::FileSystem& fs,
                         const std::function<std::string()>& uuid) {
  if (entry.proposedName.empty()) return {Outcome::NoProposal, Error::None};
  if (entry.path.empty()) return {Outcome::NoReference, Error::None};
  const std::string& target = entry.proposedName;  // cleared only after its last use
  const std::string dir = FileSys::ParentOf(entry.path);
  const std::string from = FileSys::NameOf(entry.path);
  if (!IsSingleComponent(target) || !IsSingleComponent(from)) {
    return {Outcome::Refused, Error::Other};
  }

  // RENAME_NOREPLACE does the existence checks atomically, so the direct
  // rename is tried first; only a taken name needs a closer look.
  const Error direct = fs.RenameNoReplace(dir, from, target);
  if (direct == Error::None) {
    // The rename itself reported success, and volumes keep a name as it is
    // given, so looking the item up again would only repeat what is known.
    Follow(entry, dir, target);
    entry.proposedName.clear();
    return {Outcome::Renamed, Error::None};
  }
  if (direct == Error::Exists) {
    const std::optional<std::string> itemName = fs.FindChild(dir, from);
    if (!itemName) return {Outcome::Vanished, Error::NotFound};
    const std::optional<std::string> other = fs.FindChild(dir, target);
    // Another item holds the name (or it went away meanwhile): leave it.
    if (!other || *other != *itemName) return {Outcome::Exists, Error::Exists};
    const EntryOutcome twoStep = TwoStep(entry, fs, dir, *itemName, target, uuid);
    if (twoStep.outcome != Outcome::Renamed) return twoStep;
  } else {
    return Failed(direct);
  }

  // After the two steps, the item is wherever the volume put it: find it under
  // its new name and take the name the volume reports.
  const std::optional<std::string> found = fs.FindChild(dir, target);
  if (!found) return {Outcome::Vanished, Error::NotFound};
  Follow(entry, dir, *found);
  entry.proposedName.clear();
  return {Outcome::Renamed, Error::None};
}

}  // namespace

std::vector<EntryOutcome> Run(std::span<TargetEntry> entries, FileSys::FileSystem& fs,
                              const std::function<std::string()>& uuid) {
  std::vector<EntryOutcome> outcomes;
  outcomes.reserve(entries.size());
  for (TargetEntry& entry : entries) outcomes.push_back(RenameEntry(entry, fs, uuid));
  return outcomes;
}

}  // namespace RenameExecution
