// Fuzz target: the entry points of the C interface that take files, which
// share the C++ readers but add their own path conversion, status mapping
// and copying out.
//
// The first byte of an input picks the reader, the rest is the file:
//   0  tc_landform_load, then shape, grid, coefficients and an evaluation
//   1  tc_prm_open with the layout detected, then every item in the size
//      protocol, a few lines and the header texts
//   2  tc_tracker_load with the input as the PRM file (the full start-up)
//   3  tc_prm_open_bspline after the minimal PRM file
//   4  tc_tracker_fly_init with the input as the XML table, then the points
//      and the curve
//   5  the input itself as a path (UTF-8 or not; it names no file here)
// Every call must return a status tc_status_string knows, and a refused
// call must leave its outputs alone.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "trackercomp/trackercomp_c.h"

namespace {

void known(int32_t status) {
  if (std::strcmp(tc_status_string(status), "unknown status") == 0) {
    tcfuzz::fail("a status without a text", status);
  }
}

void landform(const std::string& path) {
  tc_landform* surface = nullptr;
  const int32_t status = tc_landform_load(path.c_str(), &surface);
  known(status);
  if (status != TC_OK) {
    if (surface != nullptr) tcfuzz::fail("a refused landform made a surface");
    return;
  }
  int32_t nx = -1, ny = -1;
  if (tc_landform_shape(surface, &nx, &ny) != TC_OK || nx < 0 || ny < 0) {
    tcfuzz::fail("a loaded surface has no shape");
  }
  const size_t points = static_cast<size_t>(nx + 1) * static_cast<size_t>(ny + 1);
  std::vector<double> x(points), y(points), z(points, 1.0);
  if (tc_landform_grid(surface, x.data(), y.data(), points) != TC_OK) {
    tcfuzz::fail("the grid does not come out in its own size");
  }
  std::vector<double> coefficients(static_cast<size_t>(nx + 3) * static_cast<size_t>(ny + 3));
  if (tc_landform_coefficients(surface, coefficients.data(), coefficients.size()) != TC_OK) {
    tcfuzz::fail("the coefficients do not come out in their own size");
  }
  // A few grid points: each evaluation scans cells.
  const size_t n = points < 4 ? points : 4;
  size_t evaluated = n + 1;
  bool finiteGrid = true;
  for (size_t i = 0; i < n; ++i) finiteGrid = finiteGrid && std::isfinite(x[i] + y[i]);
  const int32_t evaluation = tc_landform_eval(surface, x.data(), y.data(), z.data(), n, &evaluated);
  if (!finiteGrid) {
    // A file may hold "nan" or "inf" as grid points: such points are refused.
    if (evaluation != TC_E_NOT_FINITE) tcfuzz::fail("a point that is not finite was evaluated");
    tc_landform_free(surface);
    return;
  }
  if (evaluation != TC_OK || evaluated > n) {
    tcfuzz::fail("evaluation failed or counted too many points");
  }
  size_t numbers = 0;
  for (size_t i = 0; i < n; ++i) numbers += std::isnan(z[i]) ? 0 : 1;
  if (numbers < evaluated) tcfuzz::fail("fewer values than points evaluated");
  tc_landform_free(surface);
}

void prm(const std::string& path) {
  tc_prm* manager = nullptr;
  const int32_t status = tc_prm_open(path.c_str(), TC_LEVEL_PARAMS_AUTO, &manager);
  known(status);
  if (status != TC_OK) {
    if (manager != nullptr) tcfuzz::fail("a refused PRM file made a manager");
    return;
  }
  std::vector<float> values;
  for (int32_t item = TC_PRM_KINEMATIC; item <= TC_PRM_ADM_JOG_OFFSET; ++item) {
    size_t count = 0;
    const int32_t sized = tc_prm_get(manager, item, nullptr, 0, &count);
    known(sized);
    if (sized != TC_OK) continue;
    values.assign(count + 1, -7.0f);
    size_t got = 0;
    if (count > 0 && tc_prm_get(manager, item, values.data(), count - 1, &got) !=
                         TC_E_BUFFER_TOO_SMALL) {
      tcfuzz::fail("a short buffer was accepted", item);
    }
    if (tc_prm_get(manager, item, values.data(), count, &got) != TC_OK || got != count) {
      tcfuzz::fail("an item changed its size between two calls", item);
    }
    if (values[count] != -7.0f) tcfuzz::fail("an item wrote past its count", item);
  }
  float line[11];
  size_t count = 0;
  for (int32_t n : {1, 27, 53}) known(tc_prm_line_values(manager, n, line, 11, &count));
  char text[32];
  known(tc_prm_device(manager, text, sizeof text));
  known(tc_prm_bspline_id(manager, text, sizeof text));
  double cte = 0.0;
  known(tc_prm_cte(manager, &cte));
  tc_prm_free(manager);
}

void trackerLoad(const std::string& path) {
  tc_tracker* tracker = nullptr;
  if (tc_tracker_create(nullptr, &tracker, nullptr) != TC_OK) return;
  tc_load_step steps[64];
  size_t stepCount = 0;
  known(tc_tracker_load(tracker, path.c_str(), nullptr, nullptr, nullptr, TC_LEVEL_PARAMS_AUTO,
                        steps, 64, &stepCount));
  for (size_t i = 0; i < stepCount && i < 64; ++i) {
    if (std::memchr(steps[i].name, '\0', sizeof steps[i].name) == nullptr) {
      tcfuzz::fail("a step name without its terminator");
    }
  }
  tc_tracker_free(tracker);
}

void bspline(const std::string& path) {
  const std::string prmPath = tcfuzz::ScratchDir::instance().file("minimal.prm");
  const std::string text = tcfuzz::minimalPrmText();
  if (!tcfuzz::writeBytes(prmPath, text.data(), text.size())) return;
  tc_prm* manager = nullptr;
  if (tc_prm_open(prmPath.c_str(), 0, &manager) != TC_OK) tcfuzz::fail("the minimal PRM file");
  known(tc_prm_open_bspline(manager, path.c_str()));
  size_t count = 0;
  known(tc_prm_get(manager, TC_PRM_PIECEWISE_BREAKPOINTS, nullptr, 0, &count));
  tc_prm_free(manager);
}

void flyTable(const std::string& path) {
  tc_tracker* tracker = nullptr;
  if (tc_tracker_create(nullptr, &tracker, nullptr) != TC_OK) return;
  known(tc_tracker_fly_init(tracker, path.c_str()));
  size_t count = 0;
  const int32_t sized = tc_tracker_fly_points(tracker, nullptr, 0, &count);
  known(sized);
  if (sized == TC_OK && count > 0) {
    std::vector<tc_fly_point> points(count);
    if (tc_tracker_fly_points(tracker, points.data(), count, &count) != TC_OK) {
      tcfuzz::fail("the fly points changed their count");
    }
  }
  int32_t intervals = 0;
  if (tc_tracker_fly_curve(tracker, nullptr, 0, nullptr, 0, &intervals) == TC_OK) {
    std::vector<double> knots(static_cast<size_t>(intervals) + 1);
    std::vector<double> coefs(static_cast<size_t>(intervals) + 3);
    if (tc_tracker_fly_curve(tracker, knots.data(), knots.size(), coefs.data(), coefs.size(),
                             &intervals) != TC_OK) {
      tcfuzz::fail("the fly curve does not come out in its own size");
    }
  }
  // Nothing is written back: the table on disk stays the input.
  known(tc_tracker_fly_disable(tracker, 3));
  tc_tracker_free(tracker);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int selector = data[0] % 6;
  if (selector == 5) {
    // The bytes as a path: refused as not UTF-8, or a file that is not there.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = "/nonexistent-trackercomp-fuzz/" + text;
    tc_landform* surface = nullptr;
    const int32_t status = tc_landform_load(text.c_str(), &surface);
    if (status != TC_E_INVALID_UTF8 && status != TC_E_FILE_OPEN) {
      tcfuzz::fail("a path that names no file", status);
    }
    if (surface != nullptr) tcfuzz::fail("a refused path made a surface");
    return 0;
  }
  const std::string path = tcfuzz::ScratchDir::instance().file("input.c_interface");
  if (!tcfuzz::writeBytes(path, data + 1, size - 1)) return 0;
  switch (selector) {
    case 0: landform(path); break;
    case 1: prm(path); break;
    case 2: trackerLoad(path); break;
    case 3: bspline(path); break;
    case 4: flyTable(path); break;
  }
  return 0;
}
