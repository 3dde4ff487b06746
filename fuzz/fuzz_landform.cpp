// Fuzz target: the landform file reader of the ADM's two-dimensional surface.
//
// Each input is read twice, by Load (from a path) and by LoadFrom (from an
// open stream); the two must agree. What loaded is then evaluated with Zxy
// at a few points and written back with WriteBack, and the written file must
// load again to the same surface, every number within the nine decimals the
// writer keeps.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "trackercomp/landform.h"

namespace {

bool sameToNineDecimals(double a, double b) {
  if (std::isnan(a)) return std::isnan(b);
  if (std::isinf(a)) return a == b;
  return std::fabs(a - b) <= 1e-9 + 1e-15 * std::fabs(a);
}

bool sameSurface(const JSplineBLandform& a, const JSplineBLandform& b) {
  if (a.nx != b.nx || a.ny != b.ny || a.gridX.size() != b.gridX.size() ||
      a.gridY.size() != b.gridY.size() || a.coefs.size() != b.coefs.size()) {
    return false;
  }
  for (std::size_t k = 0; k < a.gridX.size(); ++k) {
    if (!sameToNineDecimals(a.gridX[k], b.gridX[k]) || !sameToNineDecimals(a.gridY[k], b.gridY[k])) {
      return false;
    }
  }
  for (std::size_t k = 0; k < a.coefs.size(); ++k) {
    if (!sameToNineDecimals(a.coefs[k], b.coefs[k])) return false;
  }
  return true;
}

void checkShape(const JSplineBLandform& surface) {
  if (surface.nx < 0 || surface.ny < 0) tcfuzz::fail("negative counts after a load");
  const std::size_t points =
      (static_cast<std::size_t>(surface.nx) + 1) * (static_cast<std::size_t>(surface.ny) + 1);
  const std::size_t coefs =
      (static_cast<std::size_t>(surface.nx) + 3) * (static_cast<std::size_t>(surface.ny) + 3);
  if (surface.gridX.size() != points || surface.gridY.size() != points ||
      surface.coefs.size() != coefs) {
    tcfuzz::fail("array sizes do not match the counts after a load");
  }
}

// A handful of evaluations: grid points and cell middles of the first cells,
// and the middle of the grid's bounding box. Few on purpose: each one scans
// every cell.
void evaluate(const JSplineBLandform& surface) {
  std::vector<std::pair<double, double>> points;
  const std::size_t rowPoints = static_cast<std::size_t>(surface.nx) + 1;
  for (std::size_t k = 0; k < surface.gridX.size() && k < 3; ++k) {
    points.emplace_back(surface.gridX[k], surface.gridY[k]);
  }
  if (surface.nx >= 1 && surface.ny >= 1) {
    const std::size_t k = 0;
    points.emplace_back(
        (surface.gridX[k] + surface.gridX[k + 1] + surface.gridX[k + rowPoints] +
         surface.gridX[k + rowPoints + 1]) / 4.0,
        (surface.gridY[k] + surface.gridY[k + 1] + surface.gridY[k + rowPoints] +
         surface.gridY[k + rowPoints + 1]) / 4.0);
  }
  if (!surface.gridX.empty()) {
    points.emplace_back((surface.gridX.front() + surface.gridX.back()) / 2.0,
                        (surface.gridY.front() + surface.gridY.back()) / 2.0);
  }
  for (const auto& point : points) {
    double p[3] = {point.first, point.second, 12345.0};
    const int found = surface.Zxy(p);
    if (found != 0 && found != 1) tcfuzz::fail("Zxy returned neither 0 nor 1");
    if (found == 0 && p[2] != 0.0) tcfuzz::fail("Zxy off the grid left z other than 0");
  }
}

void writeBackAndReload(const JSplineBLandform& surface) {
  const std::string path = tcfuzz::ScratchDir::instance().file("written.landform");
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return;
  const int written = surface.WriteBack(out);
  std::fclose(out);
  const bool writable = surface.nx >= 1 && surface.ny >= 1;
  if (written != (writable ? 1 : 0)) tcfuzz::fail("WriteBack result does not match the counts");
  if (!writable) return;
  JSplineBLandform again;
  float maxFirstX = -1.0f;
  const std::wstring widePath = tcfuzz::widen(path);
  if (again.Load(widePath.c_str(), maxFirstX) != 1) tcfuzz::fail("a written landform does not load");
  if (!sameSurface(surface, again)) tcfuzz::fail("a written landform loads as another surface");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = tcfuzz::ScratchDir::instance().file("input.landform");
  if (!tcfuzz::writeBytes(path, data, size)) return 0;

  JSplineBLandform fromPath;
  float maxFirstX = -1.0f;
  const std::wstring widePath = tcfuzz::widen(path);
  const int loaded = fromPath.Load(widePath.c_str(), maxFirstX);
  if (loaded != 0 && loaded != 1) tcfuzz::fail("Load returned neither 0 nor 1");
  if (loaded == 1) {
    checkShape(fromPath);
    if (!(maxFirstX >= 0.0f)) tcfuzz::fail("largest first x below 0");
  } else if (fromPath.nx != 0 || fromPath.ny != 0 || !fromPath.gridX.empty() ||
             !fromPath.coefs.empty()) {
    tcfuzz::fail("a failed Load left a surface behind");
  }

  JSplineBLandform fromStream;
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return 0;
  const int streamed = fromStream.LoadFrom(in);
  std::fclose(in);
  if (streamed != loaded) tcfuzz::fail("LoadFrom(FILE*) and Load disagree");
  if (streamed == 1 && !sameSurface(fromPath, fromStream)) {
    tcfuzz::fail("LoadFrom(FILE*) and Load read different surfaces");
  }

  // Zxy before SetKnot has no knots to work with and must say so.
  double early[3] = {0.0, 0.0, 1.0};
  if (fromStream.Zxy(early) != 0 || early[2] != 0.0) tcfuzz::fail("Zxy without knots found a point");

  if (loaded == 1) {
    if (fromPath.SetKnot() != 1) return 0;
    evaluate(fromPath);
    writeBackAndReload(fromPath);
  }
  return 0;
}
