#include "trackercomp/landform.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "adm/internal/landform_cell_search.h"
#include "adm/internal/landform_cell_test.h"
#include "adm/internal/landform_fast_paths.h"
#include "numeric/bspline_basis.h"
#include "platform/platform.h"

namespace {

// Counts above this many intervals in one direction are taken as a damaged
// header: they would overflow the index arithmetic long before such a file
// could be read.
constexpr long long kMaxIntervals = 1 << 20;

// Whitespace-separated tokens from a byte stream, leaving the stream just
// after the last token read (its delimiter is pushed back).
class TokenReader {
 public:
  explicit TokenReader(std::FILE* file) : file_(file) {}

  // False at the end of the stream or for an over-long token.
  bool next(const char*& begin, const char*& end) {
    int c = std::fgetc(file_);
    while (c != EOF && isSpace(c)) {
      if (c == '\n') ++line_;
      c = std::fgetc(file_);
    }
    std::size_t length = 0;
    while (c != EOF && !isSpace(c)) {
      if (length == sizeof(buffer_)) {
        length_ = length;
        return false;
      }
      buffer_[length++] = static_cast<char>(c);
      c = std::fgetc(file_);
    }
    if (c != EOF) std::ungetc(c, file_);
    begin = buffer_;
    end = buffer_ + length;
    length_ = length;
    if (length > 0) wordLine_ = line_;
    return length > 0;
  }

  // A whole token as a number (an optional leading '+' allowed); false when
  // the token is missing or is not entirely a number of that type.
  template <typename Number>
  bool read(Number& value) {
    const char* begin;
    const char* end;
    if (!next(begin, end)) {
      failedWord_ = length_ > 0;  // an over-long word
      return false;
    }
    const char* number = *begin == '+' ? begin + 1 : begin;
    const std::from_chars_result result = std::from_chars(number, end, value);
    failedWord_ = !(result.ec == std::errc() && result.ptr == end);
    return !failedWord_;
  }

  // After a failed read: the line it stopped on (1-based, the line of the
  // word, or the last line of a file that ended) and whether a word stood
  // there (false: the file ended).
  int line() const { return failedWord_ ? line_ : wordLine_; }
  bool failedOnWord() const { return failedWord_; }
  std::string_view lastWord() const { return std::string_view(buffer_, length_ < 40 ? length_ : 40); }

 private:
  static bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }

  std::FILE* file_;
  // Room for any number "%.9lf" can print (DBL_MAX has 309 integer digits).
  char buffer_[400] = {};
  std::size_t length_ = 0;
  int line_ = 1;
  int wordLine_ = 0;
  bool failedWord_ = false;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Index of the knot interval for index coordinate w: its integer part, kept
// within the n intervals (u may leave [0, n] by rounding in the inverse map).
int intervalOf(double w, int n) {
  if (!(w >= 0.0)) return 0;
  if (w >= n - 1) return n - 1;
  return static_cast<int>(w);
}

// The basis values where uniformBasisPair does not apply: a coordinate at
// or beyond the ends of its window's middle span, or knots changed since
// SetKnot. Kept out of line, away from the common path.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void basisOnWindows(const double* windowU, int i0, double u, const double* windowV, int j0, double v,
                    tclandform::Pair basis[4]) {
  double basisU[4];
  double basisV[4];
  if (!tclandform::uniformBasis(windowU, i0, u, basisU)) {
    for (int a = 0; a < 4; ++a) basisU[a] = SplineBBasis(windowU + a, u);
  }
  if (!tclandform::uniformBasis(windowV, j0, v, basisV)) {
    for (int b = 0; b < 4; ++b) basisV[b] = SplineBBasis(windowV + b, v);
  }
  for (int k = 0; k < 4; ++k) basis[k] = tclandform::pairOf(basisU[k], basisV[k]);
}

}  // namespace

JSplineBLandform::JSplineBLandform() = default;

JSplineBLandform::~JSplineBLandform() { Reset(); }

int JSplineBLandform::Reset() {
  nx = 0;
  ny = 0;
  gridX = std::vector<double>();
  gridY = std::vector<double>();
  coefs = std::vector<double>();
  knotsX = std::vector<double>();
  knotsY = std::vector<double>();
  cellIndex.Clear();
  return 1;
}

