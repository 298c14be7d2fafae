#include "cli/Undo.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "cli/Text.h"
#include "engine/FileSystem.h"
#include "engine/UndoJournal.h"
#include "engine/Utf8.h"

namespace CliUndo {
namespace {

constexpr const char* kProgram = "quillane-cli";
constexpr std::string_view kArrow = " \u2192 ";

std::string When(std::int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

void AppendJsonBytes(std::string& out, std::string_view bytes) {
  CliText::AppendJson(out, Utf8::IsValid(bytes) ? std::string(bytes) : CliText::Display(bytes));
}

}  // namespace

int History(const CliOptions::Options& o) {
  const std::string folder = UndoJournal::DefaultFolder();
  CliText::Writer out(1);
  // One run at a time, without its steps: memory does not grow with the
  // journals.
  UndoJournal::ForEachRun(folder, [&](const UndoJournal::RunInfo& run) {
    std::string& line = out.buffer();
    if (o.json) {
      line += "{\"run\":";
      CliText::AppendJson(line, run.id);
      line += ",\"time\":";
      CliText::AppendJson(line, When(run.time));
      line += ",\"planned\":" + std::to_string(run.planned);
      line += ",\"renamed\":" + std::to_string(run.renamed);
      line += std::string(",\"complete\":") + (run.complete ? "true" : "false");
      line += std::string(",\"undone\":") + (run.undone ? "true" : "false");
      line += "}\n";
    } else {
      line += run.id + "  " + When(run.time) + "  renamed " + std::to_string(run.renamed) + " of " +
              std::to_string(run.planned);
      if (!run.complete) line += "  (interrupted)";
      if (run.undone) line += "  undone";
      line += '\n';
    }
    out.MaybeFlush();
    return true;
  });
  out.Flush();
  return out.ok() ? 0 : 1;
}

int Undo(const CliOptions::Options& o) {
  const std::string folder = UndoJournal::DefaultFolder();
  std::optional<UndoJournal::RunInfo> run;
  if (!o.undoRun.empty()) {
    std::string why;
    if (o.undoRun.find('/') == std::string::npos) {
      run = UndoJournal::Load(folder + "/" + o.undoRun + ".journal", true, &why);
    }
    if (!run) {
      if (!why.empty() && why != "cannot be read") {
        std::fprintf(stderr, "%s: %s/%s.journal: %s; left alone\n", kProgram, folder.c_str(),
                     o.undoRun.c_str(), why.c_str());
      } else {
        std::fprintf(stderr, "%s: no run '%s' in %s (see '%s --history')\n", kProgram,
                     o.undoRun.c_str(), folder.c_str(), kProgram);
      }
      return 2;
    }
  } else {
    UndoJournal::ForEachRun(folder, [&](UndoJournal::RunInfo& candidate) {
      // A run cut off before it planned anything has nothing to undo.
      if (candidate.undone || candidate.planned == 0) return true;
      run = std::move(candidate);
      return false;
    });
    if (!run) {
      // Nothing to do is not a failure, as the manual page says.
      std::fprintf(stderr, "%s: no run left to undo\n", kProgram);
      return 0;
    }
  }

  const UndoJournal::UndoReport report = UndoJournal::Undo(*run, FileSys::Real());
  if (report.stillRunning) {
    std::fprintf(stderr, "%s: %s: run %s is still running; nothing was undone\n", kProgram,
                 run->path.c_str(), run->id.c_str());
    return 1;
  }
  if (report.unreadable) {
    std::fprintf(stderr, "%s: %s: cannot be read; nothing was undone\n", kProgram,
                 run->path.c_str());
    return 1;
  }
  CliText::Writer out(1);
  CliText::Writer err(2, 64 * 1024);
  for (const UndoJournal::UndoItem& item : report.items) {
    if (item.status == UndoJournal::Status::NotRenamed) continue;
    const bool restored = item.status == UndoJournal::Status::Restored;
    const std::string path =
        item.dir.empty() ? item.to : FileSys::Join(item.dir, restored ? item.source : item.to);
    if (o.json) {
      std::string& line = out.buffer();
      line += "{\"path\":";
      AppendJsonBytes(line, path);
      line += ",\"restore\":";
      AppendJsonBytes(line, item.from);
      line += ",\"result\":";
      CliText::AppendJson(line, UndoJournal::Describe(item));
      line += "}\n";
    } else {
      std::string& line = restored ? out.buffer() : err.buffer();
      if (!restored) line += std::string(kProgram) + ": ";
      CliText::AppendDisplay(line, path);
      line += kArrow;
      CliText::AppendDisplay(line, item.from);
      if (item.status == UndoJournal::Status::Replaced) {
        line += ": " + UndoJournal::Describe(item);
      } else if (!restored) {
        line += ": skipped (" + UndoJournal::Describe(item) + ")";
      }
      line += '\n';
    }
    out.MaybeFlush();
    err.MaybeFlush();
  }
  if (o.json) {
    out.buffer() += "{\"summary\":{\"run\":";
    CliText::AppendJson(out.buffer(), run->id);
    out.buffer() += ",\"restored\":" + std::to_string(report.restored) +
                    ",\"skipped\":" + std::to_string(report.skipped) +
                    ",\"undone\":" + (report.markedUndone ? "true" : "false") + "}}\n";
  } else if (report.restored == 0 && report.skipped == 0) {
    err.buffer() += std::string(kProgram) + ": nothing left to undo in run " + run->id + "\n";
  }
  err.Flush();
  out.Flush();
  if (!out.ok()) return 1;
  return report.skipped > 0 ? 1 : 0;
}

}  // namespace CliUndo
