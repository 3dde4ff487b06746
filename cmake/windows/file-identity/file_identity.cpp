// Writes, into the current directory, one file of each kind the library
// writes, from fixed inputs: number formatting through the CR LF printf and
// its scanf counterpart, a text file and an atomic rewrite, a PRM rewrite
// through "$$Trk.tmp", a keyed and a positional INI rewrite, a landform
// write-back, the ADM data-collection and trend files, and the saved XML
// parameter table. Built for Linux and for Windows, it must leave the same
// bytes behind on both; scripts/test-windows compares the two folders.
//
// Expects example.prm, landform.dat, fly_table.xml and keyed/svtcker.ini,
// positional/svtcker.ini (each folder with its own example.prm copy) in the
// current directory. Every result code goes to results.txt, so that a
// platform difference in behaviour shows up in the comparison too.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "trackercomp/trackercomp.h"

namespace {

FILE* gResults = nullptr;

void record(const char* what, long value) { tcplat::printfCrLf(gResults, "%s %ld\n", what, value); }

void writeNumbers() {
  FILE* file = tcplat::openFile("numbers.txt", "w");
  const double doubles[] = {0.0, -0.0, 1.0, -1.5, 2.5, 0.125, 0.1, 1.0 / 3.0, 123456789.0,
                            1e-5, 1e-310, 4.9e-324, 1.7976931348623157e308, 1e300, 6.02214076e23,
                            -273.15, 299792458.0, 0.5e-3, 1e21, 1e-7};
  for (double d : doubles) {
    tcplat::printfCrLf(file, "%f|%.0f|%.3f|%.9f|%.14f|%e|%.9e|%-15.14e|%E|%g|%.17g|%G|%12.4f|%-20.7e|%+.2f\n",
                       d, d, d, d, d, d, d, d, d, d, d, d, d, d, d);
  }
  const float floats[] = {0.1f, 4.995f, 1e-38f, 3.4028235e38f, 1.17549435e-38f, -0.0f, 16777217.0f};
  for (float f : floats) {
    tcplat::printfCrLf(file, "%f|%.9g|%e|%.8e|%g\n", f, f, f, f, f);
  }
  const long long ints[] = {0, 1, -1, 42, -2147483647LL - 1, 2147483647, 4294967295LL,
                            9223372036854775807LL};
  for (long long i : ints) {
    tcplat::printfCrLf(file, "%d|%i|%u|%ld|%lld|%x|%X|%o|%5d|%-5d|%05d|%+d\n",
                       static_cast<int>(i), static_cast<int>(i), static_cast<unsigned>(i),
                       static_cast<long>(static_cast<int>(i)), i, static_cast<unsigned>(i),
                       static_cast<unsigned>(i), static_cast<unsigned>(i), static_cast<int>(i),
                       static_cast<int>(i), static_cast<int>(i), static_cast<int>(i));
  }
  tcplat::printfCrLf(file, "%s|%10s|%-10s|%c|%%|%5.2s|\n", "text", "right", "left", 'c', "abc");
  std::fclose(file);
}

// The readers parse with scanf conversions: the same texts must give the
// same numbers (their bit patterns are printed).
void writeParsed() {
  FILE* file = tcplat::openFile("parsed.txt", "w");
  const char* texts[] = {"0.1", "1e-5", "-2.5E+3", "  42.75x", "1.7976931348623157e308", "4.9e-324",
                         "0x1p-3", "3.14159265358979323846", "  -0", "12abc", "1e400", ".5"};
  for (const char* text : texts) {
    double d = -1.0;
    float f = -1.0f;
    int i = -1;
    const int nd = std::sscanf(text, "%lf", &d);
    const int nf = std::sscanf(text, "%f", &f);
    const int ni = std::sscanf(text, "%d", &i);
    std::uint64_t dBits = 0;
    std::uint32_t fBits = 0;
    std::memcpy(&dBits, &d, sizeof dBits);
    std::memcpy(&fBits, &f, sizeof fBits);
    tcplat::printfCrLf(file, "[%s] %d %016llx | %d %08lx | %d %d\n", text, nd,
                       static_cast<unsigned long long>(dBits), nf, static_cast<unsigned long>(fBits),
                       ni, i);
  }
  std::fclose(file);
}

void writeText() {
  FILE* file = tcplat::openFile("text.txt", "w");
  tcplat::writeCrLf(file, "line one\nline two\r\n\nlast line without end");
  std::fclose(file);
  record("replaceFileAtomically", tcplat::replaceFileAtomically(
                                      "atomic.txt", tcplat::toCrLf("first\nsecond\n")));
  record("replaceFileAtomically again", tcplat::replaceFileAtomically(
                                            "atomic.txt", tcplat::toCrLf("replaced\n")));
}

void rewriteParameterFiles() {
  {
    ZORVIN::CPrmManager prm;
    record("OpenFile", prm.OpenFile(L"example.prm", true));
    record("updateBirdBathCalib", prm.updateBirdBathCalib(1234.5678f, 0));
    record("updateBirdBathOffset", prm.updateBirdBathOffset(-0.0123f));
    const float rzt[6] = {0.001f, -0.25f, 0.5f, 0.002f, -0.003f, 7.125f};
    record("updateRzt", prm.updateRzt(rzt, 6));
  }
  {
    ZORVIN::CPrmManager prm;
    record("keyed OpenFile", prm.OpenFile(L"keyed/example.prm", true));
    prm.SetPsdGainParams(1.25f, 0.333333f, 1e-4f);
    // The INI calls take writable buffers.
    std::wstring folder = L"keyed";
    record("UpdatePsdGainParamsInIniFile", prm.UpdatePsdGainParamsInIniFile(&folder[0]));
    ZORVIN::PIDBLK block = {{0.5f, 1.5f, 2.25f, 1e-3f}};
    record("keyed SetSystemParams",
           prm.SetSystemParams(&block, 1, &folder[0], ZORVIN::TRACKER_TYPE_40));
  }
  {
    ZORVIN::CPrmManager prm;
    record("positional OpenFile", prm.OpenFile(L"positional/example.prm", true));
    ZORVIN::PIDBLK block = {{3.0f, -4.5f, 0.0625f, 100.0f}};
    std::wstring folder = L"positional";
    record("positional SetSystemParams",
           prm.SetSystemParams(&block, 2, &folder[0], ZORVIN::TRACKER_TYPE_10));
  }
}

void writeLandform() {
  JSplineBLandform landform;
  float maxFirstX = 0.0f;
  record("landform Load", landform.Load(L"landform.dat", maxFirstX));
  FILE* file = tcplat::openFile("landform_written.dat", "w");
  record("landform WriteBack", landform.WriteBack(file));
  std::fclose(file);
}

// A clock that advances by a fixed step at every reading: the same calls
// give the same file names and rows on both systems.
std::uint32_t gTick = 100000u;
std::uint32_t steppingTick() { return gTick += 7u; }

// Data collection on one module: signal samples with reference visits in
// between, the distance stepping as the target moves.
void runDataCollection() {
  CADMModule adm;
  adm.setADMDataCollectFlag(true, 0, true);
  ZORVIN::ADM_RAWINFO raw = {};
  long refused = 0;
  for (int i = 0; i < 400; ++i) {
    raw.intensityCounts = 16000.0f + static_cast<float>(i % 7) * 3.0f;
    raw.temperature1 = 1.25f + static_cast<float>(i) * 1e-4f;
    raw.aux3 = 0.5f;
    raw.aux4Counts = 9000.0f;
    raw.aux5Counts = 12000.0f;
    raw.distance = 1000.0f + static_cast<float>(i / 50) * 250.125f + static_cast<float>(i % 3) * 1e-3f;
    raw.timeStamp = static_cast<std::uint32_t>(i * 10);
    raw.thermalRateCounts = 100.0f;
    const bool reference = (i % 20) < 8;
    if (adm.setRawData(&raw, 0, reference, 0) != 0) ++refused;
  }
  record("setRawData refused", refused);
  tcplat::printfCrLf(gResults, "getADMDistance %.9g\n", adm.getADMDistance());
  adm.setADMDataCollectFlag(false, 0, false);
}

// The fly calibration: the target rests at a few places long enough to give
// stable points, the curve is fitted and the table saved.
void runFlyCalibration() {
  CADMModule adm;
  wchar_t table[] = L"fly_table.xml";
  record("AdmFlyInit", adm.AdmFlyInit(table));
  double timeMs = 20000.0;  // past the table's warm-up
  for (double ifm : {1000.0, 5000.0, 9000.0, 13000.0, 17000.0}) {
    for (int i = 0; i < 15; ++i) {
      adm.AdmFlySet(timeMs, 0.0, ifm, 1.0, ifm + 0.4 + ifm * 1e-5, true);
      timeMs += 100.0;
    }
  }
  record("AdmFlyUpdate", adm.AdmFlyUpdate());
  record("AdmFlyExit", adm.AdmFlyExit());
}

}  // namespace

int main() {
  gResults = tcplat::openFile("results.txt", "w");
  if (gResults == nullptr) return 1;
  writeNumbers();
  writeParsed();
  writeText();
  rewriteParameterFiles();
  writeLandform();
  tcplat::setTickSourceForTesting(&steppingTick);
  runDataCollection();
  runFlyCalibration();
  tcplat::setTickSourceForTesting(nullptr);
  std::fclose(gResults);
  return 0;
}
