// AdmFlyExit's save of the XML parameter table under injected faults: each
// step of the atomic replacement fails in turn. After a failure AdmFlyExit
// reports -1, the table on disk is byte for byte what it was and no
// temporary file is left; the next AdmFlyExit saves a complete table that
// loads and initialises the fly calibration again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admfly/adm_parameter_table.h"
#include "fault_steps.h"
#include "platform/internal/fault_injection.h"
#include "support/test_support.h"
#include "trackercomp/adm_module.h"

namespace {

using tcplat::RewriteStep;

constexpr const char* kCurvePath =
    "\\AdmParameterTable\\AdmFlyCompensation\\SplineBCurveFitting\\ParameterYi";

class FlySaveFault : public ::testing::TestWithParam<RewriteStep> {};

TEST_P(FlySaveFault, TableStaysAndTheNextExitSaves) {
  tcsupport::TempDir dir;
  tcsupport::CurrentDirGuard cwd(dir.path());
  const std::string path = dir.file("AdmParameterTable.xml");
  tcsupport::writeFile(path, tcsupport::readFile(std::string(TRACKERCOMP_EXAMPLES_DIR) +
                                                 "/adm_parameter_table.xml"));
  const std::string before = tcsupport::readFile(path);

  CADMModule module;
  std::wstring widePath = tcsupport::widen(path);
  ASSERT_EQ(module.AdmFlyInit(&widePath[0]), 0);
  // The stored points give a fit, which the compensation takes: both sides
  // have something to write.
  ASSERT_EQ(module.AdmFlyUpdate(), 0);
  {
    tcplat::RewriteFaultGuard fault(GetParam());
    EXPECT_EQ(module.AdmFlyExit(), -1);
  }
  EXPECT_EQ(tcsupport::readFile(path), before);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"AdmParameterTable.xml"});

  ASSERT_EQ(module.AdmFlyExit(), 0);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"AdmParameterTable.xml"});
  CAdmParameterTable saved;
  ASSERT_EQ(saved.Load(path.c_str()), 1);
  std::vector<double> curve;
  EXPECT_GT(ParseList(saved.GetText(kCurvePath), curve), 0u);
  CADMModule again;
  EXPECT_EQ(again.AdmFlyInit(&widePath[0]), 0);
  EXPECT_EQ(again.AdmFlyUpdate(), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, FlySaveFault, ::testing::ValuesIn(faulttest::kEveryStep),
                         [](const ::testing::TestParamInfo<RewriteStep>& info) {
                           return std::string(faulttest::stepName(info.param));
                         });

}  // namespace
