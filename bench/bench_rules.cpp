// The default rule chain (NFC_Safety, then catalogue rows 0 to 15 in order)
// over the 100,000-name corpus: the whole chain, each step on the names it
// sees inside the chain, and the number-symbol rule on names without any
// number symbol.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Corpus.h"
#include "engine/RuleCatalogue.h"
#include "engine/UnicodeNormalization.h"
#include "engine/Utf8.h"
#include "engine/rules/Rules.h"

namespace {

// The default chain is catalogue rows 0 to 15; StageInputs, BM_Rule and main all index Rules() by
// row up to this bound, so the catalogue must hold at least 16 rows.
constexpr std::size_t kChainRows = 16;

// inputs[0]: the names; inputs[1]: after NFC_Safety; inputs[k + 2]: after row k.
const std::vector<std::vector<std::string>>& StageInputs() {
  // Built once, on first use, outside any timed loop, so the first benchmark pays for the whole
  // chain. There are 18 stages, each made from the one before it, so a row sees exactly what the
  // chain hands it: row 3 reads out[4], which is row 2's output.
  static const std::vector<std::vector<std::string>> stages = [] {
    std::vector<std::vector<std::string>> out(kChainRows + 2);
    out[0] = Corpus::Names();
    for (const std::string& name : out[0]) {
      out[1].push_back(UnicodeNormalization::NFC_Safety(name));
    }
    for (std::size_t row = 0; row < kChainRows; ++row) {
      const auto rule = RuleCatalogue::Rules()[row].function;
      for (const std::string& name : out[row + 1]) out[row + 2].push_back(rule(name));
    }
    return out;
  }();
  return stages;
}

void PerName(benchmark::State& state, std::size_t names) {
  state.counters["names"] = static_cast<double>(names);
  // With kIsIterationInvariantRate the value is names times iterations over time, and kInvert
  // turns it into time per name. For example, 100,000 names in 50 ms gives 0.5 µs per name.
  state.counters["per_name"] =
      benchmark::Counter(static_cast<double>(names), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_DefaultChain(benchmark::State& state) {
  const auto& names = StageInputs()[0];
  const auto& rules = RuleCatalogue::Rules();
  for (auto _ : state) {
    for (const std::string& name : names) {
      std::string s = UnicodeNormalization::NFC_Safety(name);
      // Same order as StageInputs, so the sum of the step times can be compared with this total.
      for (std::size_t row = 0; row < kChainRows; ++row) s = rules[row].function(s);
      benchmark::DoNotOptimize(s);
    }
  }
  PerName(state, names.size());
}

void BM_NFC_Safety(benchmark::State& state) {
  const auto& names = StageInputs()[0];
  for (auto _ : state) {
    for (const std::string& name : names) {
      benchmark::DoNotOptimize(UnicodeNormalization::NFC_Safety(name));
    }
  }
  PerName(state, names.size());
}

void BM_Rule(benchmark::State& state, std::size_t row) {
  // Row k reads stage k + 1, the output of the step before it; for row 0 that is NFC_Safety's
  // output.
  const auto& names = StageInputs()[row + 1];
  const auto rule = RuleCatalogue::Rules()[row].function;
  for (auto _ : state) {
    for (const std::string& name : names) benchmark::DoNotOptimize(rule(name));
  }
  PerName(state, names.size());
}

// Code points of the blocks that hold number symbols: Number Forms, Enclosed
// Alphanumerics, dingbat circled digits, Enclosed CJK Letters and Months,
// CJK Compatibility, Enclosed Alphanumeric Supplement, full-width digits.
bool MayBeNumberSymbol(char32_t c) {
  return (c >= 0x2150 && c <= 0x218F) || (c >= 0x2460 && c <= 0x24FF) ||
         (c >= 0x2776 && c <= 0x2793) || (c >= 0x3200 && c <= 0x33FF) ||
         (c >= 0x1F100 && c <= 0x1F1FF) || (c >= 0xFF10 && c <= 0xFF19) ||
         (c >= 0x00B2 && c <= 0x00BE);
}

void BM_NumberSymbols_NoSymbol(benchmark::State& state) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const std::string& name : StageInputs()[0]) {
      bool clean = true;
      // Utf8::Next advances pos, and the loop stops at the first code point inside a listed range.
      // Only names with none of them are kept, so the rule is timed on names without any such code
      // point.
      for (std::size_t pos = 0; clean && pos < name.size();) {
        clean = !MayBeNumberSymbol(Utf8::Next(name, pos));
      }
      if (clean) out.push_back(name);
    }
    return out;
  }();
  for (auto _ : state) {
    for (const std::string& name : names)
      benchmark::DoNotOptimize(rules::Replace_NumberSymbols(name));
  }
  PerName(state, names.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Rows are registered at run time because each row's name comes from the catalogue, as in
  // "Step/Row3/" followed by its functionName. Registering before Initialize leaves them subject
  // to the usual command-line filters.
  benchmark::RegisterBenchmark("DefaultChain", BM_DefaultChain)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Step/NFC_Safety", BM_NFC_Safety)->Unit(benchmark::kMillisecond);
  for (std::size_t row = 0; row < kChainRows; ++row) {
    const std::string name =
        "Step/Row" + std::to_string(row) + "/" + RuleCatalogue::Rules()[row].functionName;
    benchmark::RegisterBenchmark(name.c_str(), BM_Rule, row)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("SR.Replace_NumberSymbols/NoNumberSymbol", BM_NumberSymbols_NoSymbol)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  // Any argument the library does not recognize ends the program with exit code 1 before any
  // benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
