// The field check through the C interface gives the C++ API's numbers to
// the bit, writes nothing when it refuses, and says why.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capi/internal/objects.h"
#include "trackercomp/field_check.h"
#include "trackercomp/trackercomp_c.h"

namespace {

// Owns one C tracker loaded with the example PRM file, and frees it at the end of the scope. The
// checks are EXPECT because gtest's ASSERT macros return from the function, which a constructor
// does not allow.
struct CHandle {
  tc_tracker* t = nullptr;
  CHandle() {
    EXPECT_EQ(tc_tracker_create(nullptr, &t, nullptr), TC_OK);
    const std::string prm = std::string(TRACKERCOMP_EXAMPLES_DIR) + "/example.prm";
    EXPECT_EQ(tc_tracker_load(t, prm.c_str(), nullptr, nullptr, nullptr, -1, nullptr, 0, nullptr),
              TC_OK)
        << tc_last_error_message();
  }
  ~CHandle() { tc_tracker_free(t); }
};

// Copies field by field, since the two observation types are separate structs. The zeros matter: a
// non-zero reserved2 is refused, as the test below shows.
std::vector<tc_field_observation> toC(const std::vector<ZORVIN::FieldObservation>& in) {
  std::vector<tc_field_observation> out(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    out[i] = tc_field_observation{in[i].target,
                                  static_cast<uint8_t>(in[i].backFace),
                                  {0, 0, 0},
                                  in[i].azimuth,
                                  in[i].elevation,
                                  in[i].distance,
                                  0};
  }
  return out;
}

TEST(FieldCheckCInterface, GivesTheCppResultToTheBitAndRefusesWithoutWriting) {
  CHandle c;
  ZORVIN::FieldSurveyPlan plan;
  plan.targets = 10;
  plan.misalign[1] = 0.02f;
  plan.misalign[5] = -0.01f;
  // The C++ API on the tracker behind the handle: the survey and the solve.
  ZORVIN::CTracker& cpp = *c.t;
  ZORVIN::FieldSurvey survey = ZORVIN::simulateFieldSurvey(cpp, plan);
  ASSERT_EQ(survey.status, 0) << survey.message;
  // Target 99 has no back face reading, so it counts in left_out_count while target_count stays at
  // the plan's 10.
  survey.observations.push_back({99, false, 10.0, 10.0, 5000.0f});  // one face only
  // These must equal the 2.0 and 0.01 passed to tc_field_check_solve below, or the bitwise
  // comparison has no meaning.
  ZORVIN::FieldCheckOptions options{2.0, 0.01};
  const ZORVIN::FieldCheckResult expected =
      ZORVIN::solveFieldCheck(cpp, survey.observations.data(), survey.observations.size(), options);
  ASSERT_EQ(expected.status, 0) << expected.message;

  const std::vector<tc_field_observation> observations = toC(survey.observations);
  std::vector<int32_t> targets(10);
  std::vector<double> before(10), after(10);
  // The caller owns the three arrays and the record only points to them; target_capacity is the
  // number of elements each one holds, here exactly the 10 solved targets.
  tc_field_check_result out = {};
  out.targets = targets.data();
  out.two_face_before_mm = before.data();
  out.two_face_after_mm = after.data();
  out.target_capacity = 10;
  ASSERT_EQ(tc_field_check_solve(c.t, observations.data(), observations.size(), 2.0, 0.01, &out),
            TC_OK)
      << tc_last_error_message();
  // The left-out target is no error: the message stays empty and only left_out_count tells of it.
  EXPECT_STREQ(tc_last_error_message(), "");
  EXPECT_EQ(std::memcmp(out.rzt, expected.rzt, sizeof out.rzt), 0);
  EXPECT_EQ(std::memcmp(out.uncertainty, expected.uncertainty, sizeof out.uncertainty), 0);
  EXPECT_EQ(std::memcmp(out.correlation, expected.correlation, sizeof out.correlation), 0);
  EXPECT_EQ(out.iterations, expected.iterations);
  EXPECT_EQ(out.target_count, 10u);
  EXPECT_EQ(out.left_out_count, 1u);
  EXPECT_EQ(std::vector<int>(targets.begin(), targets.end()), expected.targets);
  EXPECT_EQ(before, expected.twoFaceBeforeMm);
  EXPECT_EQ(after, expected.twoFaceAfterMm);

  // Refusals leave the whole record as it was.
  const auto untouched = [&](const tc_field_check_result& was) {
    // Compares the record's own bytes, with the array pointers as addresses, so the snapshot must
    // be taken after the last change to out.
    return std::memcmp(&out, &was, sizeof out) == 0;
  };
  tc_field_check_result was = out;
  // One short of the 10 targets the survey solves for.
  out.target_capacity = 9;
  was = out;
  EXPECT_EQ(tc_field_check_solve(c.t, observations.data(), observations.size(), 1.0, 0.005, &out),
            TC_E_BUFFER_TOO_SMALL);
  EXPECT_NE(std::string(tc_last_error_message()).find("10 targets"), std::string::npos);
  EXPECT_TRUE(untouched(was));
  out.target_capacity = 10;
  was = out;
  // Four observations can pair at most two targets in both faces, one fewer than the three
  // required.
  EXPECT_EQ(tc_field_check_solve(c.t, observations.data(), 4, 1.0, 0.005, &out),
            TC_E_FIELD_SURVEY_TOO_SMALL);
  EXPECT_NE(std::string(tc_last_error_message()).find("at least 3"), std::string::npos);
  EXPECT_TRUE(untouched(was));
  std::vector<tc_field_observation> reserved = observations;
  // Index 2 is reported as observation 3, because messages count from one.
  reserved[2].reserved2 = 1;
  EXPECT_EQ(tc_field_check_solve(c.t, reserved.data(), reserved.size(), 1.0, 0.005, &out),
            TC_E_INVALID_ARGUMENT);
  EXPECT_NE(std::string(tc_last_error_message()).find("observation 3"), std::string::npos);
  EXPECT_EQ(tc_field_check_solve(c.t, observations.data(), observations.size(), -1.0, 0.005, &out),
            TC_E_INVALID_ARGUMENT);
  EXPECT_EQ(tc_field_check_solve(c.t, nullptr, 3, 1.0, 0.005, &out), TC_E_NULL_ARGUMENT);
  // An output array over the observations.
  out.two_face_after_mm =
      reinterpret_cast<double*>(const_cast<tc_field_observation*>(observations.data()));
  EXPECT_EQ(tc_field_check_solve(c.t, observations.data(), observations.size(), 1.0, 0.005, &out),
            TC_E_OVERLAP);
  EXPECT_STREQ(tc_status_string(TC_E_FIELD_SURVEY_INSEPARABLE),
               "the survey cannot separate the six values");
}

}  // namespace
