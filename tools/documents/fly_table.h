// The XML ADM parameter table in the tool: read and checked by the library
// (trackercomp/fly_table.h), its refusals turned into the tool's failures,
// and its points and curve drawn.
#ifndef TRACKERCOMP_TOOLS_FLY_TABLE_H
#define TRACKERCOMP_TOOLS_FLY_TABLE_H

#include <filesystem>
#include <string>

#include "tools/plot/plot.h"
#include "trackercomp/fly_table.h"

namespace tctools {


// Fails naming the file (and the line) when it is not XML or lacks the
// table's sections.
ZORVIN::FlyTable readFlyTable(const std::filesystem::path& path);

// Fails naming the file, the line and the value where the table's settings
// would keep the fly calibration from working (ZORVIN::findFlyTableFaults:
// first what keeps it from running at all, then settings that defeat it).
// For `table check` and `fly fit`, which runs the calibration on the table;
// `table show` asks only for the first (`settingsThatDefeatIt` false): a
// table the start-up refuses is not shown as if its values were read, but
// one the calibration merely cannot work with is.
void checkFlyTable(const std::filesystem::path& path, bool settingsThatDefeatIt = true);

// The curve's value at x, false outside its knots or when there is none.
bool evaluateCurve(const ZORVIN::FlyTable& table, double x, double& value);

// The calibration's points (relative error over ADM distance) with the
// compensation's curve.
Figure flyFigure(const ZORVIN::FlyTable& table, const std::string& title);

}  // namespace tctools

#endif
