// Which level-table layout a PRM file has, read from the file itself.
//
// A level table's tail has three values (the two range limits and the
// scale) or five (with the level parameter pair), and nothing in the file
// says which. The separator token that follows every level table tells
// them apart: it is a word, never a number. Read with three-value tails, a
// five-value file shows a number where the separator should be; read with
// five, a three-value file shows the separator where the pair should be.
#ifndef TRACKERCOMP_PARAMS_PRM_LAYOUT_H
#define TRACKERCOMP_PARAMS_PRM_LAYOUT_H

#include <cstddef>
#include <string_view>

namespace tcparams {

// What the bytes of a PRM file say about their level tails.
enum class LevelLayout {
  kUnknown = -1,          // the file ends or breaks off before it shows
  kThreeValueTails = 0,   // no level parameter pairs
  kFiveValueTails = 1,    // the tails carry the level parameter pairs
};

// separatorOffset (when given): where the level X table's separator place
// ends in the bytes (where a contradicting layout shows), 0 when the walk
// did not get there.
LevelLayout detectLevelLayout(std::string_view bytes, std::size_t* separatorOffset = nullptr);

}  // namespace tcparams

#endif
