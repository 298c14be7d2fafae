// Placeholder: replaced by the real execution.
#include "engine/RenameExecution.h"

namespace RenameExecution {
std::vector<EntryOutcome> Run(std::span<TargetEntry> entries, FileSys::FileSystem&,
                              const std::function<std::string()>&) {
  return std::vector<EntryOutcome>(entries.size());
}
}  // namespace RenameExecution
