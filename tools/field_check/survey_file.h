// The survey file: a two-face survey of targets as tab-separated text.
//
// `trackercomp field-check simulate` writes it, `field-check solve` reads
// it. The table rules are the sample file's (tools/text_table.h): one header
// line naming the columns, one observation a line, "#" comments and blank
// lines skipped, CR LF or LF, a leading byte-order mark ignored, "-" for the
// standard input. All five columns are required, in any order:
//
//   column          unit / range                meaning
//   target          0 .. 2147483647             the target's number
//   face            front or back               the face the target was measured in
//   azimuth_deg     degrees, -720 .. 720        raw encoder azimuth
//   elevation_deg   degrees, -90 .. 270         raw encoder elevation from the
//                                               horizontal (a back face lies beyond 90)
//   distance_mm     mm, above 0, up to 1e6      distance before the kinematic correction
//
// Values no encoder or distance meter gives (a NaN, an elevation past the
// zenith of the back face, a distance of zero) are refused with their line;
// whether the survey as a whole can be solved is the solver's to say.
#ifndef TRACKERCOMP_TOOLS_SURVEY_FILE_H
#define TRACKERCOMP_TOOLS_SURVEY_FILE_H

#include <filesystem>
#include <string>
#include <vector>

#include "trackercomp/field_check.h"

namespace tctools {

struct SurveyFile {
  std::vector<ZORVIN::FieldObservation> observations;
  std::vector<long> lineNumbers;  // the file line of each observation
};

// Reads a survey file; a failure names the file, the line and the column.
SurveyFile readSurveyFile(const std::filesystem::path& path);

// The text of a survey file (LF line ends) that reads back to exactly the
// same observations; `comments` become "#" lines above the header.
std::string formatSurveyFile(const std::vector<ZORVIN::FieldObservation>& observations,
                             const std::vector<std::string>& comments);

}  // namespace tctools

#endif
