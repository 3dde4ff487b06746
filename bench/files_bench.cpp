// Parameter files: loading the example PRM file, rewriting it and the keyed
// INI file (each rewrite goes through a synced temporary file and a rename,
// so these run on wall-clock time), and loading landforms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "trackercomp/landform.h"
#include "trackercomp/prm_layout.h"
#include "trackercomp/prm_manager.h"

namespace {

const std::string kExamples = TRACKERCOMP_EXAMPLES_DIR;

// The example PRM file's level tails carry the level parameter pairs.
constexpr bool kExampleLevelParams = true;

// The example PRM file copied into the scratch directory (rewrites change it).
std::string examplePrmCopy() {
  // Each call writes the file afresh, so a benchmark starts from the example's contents even after
  // an earlier one has rewritten this same path.
  const std::string path = tcbench::scratch().file("example.prm");
  tcsupport::writeFile(path, tcsupport::readFile(kExamples + "/example.prm"));
  return path;
}

void BM_PrmLoad(benchmark::State& state) {
  const std::wstring path = tcsupport::widen(examplePrmCopy());
  for (auto _ : state) {
    // A new manager per iteration means that its construction and destruction are timed together
    // with the load.
    ZORVIN::CPrmManager manager;
    if (manager.OpenFile(path.c_str(), kExampleLevelParams) != 0) {
      // SkipWithError only marks the run as failed; the return is what leaves the loop.
      state.SkipWithError("example PRM file not loaded");
      return;
    }
  }
}

// The load the start-up makes when the layout is not given: the layout is
// read from the bytes OpenFileWithFindings reads, one read of the file.
void BM_PrmLoadLayoutRead(benchmark::State& state) {
  const std::wstring path = tcsupport::widen(examplePrmCopy());
  for (auto _ : state) {
    ZORVIN::CPrmManager manager;
    std::vector<ZORVIN::LoadFinding> findings;
    int levelParams = -1;
    if (manager.OpenFileWithFindings(path.c_str(), levelParams, findings) != 0) {
      state.SkipWithError("example PRM file not loaded");
      return;
    }
    benchmark::DoNotOptimize(findings.data());
  }
}

// The same result with the layout detected first, which reads the file twice.
void BM_PrmLoadLayoutDetectedFirst(benchmark::State& state) {
  const std::wstring path = tcsupport::widen(examplePrmCopy());
  for (auto _ : state) {
    ZORVIN::CPrmManager manager;
    int levelParams = -1;
    if (ZORVIN::detectLevelParamsInFile(path.c_str(), levelParams) != 0 ||
        manager.OpenFile(path.c_str(), levelParams == 1) != 0) {
      state.SkipWithError("example PRM file not loaded");
      return;
    }
  }
}

void BM_PrmRewrite(benchmark::State& state) {
  const std::wstring path = tcsupport::widen(examplePrmCopy());
  ZORVIN::CPrmManager manager;
  if (manager.OpenFile(path.c_str(), kExampleLevelParams) != 0) {
    state.SkipWithError("example PRM file not loaded");
    return;
  }
  float offset = 0.0f;
  for (auto _ : state) {
    // The value alternates between 0.125 and 0, so each rewrite carries a change. The exact
    // comparison is sound because offset only ever holds these two literals.
    offset = offset == 0.0f ? 0.125f : 0.0f;
    if (manager.updateBirdBathOffset(offset) != 0) {
      state.SkipWithError("rewrite failed");
      return;
    }
  }
}

void BM_IniRewrite(benchmark::State& state) {
  const std::wstring path = tcsupport::widen(examplePrmCopy());
  // The INI file has to be in place before the loop, in the directory that is passed to the update
  // call below.
  tcsupport::writeFile(tcbench::scratch().file("svtcker.ini"),
                       tcsupport::readFile(kExamples + "/keyed/svtcker.ini"));
  ZORVIN::CPrmManager manager;
  if (manager.OpenFile(path.c_str(), kExampleLevelParams) != 0) {
    state.SkipWithError("example PRM file not loaded");
    return;
  }
  std::wstring directory = tcsupport::widen(tcbench::scratch().path());
  float gain = 1.0f;
  for (auto _ : state) {
    gain = gain == 1.0f ? 1.25f : 1.0f;
    // The values are handed to the manager first; the next call then writes them to the file.
    manager.SetPsdGainParams(gain, 1.05f, 0.98f);
    if (manager.UpdatePsdGainParamsInIniFile(directory.data()) != 0) {
      state.SkipWithError("rewrite failed");
      return;
    }
  }
}

void landformLoad(benchmark::State& state, const std::string& file) {
  const std::wstring path = tcsupport::widen(file);
  // One surface is reused, so iterations after the first load over an already filled object.
  JSplineBLandform surface;
  for (auto _ : state) {
    float maxFirstX = 0.0f;
    // Knots are set only after a successful load, and both steps are part of the measured time.
    if (surface.Load(path.c_str(), maxFirstX) != 1 || surface.SetKnot() != 1) {
      state.SkipWithError("landform not loaded");
      return;
    }
  }
}

// Zero selects the example file; another n gives a generated grid of n by n cells, written before
// timing starts.
void BM_LandformLoad(benchmark::State& state, int n) {
  landformLoad(state, n == 0 ? kExamples + "/landform.dat"
                             : tcbench::landformFile(tcgrids::Shape::kCurvilinear, n));
}

}  // namespace

BENCHMARK(BM_PrmLoad)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PrmLoadLayoutRead)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PrmLoadLayoutDetectedFirst)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PrmRewrite)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_IniRewrite)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LandformLoad, example, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LandformLoad, curvilinear_100, 100)->Unit(benchmark::kMicrosecond);
