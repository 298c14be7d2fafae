// One row of the target list as the engine sees it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/FileSystem.h"
#include "engine/LegacyEncoding.h"

// Why renaming would skip a proposal, as predicted before the run.
enum class Conflict : std::uint8_t {
  None,
  Exists,     // another item in the folder holds the name
  Duplicate,  // an earlier entry in the folder takes the name first
  TooLong,    // longer than the volume allows
};

// Why a proposal is what it is where the two names alone do not show it.
enum class NameNote : std::uint8_t {
  None,
  Composed,     // the proposal is only the composed (NFC) form of a decomposed name
  Decoded,      // the name is not UTF-8; the proposal starts from it decoded
  Undecodable,  // the name is not UTF-8 and no encoding decodes it
  Ambiguous,    // the name is not UTF-8 and several encodings read it about as well
  Repaired,     // the name is mojibake; the proposal starts from it repaired
};

struct TargetEntry {
  // The file reference: the item's on-disk path bytes (parent folder + "/" +
  // name). Empty means the entry has no reference. Never rebuilt from a
  // displayed or decoded name.
  std::string path;
  // The current name, bytes as on disk (may be invalid UTF-8 on Linux).
  std::string currentName;
  // "" means no rename.
  std::string proposedName;
  bool enabled = true;
  // The folder that was read when the entry was made; renames happen only
  // while the path still leads to it. Unknown: not checked.
  FileSys::FolderId folder{};
  // What the item was when it was last read (off the UI thread); its icon and
  // whether it can be shown in the file manager go by this, never by a fresh
  // look at the disk.
  FileSys::ItemKind kind = FileSys::ItemKind::Unknown;
  // Written after the simulation (Conflicts::Predictor); None without a proposal.
  Conflict conflict = Conflict::None;
  // Written by the simulation along with the proposed name.
  NameNote note = NameNote::None;
  LegacyEncoding::Encoding decodedFrom = LegacyEncoding::Encoding::None;
  LegacyEncoding::Repair repairedFrom = LegacyEncoding::Repair::None;
  LegacyEncoding::Candidates candidates = 0;  // of an Ambiguous name
  // The user's choice for this row, kept across simulations and reloads:
  // Auto follows the list's setting; None leaves the name as it is (neither
  // decoded nor repaired); an encoding decodes a name that is not UTF-8 from it.
  LegacyEncoding::Choice decodeAs = LegacyEncoding::Choice::Auto;
  // With decodeAs Auto: a UTF-8 name is repaired as this flow, whatever the
  // model prefers (None: as the model prefers).
  LegacyEncoding::Repair repairAs = LegacyEncoding::Repair::None;
  // The encoding the other names of the item's folder agree on (set at
  // intake, FolderEncoding::Mark); an ambiguous name that it reads is
  // decoded from it.
  LegacyEncoding::Encoding folderEncoding = LegacyEncoding::Encoding::None;
};
