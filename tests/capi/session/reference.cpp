// Recomputes every line that the C session program wrote, with the C++ API
// and the same example files, and compares the bits.
//
//   reference EXAMPLES_DIR RESULTS_FILE
//
// Exits 0 when every result equals the C++ API's to the bit.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "trackercomp/startup.h"
#include "trackercomp/trackercomp.h"

namespace {

// The text is read as a 32-bit pattern and copied unchanged into the float, so no decimal rounding
// comes between the two programs: "3f800000" gives exactly 1.0f.
float floatOf(const std::string& hex) {
  const std::uint32_t bits = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double doubleOf(const std::string& hex) {
  const std::uint64_t bits = std::stoull(hex, nullptr, 16);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Compares representation, not value: 0.0f and -0.0f count as different, and a NaN matches only a
// NaN with the same bits.
bool same(float a, const std::string& hex) {
  std::uint32_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  return bits == static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
}

// The type of the first argument picks the overload, so a double result is held against a field of
// 16 hex digits and a float against one of 8.
bool same(double a, const std::string& hex) {
  std::uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  return bits == std::stoull(hex, nullptr, 16);
}

// The example tracker as a C++ driver has it.
class Tracker : public ZORVIN::CTracker {
 public:
  CADMModule& adm() { return admModule; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reference EXAMPLES_DIR RESULTS_FILE\n");
    return 2;
  }
  const std::string examples = argv[1];
  Tracker tracker;
  ZORVIN::TrackerFiles files;
  files.prm = examples + "/example.prm";
  files.bspline = examples + "/example_bspline.dat";
  files.landform = examples + "/landform.dat";
  if (!ZORVIN::loadTrackerFiles(tracker, files).ok) {
    std::fprintf(stderr, "reference: the example files did not load\n");
    return 1;
  }
  JSplineBLandform surface;
  float lowLimit = 0.0f;
  const std::wstring landformPath(files.landform.begin(), files.landform.end());
  if (surface.Load(landformPath.c_str(), lowLimit) != 1) return 1;
  surface.SetKnot();

  // A file that cannot be opened yields no lines; the four counters then stay 0 and the check
  // after the loop returns 1.
  std::ifstream in(argv[2]);
  std::string line;
  int lines = 0;
  int mismatches = 0;
  int adm = 0, landform = 0, air = 0, angles = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind, colon;
    fields >> kind;
    bool ok = true;
    if (kind == "adm") {
      ++adm;
      unsigned time = 0;
      int ref = 0, source = 0, useAcc = 0;
      std::string h[7], r[5];
      fields >> time >> ref >> source >> useAcc;
      // Seven inputs, a colon and five results, in the order session.c prints them. r[0] is a
      // decimal number, the other results are hex patterns.
      for (std::string& v : h) fields >> v;
      fields >> colon;
      for (std::string& v : r) fields >> v;
      ZORVIN::ADM_RAWINFO raw = {};
      raw.timeStamp = time;
      raw.intensityCounts = floatOf(h[0]);
      raw.temperature1 = floatOf(h[1]);
      raw.thermalRateCounts = floatOf(h[2]);
      raw.aux3 = floatOf(h[3]);
      raw.aux4Counts = floatOf(h[4]);
      raw.aux5Counts = floatOf(h[5]);
      raw.distance = floatOf(h[6]);
      // One tracker takes the samples in file order, as in the C program, and the getters below
      // read what this call left behind.
      tracker.adm().setRawData(&raw, useAcc, ref != 0, static_cast<unsigned char>(source));
      ZORVIN::REALTIMEINFOINTERNAL internal = {};
      tracker.adm().getADMInfoInternal(internal);
      ok = std::stoi(r[0]) == tracker.adm().getThermalStatus() && same(internal.intensity, r[1]) &&
           same(internal.afterThermal, r[2]) && same(tracker.adm().dataRow.after2D, r[3]) &&
           same(tracker.adm().getADMDistance(), r[4]);
    } else if (kind == "landform") {
      ++landform;
      std::string x, y, z;
      fields >> x >> y >> colon >> z;
      double p[3] = {doubleOf(x), doubleOf(y), 0.0};
      // Zxy reads p[0] and p[1] and leaves its result in p[2]. Any return but 1 counts as no
      // value, which the results file must show as NaN.
      const double expected = surface.Zxy(p) == 1 ? p[2] : std::nan("");
      const double got = doubleOf(z);
      // NaN has many bit patterns, so any NaN is accepted here instead of an exact match.
      ok = std::isnan(expected) ? std::isnan(got) : same(expected, z);
    } else if (kind == "air") {
      ++air;
      std::string p, t, h, f;
      fields >> p >> t >> h >> colon >> f;
      ok = same(tracker.EnvCompFactor(floatOf(p), floatOf(t), floatOf(h)), f);
    } else if (kind == "angles") {
      ++angles;
      std::string az, el, d, caz, cel, cd, raz, rel;
      fields >> az >> el >> d >> colon >> caz >> cel >> cd >> raz >> rel;
      double a = doubleOf(az), e = doubleOf(el);
      float distance = floatOf(d);
      // The call takes el before az, the reverse of the line's order, and overwrites its
      // arguments, so a, e and distance hold the results afterwards.
      tracker.GetCorrectedAngles(e, a, distance, false);
      ok = same(a, caz) && same(e, cel) && same(distance, cd);
      double backEl = doubleOf(cel), backAz = doubleOf(caz);
      // Starts from the corrected angles in the file but with the input distance d, not cd, just
      // as session.c calls tc_tracker_raw_angles_n.
      tracker.GetRawAngles(backEl, backAz, floatOf(d));
      ok = ok && same(backAz, raz) && same(backEl, rel);
    } else {
      // The version, steps and evaluated lines land here and do not count as results.
      continue;
    }
    ++lines;
    if (!ok) {
      if (++mismatches <= 10) std::fprintf(stderr, "reference: differs: %s\n", line.c_str());
    }
  }
  // A results file without any line of one kind must not pass merely because nothing in it
  // differed.
  if (adm == 0 || landform == 0 || air == 0 || angles == 0) {
    std::fprintf(stderr, "reference: the results file lacks a kind of result\n");
    return 1;
  }
  if (mismatches > 0) {
    std::fprintf(stderr, "reference: %d of %d results differ from the C++ API\n", mismatches, lines);
    return 1;
  }
  std::printf("reference: all %d results of the C program equal the C++ API's to the bit\n", lines);
  return 0;
}
