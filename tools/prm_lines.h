// What each fixed line of a PRM file holds, in a few words (for show,
// check and diff).
#ifndef TRACKERCOMP_TOOLS_PRM_LINES_H
#define TRACKERCOMP_TOOLS_PRM_LINES_H

namespace tctools {

// Line n, 1 .. 53.
const char* prmLineMeaning(int n);

}  // namespace tctools

#endif
