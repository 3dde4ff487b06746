/// @file
/// A PRM parameter file as a document: every item the library's reader
/// takes, with the file line it stands on and its text.
///
/// readPrmDocument walks the file in the order of "trackercomp/prm_format.h",
/// as a load does, and records each item instead of storing it: a program
/// can show a file, compare two, or point at a line without loading either.
/// The document says what the file holds, not what a load makes of it: a
/// load's repairs and refusals are its findings
/// (CPrmManager::OpenFileWithFindings).
#ifndef TRACKERCOMP_PRM_DOCUMENT_H
#define TRACKERCOMP_PRM_DOCUMENT_H

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trackercomp/export.h"
#include "trackercomp/prm_format.h"

namespace ZORVIN {

/// One value as the reader took it.
struct PrmValue {
  std::optional<float> value;  ///< empty: missing or not a number
  /// The file line (from 1) of the token read, or, for a missing value, of
  /// the token the reader stood before (the end of the file: its last line).
  int line = 0;
  /// The white-space separated token as it stands in the file (a value read
  /// from part of a token shows the whole token; empty at the end of the
  /// file). For the first value of a table pair: empty, on the line of the
  /// second.
  std::string text;
};

/// One table as the reader took it.
struct PrmTableText {
  bool read = false;  ///< the count was in range and the table was walked
  int count = 0;      ///< the pairs (points) the count announces
  int countLine = 0;  ///< the file line of the count
  std::string countText;         ///< the count's token as it stands
  std::vector<PrmValue> first;   ///< the first value of each pair (angles, raw level values)
  std::vector<PrmValue> second;  ///< the second value of each pair
  /// Level tables: the two range limits, the scale and, with level
  /// parameters, the pair.
  std::vector<PrmValue> tail;
  std::optional<std::string> separator;  ///< the word after a level table
  int separatorLine = 0;  ///< the file line of the separator
};

/// A non-blank line of the tagged section.
struct PrmTaggedLine {
  int line = 0;      ///< the file line (from 1)
  std::string text;  ///< the whole line, without its line end
};

/// A PRM file as the reader walks it.
struct PrmDocument {
  std::string file;  ///< as named to readPrmDocument
  bool levelParams = false;          ///< read with five-value level tails
  bool levelParamsDetected = false;  ///< chosen by the file's layout, not given
  std::array<std::optional<std::string>, kPrmHeaderTokenCount> header;  ///< empty: missing
  std::array<int, kPrmHeaderTokenCount> headerLine{};  ///< the file line of each
  /// fixed[n][k]: value k of fixed line n (row 0 unused), prmLine(n).count
  /// values a line, missing ones included.
  std::vector<std::vector<PrmValue>> fixed;
  /// Indexed by PrmTable.
  std::array<PrmTableText, kPrmTableCount> tables;
  /// 0: the walk read to the end; kResultNotLoaded (304): it stopped at a
  /// table count that is missing or out of range, and the items after it
  /// keep their empty values.
  int walkResult = 0;
  /// The tagged section as the reader takes it: "[rztslope]" and two
  /// floats, "[cte]" and a double (the last of each kind counts).
  bool hasSlope = false;
  int slopeLine = 0;                          ///< of the last "[rztslope]"
  std::array<std::optional<float>, 2> slope;  ///< its values (empty: no number)
  bool hasCte = false;                        ///< a "[cte]" tag stands in the section
  int cteLine = 0;                            ///< of the last "[cte]"
  std::optional<double> cte;                  ///< its value (empty: no number)
  std::vector<PrmTaggedLine> taggedLines;     ///< the section's lines as text
  int lineCount = 0;   ///< line feeds + 1
  bool empty = false;  ///< no bytes at all (nothing is walked)

  /// The table of one kind.
  const PrmTableText& table(PrmTable which) const {
    return tables[static_cast<std::size_t>(which)];
  }
};

/// Reads the bytes of a PRM file into a document.
///
/// @param bytes The whole file, as read from disk.
/// @param file The name the document carries (not opened).
/// @param levelParams 1: the level tails carry the level parameter pairs
///   (five values); 0: they do not (three); -1: the file's layout decides
///   (as detectLevelParamsInFile reads it), and a file that does not show it
///   is read with three-value tails, as a load without the flag would.
/// @param[out] document Written only when the result is 0.
/// @return 0, also for a file the walk could not finish (see walkResult);
///   kResultInvalidArgument (20) for another levelParams; kResultNoStorage
///   (10).
TRACKERCOMP_API int readPrmDocument(std::string_view bytes, const std::string& file,
                                    int levelParams, PrmDocument& document);

}  // namespace ZORVIN

#endif
