// A PRM file described by its values, and printed in the layouts the reader
// accepts. The tests compare what the manager hands out and what it writes
// against this independent description of the format.
//
// The default values are multiples of 1/64, which every write conversion of
// the format prints exactly, so a value read back equals the model's value
// bit for bit.
#ifndef TRACKERCOMP_TESTS_PARAMS_PRM_TEST_MODEL_H
#define TRACKERCOMP_TESTS_PARAMS_PRM_TEST_MODEL_H

#include <cstdio>
#include <string>
#include <vector>

namespace prmtest {

constexpr int kLineCounts[54] = {0,  6, 6, 6, 6, 6, 6, 6, 6, 4, 4, 4, 2, 4, 4, 3, 4, 4, 4,
                                 4,  4, 1, 4, 4, 4, 4, 2, 11, 2, 2, 1, 6, 1, 1, 3, 1, 2,
                                 6,  6, 6, 6, 6, 6, 2, 4, 4, 4, 4, 2, 1, 4, 4, 6, 8};

inline const char* conversionOf(int line, int k) {
  if (line == 30) return "%-20.7e";
  if (line >= 38 && line <= 41) return "%-15.14e";
  if (line >= 44 && line <= 46) return "%10.8f";
  if (line == 47) return "%e";
  if (line == 50 && k == 2) return "%-15.14e";
  return "%f";
}

inline std::string format(const char* conversion, double value) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, conversion, value);
  return buffer;
}

struct LevelTable {
  std::vector<float> raw;         // n values
  std::vector<float> calibrated;  // n values
  float limits[3];                // two range limits and the scale
  float parameters[2];
};

struct PrmModel {
  std::string header[4] = {"2.50", "CARRIED_TEXT", "DEV0042", "SPLINE42"};
  float values[54][11] = {};
  std::vector<float> az;  // pairs
  std::vector<float> el;
  LevelTable levelX;
  LevelTable levelY;
  std::string separators[2] = {"[levelx_end]", "[levely_end]"};
  // Lines of the tagged section, without line ends.
  std::vector<std::string> tagged = {"[Line 54] comment   kept  as it stands",
                                     "[rztslope] 0.500000\t-0.250000", "[cte] 0.0000115"};

  PrmModel() {
    for (int n = 1; n <= 53; ++n) {
      for (int k = 0; k < kLineCounts[n]; ++k) values[n][k] = static_cast<float>(n) + k / 64.0f;
    }
    // Birdbath calibration: temperatures and coefficients (0 to 0.02) in range.
    values[52][3] = 0.015625f;
    values[52][4] = 0.0f;
    values[52][5] = 0.015625f;
    for (int i = 0; i < 5; ++i) {
      az.push_back(i * 10.0f);
      az.push_back(i / 64.0f - 0.03125f);
    }
    for (int i = 0; i < 3; ++i) {
      el.push_back(-30.0f + i * 20.0f);
      el.push_back(i / 32.0f);
    }
    levelX = {{-3000.0f, -1000.0f, 1000.0f, 3000.0f}, {-30.0f, -10.5f, 10.5f, 30.0f},
              {20000.0f, -20000.0f, 100.0f}, {0.5f, -0.25f}};
    levelY = {{-2000.0f, 2000.0f}, {20.0f, -20.0f}, {15000.0f, -15000.0f, 50.0f},
              {0.125f, 0.75f}};
  }
};

// How the text of a generated file is laid out.
struct Layout {
  bool levelParamsInFile = true;
  bool joined = false;      // every token on one line, separated by single blanks
  bool crlf = true;         // CR LF line ends (else LF)
  std::string countText[4];  // text of a table count instead of "%i" (empty: "%i")
};

// The writer's layout with level tails of five values (with the level
// parameter pairs) or three.
inline Layout tails(bool five) {
  Layout layout;
  layout.levelParamsInFile = five;
  return layout;
}

// Values that the writer's layout prints, with its separators.
class Printer {
 public:
  explicit Printer(const Layout& layout) : layout_(layout) {}
  void value(const std::string& text, bool last) {
    out_ += text;
    out_ += layout_.joined ? " " : (last ? lineEnd() : "\t");
  }
  void line(const std::string& text) {
    out_ += text;
    out_ += layout_.joined ? " " : lineEnd();
  }
  std::string lineEnd() const { return layout_.crlf ? "\r\n" : "\n"; }
  std::string take() { return out_; }

 private:
  const Layout& layout_;
  std::string out_;
};

inline void printLines(Printer& p, const PrmModel& m, int first, int last) {
  for (int n = first; n <= last; ++n) {
    for (int k = 0; k < kLineCounts[n]; ++k) {
      p.value(format(conversionOf(n, k), m.values[n][k]), k + 1 == kLineCounts[n]);
    }
  }
}

inline void printEncoder(Printer& p, const std::vector<float>& pairs, const std::string& countText) {
  const int count = static_cast<int>(pairs.size() / 2);
  p.line(countText.empty() ? std::to_string(count) : countText);
  for (int i = 0; i < count; ++i) {
    p.value(format("%f", pairs[2 * i]), false);
    p.value(format("%f", pairs[2 * i + 1]), true);
  }
}

inline void printLevel(Printer& p, const LevelTable& t, const std::string& countText,
                       bool withParameters, const std::string& separator) {
  const std::size_t n = t.raw.size();
  p.line(countText.empty() ? std::to_string(n) : countText);
  for (std::size_t i = 0; i < n; ++i) {
    p.value(format("%f", t.raw[i]), false);
    p.value(format("%f", t.calibrated[i]), true);
  }
  const int tail = withParameters ? 5 : 3;
  for (int k = 0; k < tail; ++k) {
    const float v = k < 3 ? t.limits[k] : t.parameters[k - 3];
    p.value(format("%f", v), k + 1 == tail);
  }
  p.line(separator);
}

inline std::string render(const PrmModel& m, const Layout& layout = Layout()) {
  Printer p(layout);
  for (const std::string& token : m.header) p.line(token);
  printLines(p, m, 1, 41);
  printEncoder(p, m.az, layout.countText[0]);
  printEncoder(p, m.el, layout.countText[1]);
  printLevel(p, m.levelX, layout.countText[2], layout.levelParamsInFile, m.separators[0]);
  printLevel(p, m.levelY, layout.countText[3], layout.levelParamsInFile, m.separators[1]);
  printLines(p, m, 42, 53);
  for (const std::string& line : m.tagged) p.line(line);
  return p.take();
}

// The degree and radian conversions of the format: float widened, multiplied
// in double, rounded back.
inline float radians(float degrees) {
  return static_cast<float>(static_cast<double>(degrees) * 0.01745329251994);
}
inline float degrees(float radians) {
  return static_cast<float>(static_cast<double>(radians) * 57.29577951308);
}

}  // namespace prmtest

#endif
