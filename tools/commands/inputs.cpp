#include "tools/commands/inputs.h"

#include <system_error>

#include "tools/commands/options.h"
#include "tools/io/files.h"
#include "tools/text/errors.h"

namespace tctools {

ExampleFiles exampleFiles(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(folder / "example.prm", error)) {
    fail("the example tracker's files are not in " + displayPath(folder) +
         "; name their folder with --examples");
  }
  ExampleFiles files;
  files.prm = folder / "example.prm";
  files.bspline = folder / "example_bspline.dat";
  files.landform = folder / "landform.dat";
  files.flyTable = folder / "adm_parameter_table.xml";
  files.keyedIni = folder / "keyed" / "svtcker.ini";
  for (const auto* path :
       {&files.prm, &files.bspline, &files.landform, &files.flyTable, &files.keyedIni}) {
    requireInputFile(*path);
  }
  return files;
}

void TrackerFileOptions::add(CLI::App& command, bool prmRequired) {
  CLI::Option* prmOption =
      addPathOption(command, "--prm", prm, "PRM parameter file")->type_name("FILE");
  if (prmRequired) prmOption->required();
  addPathOption(command, "--bspline", bspline, "ADM B-spline file (optional)")->type_name("FILE");
  addPathOption(command, "--landform", landform, "landform file (optional)")->type_name("FILE");
  addPathOption(command, "--xml", xml, "XML ADM parameter table (optional; never modified)")
      ->type_name("FILE");
  addLevelParamsOption(command, level);
}

TrackerFileSet TrackerFileOptions::files() const {
  TrackerFileSet set;
  set.prm = prm;
  set.bspline = bspline;
  set.landform = landform;
  set.flyTable = xml;
  set.levelParams = levelParamsChoice(level);
  return set;
}

}  // namespace tctools
