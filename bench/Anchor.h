// Pairs of benchmarks: an anchor (what a user would pick instead) and the library's figure for
// the same work. The anchor runs first; the library's run then carries the counter "ratio",
// the anchor's time per iteration divided by its own, so a ratio of 2 means the library does
// the work in half the anchor's time. Both sides time their loop the same way, with the steady
// clock around the benchmark loop, so the ratio does not depend on the framework's own timing.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

namespace bench {

// Runs body once per benchmark iteration and returns the wall time of one, in nanoseconds.
template <class Body>
double TimeLoop(benchmark::State& state, Body&& body) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  const auto stop = std::chrono::steady_clock::now();
  const double iterations = state.iterations() ? static_cast<double>(state.iterations()) : 1.0;
  return std::chrono::duration<double, std::nano>(stop - start).count() / iterations;
}

inline std::map<std::string, double>& AnchorTimes() {
  static std::map<std::string, double> times;
  return times;
}

// The anchor's side of pair: its time per iteration, kept for the library's run.
inline void RecordAnchor(benchmark::State& state, const std::string& pair, double ns) {
  (void)state;
  AnchorTimes()[pair] = ns;
}

// The library's side of pair: sets "ratio" when the anchor of the pair has run (a filter may
// have left it out).
inline void ReportVersus(benchmark::State& state, const std::string& pair, double ns) {
  const auto found = AnchorTimes().find(pair);
  if (found != AnchorTimes().end() && ns > 0) state.counters["ratio"] = found->second / ns;
}

}  // namespace bench