namespace {

// Why a read of a surface stopped, for a caller that asks.
struct SurfaceFault {
  int line = 0;
  std::string message;
};

// The value the reader could not take: a word that is no number, or the
// end of a file cut short.
bool unreadable(const TokenReader& reader, const std::string& item, SurfaceFault* fault) {
  if (fault == nullptr) return false;
  fault->line = reader.line();
  if (reader.failedOnWord()) {
    std::string word = "'";
    for (char c : reader.lastWord()) word += (c >= 0x20 && c < 0x7f) ? c : '?';
    fault->message = item + ": " + word + "' is not a number";
  } else {
    fault->message = "the file ends before " + item + " (it is cut short)";
  }
  return false;
}

// Reads counts, grid and coefficients into the surface's members, growing
// the arrays as values arrive so that a header that promises more than the
// stream holds costs no memory. maxFirstX (when given) receives the largest
// first x of a grid row. False on any missing or unreadable value, with
// `fault` (when given) saying which and where.
bool readSurface(TokenReader& reader, int& nx, int& ny, std::vector<double>& gridX,
                 std::vector<double>& gridY, std::vector<double>& coefs, double* maxFirstX,
                 SurfaceFault* fault = nullptr) {
  long long countX = 0;
  long long countY = 0;
  if (!reader.read(countX)) return unreadable(reader, "the grid count nx", fault);
  if (!reader.read(countY)) return unreadable(reader, "the grid count ny", fault);
  if (countX < 0 || countY < 0 || countX > kMaxIntervals || countY > kMaxIntervals) {
    if (fault != nullptr) {
      fault->line = reader.line();
      fault->message = "grid counts " + std::to_string(countX) + " " + std::to_string(countY) +
                       " are outside 0 to " + std::to_string(kMaxIntervals);
    }
    return false;
  }
  nx = static_cast<int>(countX);
  ny = static_cast<int>(countY);
  const std::size_t rowPoints = static_cast<std::size_t>(nx) + 1;
  const std::size_t coefRow = static_cast<std::size_t>(nx) + 3;
  double largestFirstX = 0.0;
  for (int j = 0; j <= ny; ++j) {
    for (std::size_t i = 0; i < rowPoints; ++i) {
      double x = 0.0;
      double y = 0.0;
      if (!reader.read(x) || !reader.read(y)) {
        return unreadable(reader,
                          "grid point (" + std::to_string(i) + ", " + std::to_string(j) + ")",
                          fault);
      }
      gridX.push_back(x);
      gridY.push_back(y);
    }
    const double firstX = gridX[static_cast<std::size_t>(j) * rowPoints];
    if (firstX > largestFirstX) largestFirstX = firstX;
  }
  for (int r = 0; r < ny + 3; ++r) {
    for (std::size_t c = 0; c < coefRow; ++c) {
      double value = 0.0;
      if (!reader.read(value)) {
        return unreadable(reader,
                          "coefficient (" + std::to_string(c) + ", " + std::to_string(r) + ")",
                          fault);
      }
      coefs.push_back(value);
    }
  }
  if (maxFirstX != nullptr) *maxFirstX = largestFirstX;
  return true;
}

// A UTF-8 byte-order mark (as Notepad writes) would be the start of the
// first number; the stream stays where it was when there is none.
void skipByteOrderMark(std::FILE* file) {
  char head[tcplat::kUtf8ByteOrderMark.size()] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, file);
  if (tcplat::startsWithUtf8ByteOrderMark(std::string_view(head, got))) return;
  std::fseek(file, 0, SEEK_SET);
}

}  // namespace

int JSplineBLandform::Load(const wchar_t* path, float& maxFirstX) {
  return load(path, maxFirstX, nullptr);
}

int JSplineBLandform::LoadWithFindings(const wchar_t* path, float& maxFirstX,
                                       std::vector<ZORVIN::LoadFinding>& findings) {
  return load(path, maxFirstX, &findings);
}

