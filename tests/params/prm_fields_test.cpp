// The field table's own invariants: a row that strays past its line, or two
// rows claiming one value, would silently give a value two meanings (the
// lookup keeps the last row).
#include "params/prm_fields.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "params/prm_format.h"

namespace {

TEST(PrmFields, RowsAreOrderedStayInsideTheirLineAndNeverOverlap) {
  std::size_t count = 0;
  const ZORVIN::PrmField* fields = ZORVIN::prmFields(count);
  ASSERT_GT(count, 0u);
  std::set<std::pair<int, int>> claimed;
  std::pair<int, int> previous{0, -1};
  for (std::size_t i = 0; i < count; ++i) {
    const ZORVIN::PrmField& f = fields[i];
    SCOPED_TRACE(testing::Message() << "row " << i << " (line " << f.slot.line << " value "
                                    << f.slot.index << ", " << f.name << ")");
    ASSERT_GE(f.slot.line, ZORVIN::kPrmFirstFixedLine);
    ASSERT_LE(f.slot.line, ZORVIN::kPrmLastFixedLine);
    EXPECT_GE(f.count, 1);
    EXPECT_LE(f.slot.index + f.count, ZORVIN::prmLine(f.slot.line).count);
    EXPECT_LT(previous, std::make_pair(f.slot.line, f.slot.index));
    previous = {f.slot.line, f.slot.index};
    for (int k = 0; k < f.count; ++k) {
      EXPECT_TRUE(claimed.insert({f.slot.line, f.slot.index + k}).second) << "value " << k;
      EXPECT_EQ(ZORVIN::prmFieldAt(f.slot.line, f.slot.index + k), &f);
    }
    if (f.kinematicUse != ZORVIN::PrmKinematicUse::kNone) {
      EXPECT_GE(f.kinematicEntry, 0);
      EXPECT_LE(f.kinematicEntry + f.count, ZORVIN::kinematic::kBlockSize);
    }
    if (f.rewrite == ZORVIN::PrmRewrite::kKinematic) {
      EXPECT_EQ(f.kinematicUse, ZORVIN::PrmKinematicUse::kFilledAtLoad);
    }
  }
}

TEST(PrmFields, EveryKinematicEntryFilledAtLoadHasOneSource) {
  // Entries 7 to 10 are computed from the photo factors, not copied.
  std::size_t count = 0;
  const ZORVIN::PrmField* fields = ZORVIN::prmFields(count);
  int sources[ZORVIN::kinematic::kBlockSize] = {};
  for (std::size_t i = 0; i < count; ++i) {
    if (fields[i].kinematicUse != ZORVIN::PrmKinematicUse::kFilledAtLoad) continue;
    for (int j = 0; j < fields[i].count; ++j) ++sources[fields[i].kinematicEntry + j];
  }
  for (int e = 0; e < ZORVIN::kinematic::kBlockSize; ++e) {
    EXPECT_EQ(sources[e], e >= 7 && e <= 10 ? 0 : 1) << "entry " << e;
  }
}

}  // namespace
