// Loading and drawing a landform surface (shared by landform and demo).
#ifndef TRACKERCOMP_TOOLS_LANDFORM_VIEW_H
#define TRACKERCOMP_TOOLS_LANDFORM_VIEW_H

#include <filesystem>
#include <memory>
#include <string>

#include "tools/plot/plot.h"

class JSplineBLandform;

namespace tctools {

// Fails naming the file, the line and the value where a landform file
// stops describing a surface: a header of no cells, a value that is no
// number, too few values or values left over after the counted ones (which
// the library would ignore).
void checkLandformFile(const std::filesystem::path& path);

// Loads and prepares a surface for evaluation; a failure names the file
// and, where it can, the line where the file stops being a landform file.
std::unique_ptr<JSplineBLandform> loadLandform(const std::filesystem::path& path, float& lowLimit);

// The surface sampled over its grid's bounding box, with the grid lines.
HeatMap landformHeatMap(const JSplineBLandform& surface, const std::string& title, int columns,
                        int rows);

}  // namespace tctools

#endif
