#include "cli/Options.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

namespace CliOptions {
namespace {

std::optional<std::size_t> ParseRow(std::string_view text) {
  std::size_t row = 0;
  const auto* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, row);
  if (text.empty() || ec != std::errc() || ptr != end || row >= RuleCatalogue::kRuleCount) {
    return std::nullopt;
  }
  return row;
}

// One item of a rule list: a row ("16"), a range of rows ("16-19"), a rule's
// function name with or without its module ("Convert_NFKC", "SR.Convert_NFKC"),
// or "all".
bool AddItem(std::string_view item, std::vector<std::size_t>& rows) {
  if (item == "all") {
    for (std::size_t row = 0; row < RuleCatalogue::kRuleCount; ++row) rows.push_back(row);
    return true;
  }
  if (auto row = ParseRow(item)) {
    rows.push_back(*row);
    return true;
  }
  if (const auto dash = item.find('-'); dash != std::string_view::npos) {
    auto first = ParseRow(item.substr(0, dash));
    auto last = ParseRow(item.substr(dash + 1));
    if (first && last && *first <= *last) {
      for (std::size_t row = *first; row <= *last; ++row) rows.push_back(row);
      return true;
    }
    return false;
  }
  for (const RuleCatalogue::Rule& rule : RuleCatalogue::Rules()) {
    std::string_view name = rule.functionName;  // "SR.Convert_NFKC"
    if (item == name || item == name.substr(name.find('.') + 1)) {
      rows.push_back(rule.row);
      return true;
    }
  }
  return false;
}

bool ParseList(std::string_view list, std::vector<std::size_t>& rows) {
  if (list.empty()) return false;
  while (true) {
    const auto comma = list.find(',');
    if (!AddItem(list.substr(0, comma), rows)) return false;
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace

Parsed Parse(const std::vector<std::string>& args) {
  Parsed parsed;
  Options& o = parsed.options;
  std::optional<std::string> bits;
  // --enable and --disable act in the order given, on top of --rules or the defaults.
  std::vector<std::pair<bool, std::vector<std::size_t>>> edits;

  auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };

  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      o.paths.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }

    // Options that take a value accept "--opt VALUE" and "--opt=VALUE".
    std::string name = arg;
    std::optional<std::string> inlineValue;
    if (arg.starts_with("--")) {
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        name = arg.substr(0, eq);
        inlineValue = arg.substr(eq + 1);
      }
    }
    auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      if (i + 1 < args.size()) return args[++i];
      return std::nullopt;
    };
    auto flag = [&](bool& target) {
      target = true;
      return !inlineValue.has_value();
    };

    bool ok = true;
    if (name == "--recursive") {
      ok = flag(o.recursive);
    } else if (name == "--apply") {
      ok = flag(o.apply);
    } else if (name == "--names") {
      ok = flag(o.names);
    } else if (name == "--null") {
      ok = flag(o.nul);
    } else if (name == "--json") {
      ok = flag(o.json);
    } else if (name == "--list-rules") {
      ok = flag(o.listRules);
    } else if (name == "--help") {
      ok = flag(o.help);
    } else if (name == "--version") {
      ok = flag(o.version);
    } else if (name == "--ignore-composition") {
      ok = flag(o.ignoreComposition);
    } else if (name == "--from-encoding") {
      auto v = value();
      const auto choice = v ? LegacyEncoding::ParseChoice(*v) : std::nullopt;
      if (!choice) {
        return fail("option '--from-encoding' needs one of auto, cp932, euc-jp, cp1252, none");
      }
      o.fromEncoding = *choice;
    } else if (name == "--rules") {
      auto v = value();
      if (!v) return fail("option '--rules' needs twenty 0/1 digits");
      if (v->size() != RuleCatalogue::kRuleCount ||
          v->find_first_not_of("01") != std::string::npos) {
        return fail("'--rules " + *v + "': expected twenty 0/1 digits, one per catalogue row");
      }
      bits = *v;
    } else if (name == "--enable" || name == "--disable") {
      auto v = value();
      if (!v) return fail("option '" + name + "' needs a list of rules");
      std::vector<std::size_t> rows;
      if (!ParseList(*v, rows)) {
        return fail("'" + name + " " + *v +
                    "': expected rows 0-19, ranges such as 16-19 or rule names, "
                    "separated by commas");
      }
      edits.emplace_back(name == "--enable", std::move(rows));
    } else if (name == "--jobs") {
      auto v = value();
      unsigned jobs = 0;
      if (!v ||
          std::from_chars(v->data(), v->data() + v->size(), jobs).ptr != v->data() + v->size() ||
          jobs == 0 || v->empty()) {
        return fail("option '--jobs' needs a number of threads of at least 1");
      }
      o.jobs = jobs;
    } else if (arg[1] != '-') {
      // Bundled short flags ("-r0"); -j takes the rest or the next argument.
      for (std::size_t k = 1; k < arg.size(); ++k) {
        const char c = arg[k];
        if (c == 'r') {
          o.recursive = true;
        } else if (c == '0') {
          o.nul = true;
        } else if (c == 'h') {
          o.help = true;
        } else if (c == 'V') {
          o.version = true;
        } else if (c == 'j') {
          std::string v = arg.substr(k + 1);
          if (v.empty() && i + 1 < args.size()) v = args[++i];
          unsigned jobs = 0;
          if (v.empty() ||
              std::from_chars(v.data(), v.data() + v.size(), jobs).ptr != v.data() + v.size() ||
              jobs == 0) {
            return fail("option '-j' needs a number of threads of at least 1");
          }
          o.jobs = jobs;
          break;
        } else {
          return fail(std::string("unknown option '-") + c + "'");
        }
      }
    } else {
      return fail("unknown option '" + name + "'");
    }
    if (!ok) return fail("option '" + name + "' takes no value");
  }

  if (bits) {
    for (std::size_t row = 0; row < RuleCatalogue::kRuleCount; ++row) {
      o.checks[row] = (*bits)[row] == '1';
    }
  }
  for (const auto& [enable, rows] : edits) {
    for (std::size_t row : rows) o.checks[row] = enable;
  }

  if (o.help || o.version || o.listRules) return parsed;
  if (o.names) {
    if (!o.paths.empty()) return fail("'--names' reads names from standard input; give no PATH");
    if (o.apply)
      return fail("'--names' never touches the disk; it cannot be combined with '--apply'");
    if (o.recursive) return fail("'--names' cannot be combined with '--recursive'");
  } else {
    if (o.nul) return fail("'-0' only applies to '--names'");
    if (o.paths.empty()) return fail("no PATH given");
  }
  return parsed;
}

