// A PRM file as the library's reader sees it, with file line numbers.
//
// The tool walks the file with the same description of its items that the
// library's reader and writer share (params/prm_format.h), and records every
// value, table and tagged line together with the file line it stands on.
// `prm show` and `prm diff` show and compare the values with their lines;
// what a load repairs or rejects is the library reader's own finding
// (loadPrmFindings), which `prm check` shows.
#ifndef TRACKERCOMP_TOOLS_PRM_DOCUMENT_H
#define TRACKERCOMP_TOOLS_PRM_DOCUMENT_H

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "trackercomp/load_finding.h"

namespace tctools {

struct PrmValue {
  std::optional<float> value;  // empty: missing or not a number
  long line = 0;
  std::string text;  // the token as it stands in the file
};

struct PrmTableText {
  bool read = false;  // the count was in range and the table was walked
  int count = 0;
  long countLine = 0;
  std::string countText;
  std::vector<PrmValue> first;
  std::vector<PrmValue> second;
  std::vector<PrmValue> tail;  // limits, scale and, with level parameters, the pair
  std::optional<std::string> separator;
  long separatorLine = 0;
};

struct PrmTaggedLine {
  long line = 0;
  std::string text;  // the whole line, without its line end
};

struct PrmDocument {
  std::string path;
  bool levelParams = false;
  bool levelParamsDetected = false;  // chosen by the layout, not given
  std::array<std::optional<std::string>, 4> header;
  std::array<long, 4> headerLine{};
  // fixed[n][k] for lines n = 1 .. 53 (row 0 unused).
  std::vector<std::vector<PrmValue>> fixed;
  std::array<PrmTableText, 4> tables;  // azimuth, elevation, level X, level Y
  // 0: the walk read to the end; otherwise it stopped at a table count
  // (304). Where and why is the library reader's finding (loadPrmFindings).
  int walkResult = 0;
  // Tagged section as the reader takes it.
  bool hasSlope = false;
  long slopeLine = 0;
  std::array<std::optional<float>, 2> slope;
  bool hasCte = false;
  long cteLine = 0;
  std::optional<double> cte;
  std::vector<PrmTaggedLine> taggedLines;
  long lineCount = 0;
  bool empty = false;
};

// Table names for messages.
const char* prmTableName(int table);

// Walks the file. levelParams empty: the layout decides (level tails of
// five values are followed by their separator token where three are not).
PrmDocument readPrmDocument(const std::filesystem::path& path, std::optional<bool> levelParams);

// Loads the file with the library's reader in a manager of its own and
// returns its result, with what the reader found (the findings the
// library's start-up reports, with the same lines).
int loadPrmFindings(const std::filesystem::path& path, bool levelParams,
                    std::vector<ZORVIN::LoadFinding>& findings);

// Value count of fixed line n.
int prmLineCount(int n);

}  // namespace tctools

#endif