int JSplineBLandform::load(const wchar_t* path, float& maxFirstX,
                           std::vector<ZORVIN::LoadFinding>* findings) {
  // Findings cost nothing to a caller that asks for none, and a finding
  // that finds no storage is dropped: the load's result still tells.
  const auto refuse = [&](int line, const char* message, const std::string* detail = nullptr) {
    if (findings == nullptr) return 0;
    try {
      std::string name;
      tcplat::narrowPath(path, name);
      findings->push_back({name, line, ZORVIN::kFindingError,
                           detail != nullptr ? *detail + message : std::string(message)});
    } catch (const std::bad_alloc&) {
    }
    return 0;
  };
  // The path's narrow form is built in memory, so even opening can fail for
  // want of storage; that is a file that did not open.
  // A file that does not open has no content to find anything in.
  std::unique_ptr<std::FILE, FileCloser> file;
  try {
    file.reset(tcplat::openFileWide(path, "rb"));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (!file) return 0;
  skipByteOrderMark(file.get());
  Reset();
  TokenReader reader(file.get());
  double largestFirstX = 0.0;
  bool ok = false;
  SurfaceFault fault;
  bool storage = true;
  try {
    ok = readSurface(reader, nx, ny, gridX, gridY, coefs, &largestFirstX,
                     findings != nullptr ? &fault : nullptr);
  } catch (const std::bad_alloc&) {
    ok = false;
    storage = false;
  }
  if (!ok) {
    Reset();
    if (!storage) return refuse(0, "no storage for the surface; it is not loaded");
    return refuse(fault.line, "; the surface is not loaded", &fault.message);
  }
  maxFirstX = static_cast<float>(largestFirstX);
  return 1;
}

int JSplineBLandform::LoadFrom(std::FILE* file) {
  if (file == nullptr) return 0;
  const int first = std::fgetc(file);
  if (first == EOF) return 0;
  // A UTF-8 byte-order mark is skipped as Load skips it. A stream cannot
  // always go back more than one byte, but bytes that only begin like the
  // mark are no number either: such a stream fails as it always did.
  bool markLike = false;
  if (first == static_cast<unsigned char>(tcplat::kUtf8ByteOrderMark[0])) {
    markLike = std::fgetc(file) != static_cast<unsigned char>(tcplat::kUtf8ByteOrderMark[1]) ||
               std::fgetc(file) != static_cast<unsigned char>(tcplat::kUtf8ByteOrderMark[2]);
  } else {
    std::ungetc(first, file);
  }
  Reset();
  if (markLike) return 0;
  TokenReader reader(file);
  bool ok = false;
  try {
    ok = readSurface(reader, nx, ny, gridX, gridY, coefs, nullptr);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) {
    Reset();
    return 0;
  }
  return 1;
}

int JSplineBLandform::LoadFrom(const std::vector<double>& xs, const std::vector<double>& ys,
                               const std::vector<std::vector<double>>& coefsIn) {
  Reset();
  if (xs.empty() || ys.empty() || xs.size() - 1 > static_cast<std::size_t>(kMaxIntervals) ||
      ys.size() - 1 > static_cast<std::size_t>(kMaxIntervals)) {
    return 0;
  }
  const std::size_t columns = xs.size();
  const std::size_t rows = ys.size();
  if (coefsIn.size() != rows + 2) return 0;
  for (const std::vector<double>& row : coefsIn) {
    if (row.size() != columns + 2) return 0;
  }
  try {
    gridX.resize(columns * rows);
    gridY.resize(columns * rows);
    for (std::size_t j = 0; j < rows; ++j) {
      for (std::size_t i = 0; i < columns; ++i) {
        gridX[j * columns + i] = xs[i];
        gridY[j * columns + i] = ys[j];
      }
    }
    coefs.reserve((columns + 2) * (rows + 2));
    for (const std::vector<double>& row : coefsIn) coefs.insert(coefs.end(), row.begin(), row.end());
  } catch (const std::bad_alloc&) {
    Reset();
    return 0;
  }
  nx = static_cast<int>(columns - 1);
  ny = static_cast<int>(rows - 1);
  return 1;
}

int JSplineBLandform::SetKnot() {
  try {
    knotsX.resize(static_cast<std::size_t>(nx) + 7);
    knotsY.resize(static_cast<std::size_t>(ny) + 7);
  } catch (const std::bad_alloc&) {
    knotsX = std::vector<double>();
    knotsY = std::vector<double>();
    return 0;
  }
  for (std::size_t k = 0; k < knotsX.size(); ++k) knotsX[k] = static_cast<double>(k) - 3.0;
  for (std::size_t k = 0; k < knotsY.size(); ++k) knotsY[k] = static_cast<double>(k) - 3.0;
  // A grid the index does not take is searched linearly.
  cellIndex.Build(*this);
  return 1;
}

int JSplineBLandform::WriteBack(std::FILE* file) const {
  if (nx < 1 || ny < 1 || file == nullptr) return 0;
  const std::size_t rowPoints = static_cast<std::size_t>(nx) + 1;
  const std::size_t coefRow = static_cast<std::size_t>(nx) + 3;
  if (gridX.size() != rowPoints * (static_cast<std::size_t>(ny) + 1) || gridY.size() != gridX.size() ||
      coefs.size() != coefRow * (static_cast<std::size_t>(ny) + 3)) {
    return 0;
  }
  try {
    std::string text = tcplat::formatString("%d     %d  \n", nx, ny);
    for (std::size_t j = 0; j <= static_cast<std::size_t>(ny); ++j) {
      for (std::size_t i = 0; i < rowPoints; ++i) {
        const std::size_t k = j * rowPoints + i;
        text += tcplat::formatString("%.9lf  %.9lf \n", gridX[k], gridY[k]);
      }
      text += "\n";
    }
    for (std::size_t r = 0; r < static_cast<std::size_t>(ny) + 3; ++r) {
      for (std::size_t c = 0; c < coefRow; ++c) text += tcplat::formatString("%.9lf    ", coefs[r * coefRow + c]);
      text += "\n";
    }
    text += "\n";
    return tcplat::writeCrLf(file, text) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int JSplineBLandform::TestCell(int i, int j, double x, double y, double& u, double& v) const {
  if (!tclandform::cellBoxHolds(gridX.data(), gridY.data(), static_cast<std::size_t>(nx) + 1,
                                static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), x, y)) {
    return 0;
  }
  return TestCellInBox(i, j, x, y, u, v);
}

int JSplineBLandform::TestCellInBox(int i, int j, double x, double y, double& u, double& v) const {
  return tclandform::testCellInBox(gridX.data(), gridY.data(), static_cast<std::size_t>(nx) + 1, i, j, x, y, u, v);
}

int JSplineBLandform::LocateCellLinear(double x, double y, double& u, double& v) const {
  if (ny < 1) return 0;
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      const int found = TestCell(i, j, x, y, u, v);
      if (found != 0) return found > 0 ? 1 : 0;
    }
  }
  return 0;
}