const char* HelpText() {
  return R"(Usage: quillane-cli [OPTION]... PATH...
       quillane-cli --names [-0] [OPTION]...
Repairs the names of files and folders with the rules of Quillane.

For each PATH, prints "current → proposed" for every name that the enabled
rules change. Nothing on disk changes without --apply.

  -r, --recursive    also the contents of folders, deepest first; names that
                     begin with "." are skipped with everything inside them,
                     and symbolic links are renamed but never followed
      --apply        rename on disk; an item never replaces another one
      --names        read names from standard input, one per line, and print
                     their proposals without touching the disk
  -0, --null         with --names: names are separated by NUL bytes
      --json         JSON Lines: one object per name, then a summary line
      --rules BITS   twenty 0/1 digits, one per catalogue row, in order
      --enable LIST  switch rules on: rows (0-19), ranges (16-19) or rule
                     names (Convert_NFKC), separated by commas, or "all"
      --disable LIST switch rules off, likewise
      --list-rules   print each row, its rule and whether it is on by default
  -j, --jobs N       simulate with N threads (default: one per processor)
      --from-encoding ENC
                     names that are not UTF-8 are decoded from ENC and then
                     go through the rules: auto (default; the most plausible
                     of cp932, euc-jp and cp1252), cp932, euc-jp, cp1252, or
                     none to leave them unchanged
      --ignore-composition
                     a decomposed (NFD) name is no change by its composition
                     alone, as on macOS volumes; by default it gets its
                     composed (NFC) form where the folder's volume keeps the
                     two forms apart (marked "[NFC]")
  -h, --help         show this help
  -V, --version      show the version

Exit status: 0 when every proposal was applied (or a dry run finished),
1 when an entry was skipped or refused, or a PATH could not be read,
2 for a usage error.
)";
}

}  // namespace CliOptions
