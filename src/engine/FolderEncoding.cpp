/*
 * Marks each entry whose name is not UTF-8 with the encoding its folder's such names agree on.
 * Mark groups those entries by parent path into Votes, feeding each the encoding DecodeAs reports,
 * then reads each folder's Agreed result.
 */
#include "engine/FolderEncoding.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/FileSystem.h"
#include "engine/Utf8.h"

namespace FolderEncoding {

void Vote::Add(LegacyEncoding::Encoding decodedFrom) {
  // None neither counts nor marks the vote mixed: A, None, A gives two agreeing A.
  if (decodedFrom == LegacyEncoding::Encoding::None) return;
  if (count_ == 0) first_ = decodedFrom;
  if (decodedFrom != first_) mixed_ = true;
  ++count_;
}

LegacyEncoding::Encoding Vote::Agreed() const {
  // One differing name vetoes the folder for good: A, B, A stays None.
  return !mixed_ && count_ >= kAgreeing ? first_ : LegacyEncoding::Encoding::None;
}

LegacyEncoding::Encoding ForAmbiguous(LegacyEncoding::Candidates candidates,
                                      LegacyEncoding::Encoding agreed) {
  if (agreed == LegacyEncoding::Encoding::None) return agreed;
  // Candidates is a bit set indexed by the encoding's value.
  return (candidates & (1u << static_cast<int>(agreed))) != 0 ? agreed
                                                              : LegacyEncoding::Encoding::None;
}

void Mark(std::span<TargetEntry> entries) {
  std::unordered_map<std::string, Vote> votes;
  // Points at keys of `votes`, whose nodes keep their addresses as the map grows.
  std::vector<const std::string*> folderOf(entries.size(), nullptr);
  std::string decoded;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    TargetEntry& entry = entries[i];
    entry.folderEncoding = LegacyEncoding::Encoding::None;
    if (entry.path.empty() || Utf8::IsValid(entry.currentName)) continue;
    auto it = votes.try_emplace(FileSys::ParentOf(entry.path)).first;
    folderOf[i] = &it->first;
    it->second.Add(
        LegacyEncoding::DecodeAs(entry.currentName, LegacyEncoding::Choice::Auto, decoded));
  }
  // A second pass, since a folder's vote is final only after every entry was added.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (folderOf[i] != nullptr) entries[i].folderEncoding = votes.at(*folderOf[i]).Agreed();
  }
}

}  // namespace FolderEncoding