double JSplineBLandform::EvaluateAt(double u, double v) const {
  const int i0 = intervalOf(u, nx);
  const int j0 = intervalOf(v, ny);
  const double* windowU = &knotsX[static_cast<std::size_t>(i0)];
  const double* windowV = &knotsY[static_cast<std::size_t>(j0)];
  tclandform::Pair basis[4];
  if (!tclandform::uniformBasisPair(windowU, i0, u, windowV, j0, v, basis)) {
    basisOnWindows(windowU, i0, u, windowV, j0, v, basis);
  }
  const std::size_t coefRow = static_cast<std::size_t>(nx) + 3;
  return tclandform::tensorSum(
      basis, coefs.data() + static_cast<std::size_t>(j0) * coefRow + static_cast<std::size_t>(i0), coefRow);
}

namespace {

// The surface at (u, v) in cell (i, j), as EvaluateAt gives it. EvaluateAt
// takes the knot intervals from (u, v), which is (i, j) but where the point
// lies on the cell's far side or beyond it by rounding. Taking them from
// the cell instead lets the knots and coefficients be read before the
// Newton steps end; the uniform basis then holds exactly when u and v lie
// in those intervals, and otherwise EvaluateAt does.
TCLANDFORM_INLINE double valueInCell(const JSplineBLandform& s, int i, int j, double u, double v) {
  tclandform::Pair basis[4];
  if (!tclandform::uniformBasisPair(&s.knotsX[static_cast<std::size_t>(i)], i, u,
                                    &s.knotsY[static_cast<std::size_t>(j)], j, v, basis)) {
    return s.EvaluateAt(u, v);
  }
  const std::size_t coefRow = static_cast<std::size_t>(s.nx) + 3;
  return tclandform::tensorSum(
      basis, s.coefs.data() + static_cast<std::size_t>(j) * coefRow + static_cast<std::size_t>(i), coefRow);
}

// Zxy on a grid of straight rows and columns, given the index's box, bucket
// scales and counts, and its records of the bucket columns, then of the
// bucket rows (see tclandform::straightCell):
// the cell follows from the two coordinates' buckets alone, one record
// each, without the lists. -1 where the lists must decide: a bucket that
// meets more than two intervals, or a first cell that holds the point in
// its box only. Kept apart from the general search, so that each path is
// compiled for itself.
template <typename Record>
#if defined(__GNUC__)
__attribute__((noinline))
#endif
int zxyOnStraightGrid(const JSplineBLandform& s, double minX, double maxX, double minY, double maxY, double scaleX,
                      double scaleY, int columns, int rows, const Record* records, double* p) {
  const double x = p[0];
  const double y = p[1];
  // Outside the grid's box (or NaN) every cell fails the box test.
  if (!(x >= minX && x <= maxX && y >= minY && y <= maxY)) return 0;
  const Record& column = records[static_cast<std::size_t>(tclandform::bucketOf(x, minX, scaleX, columns))];
  const Record& row = records[static_cast<std::size_t>(columns) +
                              static_cast<std::size_t>(tclandform::bucketOf(y, minY, scaleY, rows))];
  if ((column.j & row.j) == 0) return -1;
  const tclandform::StraightSpans spans{tclandform::pairOf(column.minX, row.minX),
                                        tclandform::pairOf(column.maxX, row.maxX),
                                        tclandform::pairOf(column.minY, row.minY), column.i, row.i};
  int i = 0;
  int j = 0;
  tclandform::detail::CellCorners corners;
  tclandform::straightCell(spans, x, y, i, j, corners);
  // The first cell in visiting order whose box holds the point: its answer
  // is the search's, unless it is 0 and a later cell's may be.
  double u = 0.0;
  double v = 0.0;
  const int found = tclandform::testCellWithCorners(corners, s.gridX.data(), s.gridY.data(),
                                                    static_cast<std::size_t>(s.nx) + 1, i, j, x, y, u, v);
  if (found == 0) return -1;
  if (found < 0) return 0;
  p[2] = valueInCell(s, i, j, u, v);
  return 1;
}

}  // namespace

