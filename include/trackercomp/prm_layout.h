/// @file
/// The level-table layout of a PRM file, read from the file.
///
/// The tails of a PRM file's level tables carry three values (the two range
/// limits and the scale) or five (with the level parameter pair), and the
/// file has no field that says which. CPrmManager::OpenFile takes the answer
/// as its `levelParamsInFile` flag; this function reads it from the file, by
/// the separator word that follows each level table.
#ifndef TRACKERCOMP_PRM_LAYOUT_H
#define TRACKERCOMP_PRM_LAYOUT_H

#include "trackercomp/export.h"

namespace ZORVIN {

/// Tells whether the level tables of a PRM file carry the level parameter
/// pairs.
///
/// @param path The PRM file (wide-character path; not kept).
/// @param[out] levelParams 1: the tails carry the pairs (open with
///   `levelParamsInFile` true); 0: they do not (false); -1: the file does not
///   show it (it ends or breaks off before the level X table's separator, or
///   that separator is a number), so the flag must come from elsewhere.
///   Written only when the result is 0.
/// @return 0; kResultFileOpenFailed (301) when the file cannot be read;
///   kResultNotLoaded (304) for an empty file or one with a line longer than
///   1 MB; kResultNoStorage (10).
TRACKERCOMP_API int detectLevelParamsInFile(const wchar_t* path, int& levelParams);

}  // namespace ZORVIN

#endif