int JSplineBLandform::Zxy(double* p) const {
  if (p == nullptr) return 0;
  p[2] = 0.0;
  // Without knots (SetKnot not called, or a reset since) or with arrays that
  // do not match the counts there is nothing to evaluate.
  const std::size_t points = (static_cast<std::size_t>(nx) + 1) * (static_cast<std::size_t>(ny) + 1);
  const std::size_t coefCount = (static_cast<std::size_t>(nx) + 3) * (static_cast<std::size_t>(ny) + 3);
  if (nx < 1 || knotsX.size() != static_cast<std::size_t>(nx) + 7 ||
      knotsY.size() != static_cast<std::size_t>(ny) + 7 || gridX.size() != points ||
      gridY.size() != points || coefs.size() != coefCount) {
    return 0;
  }
  if (!cellIndex.IndexesGrid(nx, ny)) {
    double u = 0.0;
    double v = 0.0;
    if (LocateCellLinear(p[0], p[1], u, v) != 1) return 0;
    p[2] = EvaluateAt(u, v);
    return 1;
  }
  const LandformCellIndex& index = cellIndex;
  if (!index.cells_.empty()) {
    const int straight = zxyOnStraightGrid(*this, index.minX_, index.maxX_, index.minY_, index.maxY_, index.scaleX_,
                                           index.scaleY_, index.columns_, index.rows_, index.cells_.data(), p);
    if (straight >= 0) return straight;
  }
  const tclandform::CellSearch search{index.bucketStart_.data(), index.minX_, index.maxX_,
                                      index.minY_, index.maxY_, index.scaleX_, index.scaleY_,
                                      index.columns_, index.rows_};
  int i = 0;
  int j = 0;
  double u = 0.0;
  double v = 0.0;
  if (tclandform::findCell(search, gridX.data(), gridY.data(), static_cast<std::size_t>(nx) + 1, p[0], p[1], i,
                           j, u, v) != 1) {
    return 0;
  }
  p[2] = valueInCell(*this, i, j, u, v);
  return 1;
}
