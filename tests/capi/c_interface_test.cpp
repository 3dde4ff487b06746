// The C interface at its boundary: what it refuses (and that it then writes
// nothing), the hook table of any size, and that each entry point gives
// what the C++ API gives for the same input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "admfly/fly_tables.h"
#include "support/test_support.h"
#include "trackercomp/trackercomp.h"
#include "trackercomp/trackercomp_c.h"
#include "trackercomp/version.h"

namespace {

// The three paths are built at start-up in the order written here, so kExamples has to stay first:
// the other two are made from it.
const std::string kExamples = TRACKERCOMP_EXAMPLES_DIR;
const std::string kLandform = kExamples + "/landform.dat";
const std::string kPrm = kExamples + "/example.prm";

// Outputs are filled with this before a call that should be refused; finding it again afterwards
// shows that nothing was written. It is finite because NaN would not compare equal to itself, and
// NaN is also what an evaluation writes for a point off the grid.
constexpr double kSentinel = -12345.0;

// Owns a surface for the length of a scope, so that an ASSERT that leaves the test early still
// frees it. Tests hand &handle.p to the load call. The handle is not to be copied: both copies
// would free the same pointer.
struct LandformHandle {
  tc_landform* p = nullptr;
  ~LandformHandle() { tc_landform_free(p); }
};

// The same ownership for a tracker. Where a hook table points to a local log, the log is declared
// before the handle, so it is destroyed after the tracker that may still call into it.
struct TrackerHandle {
  tc_tracker* p = nullptr;
  ~TrackerHandle() { tc_tracker_free(p); }
};

// A copy of the example PRM file that a test may rewrite.
std::string copyOfExample(const tcsupport::TempDir& dir) {
  // The copy lies in the test's own folder, so updates that rewrite the file leave the shared
  // example as other tests expect it.
  const std::string copy = dir.file("tracker.prm");
  tcsupport::writeFile(copy, tcsupport::readFile(kPrm));
  return copy;
}

// Builds the C++ surface that the C results are compared with. SetKnot follows Load because it
// works on the grid just loaded. The check is an EXPECT, since an ASSERT returns without a value
// and cannot stand in a function that returns one. The limit that Load hands back is not needed
// here.
JSplineBLandform cppLandform(const std::string& path) {
  JSplineBLandform surface;
  float low = 0.0f;
  const std::wstring wide = tcsupport::widen(path);
  EXPECT_EQ(surface.Load(wide.c_str(), low), 1);
  surface.SetKnot();
  return surface;
}

TEST(CInterfaceVersion, HeaderLibraryAndGeneratedVersionAgree) {
  // tc_version() answers from the built library while TC_VERSION is compiled into this test from
  // the header, so a header paired with another build of the library shows up here.
  EXPECT_EQ(tc_version(), TC_VERSION);
  // Two decimal digits each for minor and patch: version 1.2.3 gives 1 * 10000 + 2 * 100 + 3 =
  // 10203. A minor or patch of 100 or more would run into the next place.
  EXPECT_EQ(TC_VERSION, TRACKERCOMP_VERSION_MAJOR * 10000 + TRACKERCOMP_VERSION_MINOR * 100 +
                            TRACKERCOMP_VERSION_PATCH);
  EXPECT_STREQ(tc_version_string(), TRACKERCOMP_VERSION_STRING);
}

TEST(CInterfaceStatus, EveryCodeHasItsOwnTextAndOthersAreUnknown) {
  // The list is kept by hand: a status added to the header is checked for a text of its own once
  // it is added here too.
  const int32_t codes[] = {TC_OK, TC_E_NO_STORAGE, TC_E_INVALID_ARGUMENT, TC_E_NULL_BUFFER,
                           TC_E_ENCODER_TABLE, TC_E_LEVEL_TABLE, TC_E_BIRDBATH_ARRAYS,
                           TC_E_BIRDBATH_INDEX, TC_E_FILE_OPEN, TC_E_FILE_NAME, TC_E_NOT_LOADED,
                           TC_E_BSPLINE_ID, TC_E_NULL_ARGUMENT, TC_E_OUT_OF_MEMORY,
                           TC_E_INVALID_UTF8, TC_E_STRUCT_SIZE, TC_E_OVERLAP, TC_E_MISALIGNED,
                           TC_E_NOT_IMPLEMENTED, TC_E_FAILED, TC_E_BAD_FILE,
                           TC_E_BUFFER_TOO_SMALL, TC_E_RANGE, TC_E_INTERNAL, TC_E_NOT_AVAILABLE,
                           TC_E_NOT_FINITE};
  std::vector<std::string> texts;
  for (int32_t code : codes) {
    const std::string text = tc_status_string(code);
    EXPECT_NE(text, "unknown status") << code;
    // The text is looked up among the earlier ones before it is appended; the other way round it
    // would find itself and the count would be 1.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 0) << code;
    texts.push_back(text);
  }
  // Neither 7 nor the smallest 32-bit value is in the list above. The second one also shows that
  // the lookup copes with a number whose negation does not fit in an int32_t.
  EXPECT_STREQ(tc_status_string(7), "unknown status");
  EXPECT_STREQ(tc_status_string(std::numeric_limits<int32_t>::min()), "unknown status");
  // The library's own codes keep their numbers.
  EXPECT_EQ(TC_E_FILE_OPEN, ZORVIN::kResultFileOpenFailed);
  // Callers may compare codes from the C and the C++ side, so the two sets of numbers have to stay
  // equal; these two stand as samples.
  EXPECT_EQ(TC_E_BSPLINE_ID, ZORVIN::kResultBSplineIdMismatch);
}

TEST(CInterfacePaths, TextThatIsNotUtf8IsRefusedAndNothingIsMade) {
  // Each string breaks a different rule of UTF-8, so a decoder that lacks one of the checks lets
  // exactly that case through. For the last one it must also stop at the terminating zero,
  // although the lead byte announces three bytes.
  const char* cases[] = {
      "\xff",               // not a UTF-8 byte at all
      "a\xc0\xafz",         // overlong '/'
      "\xed\xa0\x80",       // a surrogate
      "\xf4\x90\x80\x80",   // beyond U+10FFFF
      "abc\xe2\x82",        // cut short before the terminator
  };
  for (const char* path : cases) {
    SCOPED_TRACE(path);
    int marker = 0;
    // An address that is not a real surface and is only compared, not followed. Starting from null
    // would not tell "left alone" from "set to null".
    tc_landform* const untouched = reinterpret_cast<tc_landform*>(&marker);
    tc_landform* out = untouched;
    EXPECT_EQ(tc_landform_load(path, &out), TC_E_INVALID_UTF8);
    EXPECT_EQ(out, untouched);
    tc_prm* prm = nullptr;
    // The same text goes through a second entry point, because each function that takes a path has
    // to convert it itself or through a shared helper.
    EXPECT_EQ(tc_prm_open(path, 1, &prm), TC_E_INVALID_UTF8);
    EXPECT_EQ(prm, nullptr);
  }
  tc_landform* out = nullptr;
  EXPECT_EQ(tc_landform_load(nullptr, &out), TC_E_NULL_ARGUMENT);
  EXPECT_EQ(tc_landform_load(kLandform.c_str(), nullptr), TC_E_NULL_ARGUMENT);
  // Two failures a caller can tell apart: a name with no file behind it gives the open code, while
  // the PRM file opens but does not read as a landform and gives the bad file code.
  EXPECT_EQ(tc_landform_load((kExamples + "/none.dat").c_str(), &out), TC_E_FILE_OPEN);
  EXPECT_EQ(tc_landform_load(kPrm.c_str(), &out), TC_E_BAD_FILE);
  // One variable served all the failing loads above, so this one check covers each of them.
  EXPECT_EQ(out, nullptr);
}

TEST(CInterfacePaths, AUtf8NameOutsideAsciiLoadsAndWrites) {
  tcsupport::TempDir dir;
  // The literal is split before the "e" because a hex escape takes in every hex digit that
  // follows: written in one piece, \x9fe would be read as a single escape too large for a char.
  const std::string folder = dir.file("Gr\xc3\xbc\xc3\x9f" "e \xe6\xb8\xac");
  // u8path takes the bytes as UTF-8 on each platform. A path made directly from the string would
  // be read in the narrow code page on Windows, and the folder would get another name than the one
  // the library looks for.
  std::filesystem::create_directory(std::filesystem::u8path(folder));
  const std::string copy = folder + "/landform.dat";
  LandformHandle original;
  ASSERT_EQ(tc_landform_load(kLandform.c_str(), &original.p), TC_OK);
  // Writing and loading both go through the non-ASCII folder, so the name conversion is covered
  // for output as well as input. Reading the shape back shows that the file has real content.
  ASSERT_EQ(tc_landform_write(original.p, copy.c_str()), TC_OK);
  LandformHandle again;
  ASSERT_EQ(tc_landform_load(copy.c_str(), &again.p), TC_OK);
  int32_t nx = 0, ny = 0;
  ASSERT_EQ(tc_landform_shape(again.p, &nx, &ny), TC_OK);
  // The shape counts cells, not nodes: the grid of this same file has 9 * 13 nodes, one more in
  // each direction.
  EXPECT_EQ(nx, 8);
  EXPECT_EQ(ny, 12);
}

// Both sides load the same file and evaluate the same points, one through the batch call and one
// through Zxy. The comparison is exact, without a tolerance, so the C layer may not round or
// rearrange the arithmetic.
TEST(CInterfaceLandform, EvaluationEqualsZxyWithNaNWhereNoCellHoldsThePoint) {
  const JSplineBLandform surface = cppLandform(kLandform);
  LandformHandle landform;
  ASSERT_EQ(tc_landform_load(kLandform.c_str(), &landform.p), TC_OK);
  std::vector<double> x, y;
  // x and y rise together, so the points lie on a diagonal: from (0.05, -2000) at i = 0 to (2.66,
  // 61800) at i = 29.
  for (int i = 0; i < 30; ++i) {
    x.push_back(0.05 + 0.09 * i);       // from below the grid to beyond it
    y.push_back(-2000.0 + 2200.0 * i);
  }
  // Filled with the sentinel so that a place the call forgets is noticed: it is neither the
  // expected height nor NaN.
  std::vector<double> z(x.size(), kSentinel);
  size_t evaluated = 0;
  ASSERT_EQ(tc_landform_eval(landform.p, x.data(), y.data(), z.data(), x.size(), &evaluated),
            TC_OK);
  size_t onGrid = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    // Zxy reads x and y from the first two places, puts the height in the third and returns 1 when
    // a cell holds the point. The array is made anew for each point so that no earlier height is
    // left in it.
    double p[3] = {x[i], y[i], 0.0};
    if (surface.Zxy(p) == 1) {
      ++onGrid;
      EXPECT_EQ(z[i], p[2]) << i;
    } else {
      EXPECT_TRUE(std::isnan(z[i])) << i;
    }
  }
  EXPECT_EQ(evaluated, onGrid);
  // Guards the test itself: with all points on the grid, or hardly any, one of the two branches
  // above would go unchecked.
  EXPECT_GT(onGrid, 5u);
  EXPECT_LT(onGrid, x.size());
}

TEST(CInterfaceLandform, GridAndCoefficientsAreTheSurfacesInItsOrder) {
  const JSplineBLandform surface = cppLandform(kLandform);
  LandformHandle landform;
  ASSERT_EQ(tc_landform_load(kLandform.c_str(), &landform.p), TC_OK);
  // For 8 by 12 cells there are (8 + 1) * (12 + 1) = 117 nodes and (8 + 3) * (12 + 3) = 165
  // coefficients. A different example file needs other sizes here.
  std::vector<double> gx(9 * 13), gy(9 * 13), c(11 * 15);
  // The capacity is given as 116 for 117 nodes, which tests the bound at its edge. It counts the
  // elements of each array, not of both together.
  EXPECT_EQ(tc_landform_grid(landform.p, gx.data(), gy.data(), gx.size() - 1),
            TC_E_BUFFER_TOO_SMALL);
  ASSERT_EQ(tc_landform_grid(landform.p, gx.data(), gy.data(), gx.size()), TC_OK);
  ASSERT_EQ(tc_landform_coefficients(landform.p, c.data(), c.size()), TC_OK);
  // Whole vectors are compared, so the order of the elements matters as much as their values: a
  // transposed copy would fail.
  EXPECT_EQ(gx, surface.gridX);
  EXPECT_EQ(gy, surface.gridY);
  EXPECT_EQ(c, surface.coefs);
}

// Batch calls with arguments they refuse write nothing.
TEST(CInterfaceBatch, RefusedArgumentsLeaveEveryOutputAsItWas) {
  LandformHandle landform;
  ASSERT_EQ(tc_landform_load(kLandform.c_str(), &landform.p), TC_OK);
  // 72 bytes hold eight doubles and one to spare, so eight doubles starting at byte 4 end at byte
  // 67 and stay inside. The fixed alignment of 8 makes the shifted pointer below misaligned for
  // certain, not by chance.
  alignas(8) unsigned char bytes[8 * 9] = {};
  std::vector<double> x(8, 1.0), y(8, 1000.0), z(8, kSentinel);
  float pressure[8], temperature[8], humidity[8];
  std::fill(pressure, pressure + 8, 760.0f);
  std::fill(temperature, temperature + 8, 20.0f);
  std::fill(humidity, humidity + 8, 50.0f);
  // This pointer is only handed to calls that must refuse it; reading or writing a double through
  // it would be undefined behaviour.
  double* misaligned = reinterpret_cast<double*>(bytes + 4);
  std::vector<double> notFinite(8, 1000.0);
  // The bad value sits at index 5 with good ones before it. A call that checked each point just
  // before computing it would already have written z[0] to z[4].
  notFinite[5] = std::numeric_limits<double>::infinity();
  // A start value that no call for eight points could produce, so an unchanged count is
  // recognisable.
  size_t evaluated = 99;
  struct Case {
    const char* what;
    int32_t status;
    int32_t expected;
  };
  // The calls run while this table is built, in the order written, and the loop afterwards just
  // compares codes. For "overlaps by one" the inputs are y[1] to y[7] and the outputs y[0] to
  // y[6], which stays inside the array. Four double factors take 32 bytes, exactly the eight
  // pressures. The huge count has to be refused before an element is touched, since its size in
  // bytes does not fit in a size_t.
  const Case cases[] = {
      {"null surface", tc_landform_eval(nullptr, x.data(), y.data(), z.data(), 8, &evaluated),
       TC_E_NULL_ARGUMENT},
      {"null x", tc_landform_eval(landform.p, nullptr, y.data(), z.data(), 8, &evaluated),
       TC_E_NULL_ARGUMENT},
      {"null z", tc_landform_eval(landform.p, x.data(), y.data(), nullptr, 8, &evaluated),
       TC_E_NULL_ARGUMENT},
      {"null count", tc_landform_eval(landform.p, x.data(), y.data(), z.data(), 8, nullptr),
       TC_E_NULL_ARGUMENT},
      {"z is x", tc_landform_eval(landform.p, x.data(), y.data(), x.data(), 8, &evaluated),
       TC_E_OVERLAP},
      {"z overlaps y by one", tc_landform_eval(landform.p, x.data(), y.data() + 1, y.data(), 7,
                                               &evaluated),
       TC_E_OVERLAP},
      {"z misaligned", tc_landform_eval(landform.p, x.data(), y.data(), misaligned, 8, &evaluated),
       TC_E_MISALIGNED},
      {"count inside z", tc_landform_eval(landform.p, x.data(), y.data(), z.data(), 8,
                                          reinterpret_cast<size_t*>(z.data() + 3)),
       TC_E_OVERLAP},
      {"air: null factor", tc_air_factor_n(pressure, temperature, humidity, nullptr, 8),
       TC_E_NULL_ARGUMENT},
      {"air: factor over the pressures",
       tc_air_factor_n(pressure, temperature, humidity, reinterpret_cast<double*>(pressure), 4),
       TC_E_OVERLAP},
      {"air: misaligned factor", tc_air_factor_n(pressure, temperature, humidity, misaligned, 8),
       TC_E_MISALIGNED},
      {"a point that is not finite",
       tc_landform_eval(landform.p, x.data(), notFinite.data(), z.data(), 8, &evaluated),
       TC_E_NOT_FINITE},
      {"air: a count past the address space",
       tc_air_factor_n(pressure, temperature, humidity, z.data(),
                       std::numeric_limits<size_t>::max() / 2),
       TC_E_RANGE},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
  // Checked once after all the cases: a single write by any of them would remain visible, as
  // nothing in between fills the arrays again.
  EXPECT_EQ(z, std::vector<double>(8, kSentinel));
  EXPECT_EQ(evaluated, 99u);
  EXPECT_EQ(x, std::vector<double>(8, 1.0));
  // The misaligned target pointed into this buffer, so its zeros show that it was not written
  // either.
  for (unsigned char b : bytes) EXPECT_EQ(b, 0);

  // A count of zero is a success that writes nothing; the arrays may be null.
  EXPECT_EQ(tc_landform_eval(landform.p, nullptr, nullptr, nullptr, 0, &evaluated), TC_OK);
  // Nothing goes to the arrays, but the count is still an output of a successful call and changes
  // here from 99 to 0.
  EXPECT_EQ(evaluated, 0u);
  EXPECT_EQ(tc_air_factor_n(nullptr, nullptr, nullptr, nullptr, 0), TC_OK);
}

TEST(CInterfaceBatch, AirFactorsAreEnvCompFactorsOfEachSetAndANaNIsRefused) {
  // The NaN is the last of four, so the same arrays serve twice: a count of 4 takes it in and is
  // refused, a count of 3 stops before it and succeeds.
  const float p[] = {760.0f, 700.0f, 790.5f, std::nanf("")};
  const float t[] = {20.0f, -5.0f, 38.25f, 20.0f};
  const float h[] = {50.0f, 0.0f, 100.0f, 50.0f};
  double f[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
  EXPECT_EQ(tc_air_factor_n(p, t, h, f, 4), TC_E_NOT_FINITE);
  // The message names the function, the argument and the index, counted from zero, so a caller can
  // find the bad value in a long array.
  EXPECT_STREQ(tc_last_error_message(), "tc_air_factor_n: pressure_mmhg[3] is nan");
  EXPECT_EQ(f[0], kSentinel);
  ASSERT_EQ(tc_air_factor_n(p, t, h, f, 3), TC_OK);
  // A tracker without any set-up is enough, because the factor is worked out from the three
  // arguments. The results must be equal to the last bit.
  ZORVIN::CTracker tracker;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f[i], tracker.EnvCompFactor(p[i], t[i], h[i])) << i;
}

// ---- the hook table ------------------------------------------------------------

struct HookLog {
  // The hooks count their calls here. The log travels through the table's user pointer, which each
  // hook gets back as its first argument, so no global state is needed.
  int memAlloc = 0;
  int refIndex = 0;
  int init = 0;
};

// Nonzero means success to the caller of this hook, and the error number is set in either case so
// that it is not read uninitialised.
int32_t logMemAlloc(void* user, tc_tracker*, int32_t* error) {
  ++static_cast<HookLog*>(user)->memAlloc;
  *error = 0;
  return 1;
}
// Returning 0 makes the creation fail, and the number put in *error should reach the caller of
// tc_tracker_create unchanged.
int32_t failMemAlloc(void*, tc_tracker*, int32_t* error) {
  *error = 4711;
  return 0;
}
// 2.5 has an exact binary form, so tests can compare it with EQ, and it is easy to tell from the
// factor the base works out.
double fixedRefIndex(void* user, tc_tracker*) {
  ++static_cast<HookLog*>(user)->refIndex;
  return 2.5;
}
// This hook has nothing to return and so cannot make the creation fail; it only leaves a trace
// that it ran.
void logInit(void* user, tc_tracker*) { ++static_cast<HookLog*>(user)->init; }

TEST(CInterfaceHooks, AHookReplacesTheBaseAndTheBaseFormStaysReachable) {
  HookLog log;
  tc_tracker_hooks hooks = {};
  // The caller states the size of the table it was compiled with, which tells the library how far
  // it may read. Entries left null by the = {} above keep the base behaviour.
  hooks.struct_size = sizeof hooks;
  hooks.user = &log;
  hooks.mem_alloc = logMemAlloc;
  hooks.get_ref_index = fixedRefIndex;
  hooks.init_tracker_data = logInit;
  TrackerHandle tracker;
  ASSERT_EQ(tc_tracker_create(&hooks, &tracker.p, nullptr), TC_OK);
  // Both hooks have run by the time creation returns, before the test makes another call on the
  // tracker.
  EXPECT_EQ(log.memAlloc, 1);
  EXPECT_EQ(log.init, 1);
  // The order here is temperature, pressure, humidity, whereas EnvCompFactor below takes the
  // pressure first. Swapping two of them compiles without complaint, since all are floats.
  ASSERT_EQ(tc_tracker_set_air(tracker.p, 20.0f, 760.0f, 50.0f), TC_OK);
  double factor = 0.0;
  ASSERT_EQ(tc_tracker_get_ref_index(tracker.p, &factor), TC_OK);
  EXPECT_EQ(factor, 2.5);
  // getResetDistance reaches GetRefIndex through the table of virtual functions.
  ASSERT_EQ(tc_tracker_reset_distance(tracker.p, 100.0f), TC_OK);
  double reset = 0.0;
  ASSERT_EQ(tc_tracker_get_reset_distance(tracker.p, &reset), TC_OK);
  // One call from reading the index directly and one on the reset distance path, which makes 2.
  EXPECT_EQ(log.refIndex, 2);
  // The base form goes past the hook, so it gives the factor for the air set above instead of 2.5.
  // A hook that wants to build on the base result needs this way, as the normal call would lead
  // back to itself.
  ASSERT_EQ(tc_tracker_base_get_ref_index(tracker.p, &factor), TC_OK);
  EXPECT_EQ(factor, ZORVIN::CTracker().EnvCompFactor(760.0f, 20.0f, 50.0f));
}

TEST(CInterfaceHooks, AnOlderSmallerTableGivesTheBaseForWhatItLacks) {
  HookLog log;
  tc_tracker_hooks hooks = {};
  hooks.user = &log;
  hooks.mem_alloc = logMemAlloc;
  hooks.get_ref_index = fixedRefIndex;  // beyond the size the caller states
  // The stated size ends where update_raw_data begins. mem_alloc lies before that point and is
  // used; get_ref_index lies behind it and must be ignored even though it is filled in.
  hooks.struct_size = static_cast<uint32_t>(offsetof(tc_tracker_hooks, update_raw_data));
  TrackerHandle tracker;
  ASSERT_EQ(tc_tracker_create(&hooks, &tracker.p, nullptr), TC_OK);
  EXPECT_EQ(log.memAlloc, 1);
  double factor = 0.0;
  ASSERT_EQ(tc_tracker_get_ref_index(tracker.p, &factor), TC_OK);
  // The hook was not called although its pointer is in memory right behind the stated end, so the
  // library went by struct_size and not by its own sizeof.
  EXPECT_EQ(log.refIndex, 0);
}

TEST(CInterfaceHooks, TablesOfUnknownSizeAndAFailedAllocationMakeNoTracker) {
  tc_tracker_hooks hooks = {};
  // Any address that is not null will do, since it is only compared and not used as a tracker.
  tc_tracker* const untouched = reinterpret_cast<tc_tracker*>(&hooks);
  // A size that ends inside a pointer would copy half of it.
  for (uint32_t size : {0u, TC_TRACKER_HOOKS_MIN_SIZE - 1u, TC_TRACKER_HOOKS_MIN_SIZE + 4u,
                        static_cast<uint32_t>(offsetof(tc_tracker_hooks, get_ref_index) + 4),
                        static_cast<uint32_t>(sizeof hooks + sizeof(void*))}) {
    // The sizes are: none at all, one byte below the minimum, two that stop in the middle of a
    // pointer, and one a whole pointer larger than this header's table. The last would hold a hook
    // the library does not know and could not call.
    hooks.struct_size = size;
    tc_tracker* out = untouched;
    EXPECT_EQ(tc_tracker_create(&hooks, &out, nullptr), TC_E_STRUCT_SIZE) << size;
    EXPECT_EQ(out, untouched);
  }
  hooks.struct_size = sizeof hooks;
  // A reserved field must be zero, so that a later meaning for it cannot be set off by callers who
  // left rubbish there.
  hooks.reserved = 1;
  tc_tracker* out = untouched;
  EXPECT_EQ(tc_tracker_create(&hooks, &out, nullptr), TC_E_INVALID_ARGUMENT);
  EXPECT_EQ(out, untouched);
  hooks.reserved = 0;
  hooks.mem_alloc = failMemAlloc;
  // Two levels of failure: the status says that creation failed, and this output carries the
  // hook's own number, 4711, for the reason.
  int32_t error = 0;
  EXPECT_EQ(tc_tracker_create(&hooks, &out, &error), TC_E_FAILED);
  EXPECT_EQ(error, 4711);
  EXPECT_EQ(out, untouched);
  EXPECT_EQ(tc_tracker_create(nullptr, nullptr, nullptr), TC_E_NULL_ARGUMENT);
}

TEST(CInterfaceSnapshots, RecordsGoInAndComeOutWholeAndTheAirReachesGetRefIndex) {
  TrackerHandle tracker;
  ASSERT_EQ(tc_tracker_create(nullptr, &tracker.p, nullptr), TC_OK);
  tc_realtime_info info;
  // Fills each byte, padding and unnamed fields included, with a known pattern before three fields
  // are set. The memcmp below then also notices a field that the copy loses, and does not depend
  // on uninitialised bytes.
  std::memset(&info, 0x11, sizeof info);
  info.air_temperature_c = 23.5f;
  info.air_pressure_mmhg = 745.0f;
  info.humidity_pct = 35.0f;
  tc_realtime_raw raw;
  // Each slot gets a number of its own, 1000 to 1021, so two slots that change places are noticed
  // as well as a lost one.
  for (uint32_t k = 0; k < 22; ++k) raw.slot[k] = 1000u + k;
  ASSERT_EQ(tc_tracker_set_realtime_info(tracker.p, &info), TC_OK);
  ASSERT_EQ(tc_tracker_set_realtime_raw(tracker.p, &raw), TC_OK);
  tc_realtime_info infoBack;
  tc_realtime_raw rawBack;
  ASSERT_EQ(tc_tracker_get_realtime_info(tracker.p, &infoBack), TC_OK);
  ASSERT_EQ(tc_tracker_get_realtime_raw(tracker.p, &rawBack), TC_OK);
  EXPECT_EQ(std::memcmp(&info, &infoBack, sizeof info), 0);
  EXPECT_EQ(std::memcmp(&raw, &rawBack, sizeof raw), 0);
  // No hook is set, so this is the base index. It shows that the record is not just stored and
  // returned: its air values are the ones the tracker computes with.
  double factor = 0.0;
  ASSERT_EQ(tc_tracker_get_ref_index(tracker.p, &factor), TC_OK);
  EXPECT_EQ(factor, ZORVIN::CTracker().EnvCompFactor(745.0f, 23.5f, 35.0f));
  EXPECT_EQ(tc_tracker_set_realtime_info(tracker.p, nullptr), TC_E_NULL_ARGUMENT);
}

// ---- the parameter file ------------------------------------------------------

TEST(CInterfacePrm, ItemsAreWhatTheManagerHandsOutInTheSizeProtocol) {
  // A second, independent reader of the same file supplies the expected values, so the test needs
  // no numbers of its own and goes along with changes to the example.
  ZORVIN::CPrmManager manager;
  const std::wstring wide = tcsupport::widen(kPrm);
  ASSERT_EQ(manager.OpenFile(wide.c_str(), true), 0);
  tc_prm* prm = nullptr;
  ASSERT_EQ(tc_prm_open(kPrm.c_str(), 1, &prm), TC_OK);

  float kinematic[24];
  int count = 0;
  ASSERT_EQ(manager.getCalibrationFactors(kinematic, count), 0);
  size_t n = 0;
  // The size protocol: a null buffer with capacity 0 succeeds and reports how many values there
  // are. The caller then makes room and asks again.
  ASSERT_EQ(tc_prm_get(prm, TC_PRM_KINEMATIC, nullptr, 0, &n), TC_OK);
  EXPECT_EQ(n, 24u);
  std::vector<float> got(24, -1.0f);
  // One place too few is refused as a whole. The -1 in all 24 places shows that the 23 values that
  // would have fitted were not written either.
  EXPECT_EQ(tc_prm_get(prm, TC_PRM_KINEMATIC, got.data(), 23, &n), TC_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(got, std::vector<float>(24, -1.0f));
  ASSERT_EQ(tc_prm_get(prm, TC_PRM_KINEMATIC, got.data(), 24, &n), TC_OK);
  EXPECT_EQ(std::memcmp(got.data(), kinematic, sizeof kinematic), 0);

  int pairs = 0;
  ASSERT_EQ(manager.getAzParamSize(pairs), 0);
  // The manager counts pairs while the C interface counts single floats, hence twice the number.
  std::vector<float> az(2 * pairs);
  ASSERT_EQ(manager.getAzCalibrationTable(az.data(), pairs), 0);
  // A capacity above the need is accepted, and n says how many places were filled. The four spare
  // ones are cut off before the comparison.
  std::vector<float> table(az.size() + 4);
  ASSERT_EQ(tc_prm_get(prm, TC_PRM_AZ_TABLE, table.data(), table.size(), &n), TC_OK);
  table.resize(n);
  EXPECT_EQ(table, az);

  float optical[8];
  ASSERT_EQ(manager.getOpticalRefParameters(optical), 0);
  float line[11];
  // The buffer has 11 places and the item has 8 values, so only the first n are compared; the rest
  // were not initialised.
  ASSERT_EQ(tc_prm_get(prm, TC_PRM_OPTICAL_REF, line, 11, &n), TC_OK);
  EXPECT_EQ(std::vector<float>(line, line + n), std::vector<float>(optical, optical + 8));

  ASSERT_EQ(tc_prm_line_values(prm, 1, line, 11, &n), TC_OK);
  EXPECT_GE(n, 1u);
  EXPECT_EQ(tc_prm_line_values(prm, 54, line, 11, &n), TC_E_RANGE);
  EXPECT_EQ(tc_prm_get(prm, 9999, line, 11, &n), TC_E_RANGE);

  wchar_t device[16];
  ASSERT_EQ(manager.getDevNumber(device), 0);
  char text[64];
  ASSERT_EQ(tc_prm_device(prm, text, sizeof text), TC_OK);
  // Each char is widened by itself, which is correct only while the device text is plain ASCII.
  EXPECT_EQ(std::wstring(text, text + std::strlen(text)), std::wstring(device));
  // One byte has room for nothing but the terminating zero. A cut-off text would have put that
  // zero here, so the remaining 'x' shows that text is refused whole, not shortened.
  char tiny[1] = {'x'};
  EXPECT_EQ(tc_prm_bspline_id(prm, tiny, 1), TC_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(tiny[0], 'x');
  ASSERT_EQ(tc_prm_file_name(prm, text, sizeof text), TC_OK);
  EXPECT_EQ(std::string(text), kPrm);
  tc_prm_free(prm);
}

TEST(CInterfacePrm, UpdatesRewriteTheFileAndReturnTheManagersCodes) {
  tcsupport::TempDir dir;
  const std::string copy = copyOfExample(dir);
  tc_prm* prm = nullptr;
  ASSERT_EQ(tc_prm_open(copy.c_str(), TC_LEVEL_PARAMS_AUTO, &prm), TC_OK);
  // Read after the file was opened, so a difference later on is the work of the update and not of
  // opening it.
  const std::string before = tcsupport::readFile(copy);
  ASSERT_EQ(tc_prm_set_adm_target_offset(prm, 1.25f), TC_OK);
  EXPECT_NE(tcsupport::readFile(copy), before);
  // A second handle reads the file afresh. Asking the first one could be answered from memory and
  // would not show that the value reached the disk. 1.25 is exact in binary and in decimal, so it
  // survives being written as text.
  tc_prm* again = nullptr;
  ASSERT_EQ(tc_prm_open(copy.c_str(), TC_LEVEL_PARAMS_AUTO, &again), TC_OK);
  float offset = 0.0f;
  size_t n = 0;
  ASSERT_EQ(tc_prm_get(again, TC_PRM_ADM_TARGET_OFFSET, &offset, 1, &n), TC_OK);
  EXPECT_EQ(offset, 1.25f);
  tc_prm_free(again);
  // A rewrite into a folder that is not there fails with the file code.
  const std::string missing = dir.file("none");
  EXPECT_EQ(tc_prm_read_new_ini_file(prm, missing.c_str()), TC_E_FILE_OPEN);
  // The pointer is good, so this refusal is about the count of 0 alone.
  EXPECT_EQ(tc_prm_update_rzt(prm, &offset, 0), TC_E_INVALID_ARGUMENT);
  tc_prm_free(prm);
}

TEST(CInterfaceLoad, StepsAreReportedAndTheFirstFailureIsTheStatus) {
  TrackerHandle tracker;
  ASSERT_EQ(tc_tracker_create(nullptr, &tracker.p, nullptr), TC_OK);
  tc_load_step steps[64];
  size_t count = 0;
  // The parameter file is good and the landform missing, so several steps succeed before one
  // fails.
  const std::string missing = kExamples + "/no-landform.dat";
  EXPECT_EQ(tc_tracker_load(tracker.p, kPrm.c_str(), nullptr, missing.c_str(), nullptr,
                            TC_LEVEL_PARAMS_AUTO, steps, 64, &count),
            TC_E_FILE_OPEN);
  ASSERT_GT(count, 3u);
  ASSERT_LE(count, 64u);
  // The failing step is the last one reported, so a caller finds the reason at steps[count - 1]
  // while the earlier entries show what did work.
  EXPECT_STREQ(steps[count - 1].name, "landform surface");
  EXPECT_EQ(steps[count - 1].ok, 0);
  EXPECT_EQ(steps[0].ok, 1);
  const std::string why = tc_last_error_message();
  // rfind with position 0 tests whether the text starts with the path, which puts the file name
  // first as in a compiler message.
  EXPECT_EQ(why.rfind(missing + ": ", 0), 0u) << why;
  EXPECT_NE(why.find("landform surface"), std::string::npos) << why;
  // Fewer places than steps: the first ones; the total comes afterwards.
  size_t again = 0;
  EXPECT_EQ(tc_tracker_load(tracker.p, kPrm.c_str(), nullptr, nullptr, nullptr, 1, steps, 2,
                            &again),
            TC_OK);
  EXPECT_STREQ(tc_last_error_message(), "");
  // With two places given, this count is the number of steps written, not the number made. The
  // full total has to be asked for separately, as below.
  EXPECT_EQ(again, 2u);
  size_t total = 0;
  ASSERT_EQ(tc_tracker_load_steps(tracker.p, nullptr, 0, &total), TC_OK);
  EXPECT_GT(total, 2u);
  std::vector<tc_load_step> all(total);
  EXPECT_EQ(tc_tracker_load_steps(tracker.p, all.data(), total - 1, &again),
            TC_E_BUFFER_TOO_SMALL);
  // Even the refused call reports the total, so a caller can size its buffer from the failure
  // without another question.
  EXPECT_EQ(again, total);
  ASSERT_EQ(tc_tracker_load_steps(tracker.p, all.data(), total, &again), TC_OK);
  // The stored steps begin with the same two records that the load wrote directly, so both ways
  // give the same list in the same order.
  EXPECT_EQ(std::memcmp(all.data(), steps, 2 * sizeof steps[0]), 0);
  EXPECT_EQ(tc_tracker_load(tracker.p, "\xff", nullptr, nullptr, nullptr, 1, nullptr, 0,
                            nullptr),
            TC_E_INVALID_UTF8);
  // The level parameter selector has fixed values, and 2 is not one of them. The path is good, so
  // nothing else can cause the refusal.
  EXPECT_EQ(tc_tracker_load(tracker.p, kPrm.c_str(), nullptr, nullptr, nullptr, 2, nullptr, 0,
                            nullptr),
            TC_E_INVALID_ARGUMENT);
}

TEST(CInterfaceLoad, AStepResultIsAStatusOfTheHeaderWithItsOwnMeaning) {
  tcsupport::TempDir dir;
  TrackerHandle tracker;
  ASSERT_EQ(tc_tracker_create(nullptr, &tracker.p, nullptr), TC_OK);
  const std::string table = dir.file("absent.xml");
  tc_load_step steps[64];
  size_t count = 0;
  // AdmFlyInit answers -1, which is TC_E_NULL_ARGUMENT's number in C.
  EXPECT_EQ(tc_tracker_load(tracker.p, kPrm.c_str(), nullptr, nullptr, table.c_str(),
                            TC_LEVEL_PARAMS_AUTO, steps, 64, &count),
            TC_E_FAILED);
  ASSERT_GT(count, 0u);
  EXPECT_STREQ(steps[count - 1].name, "fly calibration table");
  // The step must carry the general failure and not the raw -1: a C caller comparing it with the
  // header's names would take that for a null argument.
  EXPECT_EQ(steps[count - 1].result, TC_E_FAILED);
  for (size_t i = 0; i < count; ++i) {
    // ok and result may not contradict each other: a caller can test either one and reach the same
    // verdict for each step.
    EXPECT_TRUE(steps[i].ok ? steps[i].result == TC_OK : steps[i].result != TC_OK) << i;
    EXPECT_NE(steps[i].result, TC_E_NULL_ARGUMENT) << steps[i].name;
  }
}

TEST(CInterfaceLoad, ADamagedFileIsRefusedAtItsLineAndTheLenientLoadTakesItWithTheSameFindings) {
  tcsupport::TempDir dir;
  std::string text = tcsupport::readFile(kPrm);
  // A letter typed for a digit in a level table value (line 131).
  const std::string value = "-11250.000000";
  // The position serves twice: to place the damage and to work out the line number that the
  // message has to name.
  const size_t at = text.find(value);
  ASSERT_NE(at, std::string::npos);
  // The + 1 steps over the minus sign, so "-11250" becomes "-O1250". One character replaces one,
  // so no later offset and no line number moves.
  text.replace(at + 1, 1, "O");
  const std::string damaged = dir.file("damaged.prm");
  tcsupport::writeFile(damaged, text);
  // The line is one more than the newlines before the value. It is computed so that the test holds
  // if the example file gains or loses lines.
  const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
  TrackerHandle tracker;
  ASSERT_EQ(tc_tracker_create(nullptr, &tracker.p, nullptr), TC_OK);
  EXPECT_EQ(tc_tracker_load(tracker.p, damaged.c_str(), nullptr, nullptr, nullptr,
                            TC_LEVEL_PARAMS_AUTO, nullptr, 0, nullptr),
            TC_E_BAD_FILE);
  const std::string where = damaged + ":" + std::to_string(line) + ": ";
  const std::string why = tc_last_error_message();
  EXPECT_EQ(why.rfind(where, 0), 0u) << why;
  // The message quotes the text as it stands in the file, so the letter among the digits can be
  // seen.
  EXPECT_NE(why.find("O1250.000000"), std::string::npos) << why;

  size_t count = 0;
  ASSERT_EQ(tc_tracker_load_findings(tracker.p, nullptr, 0, &count), TC_OK);
  ASSERT_GE(count, 1u);
  std::vector<tc_load_finding> findings(count);
  size_t again = 0;
  EXPECT_EQ(tc_tracker_load_findings(tracker.p, findings.data(), count - 1, &again),
            TC_E_BUFFER_TOO_SMALL);
  ASSERT_EQ(tc_tracker_load_findings(tracker.p, findings.data(), count, &again), TC_OK);
  // Starts at count, one past the last index, as the mark for "not found"; the ASSERT_LT below
  // stops the test before that value is used as an index. Other findings may be present, so the
  // search goes by kind and line, not by place.
  size_t errorAt = count;
  for (size_t i = 0; i < count; ++i) {
    if (std::string(findings[i].kind) == "error" && findings[i].line == line) errorAt = i;
  }
  ASSERT_LT(errorAt, count);
  const tc_load_finding& error = findings[errorAt];
  EXPECT_EQ(std::string(error.file), damaged);
  tc_load_step steps[64];
  ASSERT_EQ(tc_tracker_load_steps(tracker.p, steps, 64, &again), TC_OK);
  // A finding refers to its step by index, so the index is checked against the number of steps
  // before it is used.
  ASSERT_LT(static_cast<size_t>(error.step), again);
  EXPECT_STREQ(steps[error.step].name, "PRM file");
  EXPECT_EQ(steps[error.step].result, TC_E_BAD_FILE);
  // The same finding as one line of text in the caller's buffer.
  char line_text[512];
  ASSERT_EQ(tc_tracker_load_finding_text(tracker.p, errorAt, line_text, sizeof line_text), TC_OK);
  // The text is composed from the finding's own parts as file:line: error: message, so the record
  // and the printed line cannot drift apart.
  EXPECT_EQ(std::string(line_text), where + "error: " + error.message);
  char tiny[8] = "x";
  EXPECT_EQ(tc_tracker_load_finding_text(tracker.p, errorAt, tiny, sizeof tiny),
            TC_E_BUFFER_TOO_SMALL);
  EXPECT_STREQ(tiny, "x");
  // Valid indices run from 0 to count - 1, so count is the first that names no finding.
  EXPECT_EQ(tc_tracker_load_finding_text(tracker.p, count, line_text, sizeof line_text),
            TC_E_RANGE);

  // The lenient start-up takes the same file and still reports the finding.
  tc_load_step lenient[64];
  size_t shown = 0;
  // The same damaged file on the same tracker: only the flag differs from the refused load above,
  // so the other outcome is due to it alone.
  ASSERT_EQ(tc_tracker_load_flags(tracker.p, damaged.c_str(), nullptr, nullptr, nullptr,
                                  TC_LEVEL_PARAMS_AUTO, TC_LOAD_LENIENT, lenient, 64, &shown),
            TC_OK);
  EXPECT_STREQ(tc_last_error_message(), "");
  for (size_t i = 0; i < shown; ++i) EXPECT_EQ(lenient[i].result, TC_OK) << lenient[i].name;
  // The number is asked for again, because this load may have produced a different number of
  // findings than the strict one, which ended with an error.
  ASSERT_EQ(tc_tracker_load_findings(tracker.p, nullptr, 0, &count), TC_OK);
  findings.resize(count);
  ASSERT_EQ(tc_tracker_load_findings(tracker.p, findings.data(), count, &again), TC_OK);
  EXPECT_TRUE(std::any_of(findings.begin(), findings.end(), [&](const tc_load_finding& f) {
    return std::string(f.kind) == "error" && f.line == line && std::string(f.file) == damaged;
  }));
  // Flags 0 is the strict start-up; an unknown bit loads nothing.
  EXPECT_EQ(tc_tracker_load_flags(tracker.p, damaged.c_str(), nullptr, nullptr, nullptr,
                                  TC_LEVEL_PARAMS_AUTO, 0, nullptr, 0, nullptr),
            TC_E_BAD_FILE);
  // The undamaged file is used here, so the refusal can only come from the unknown flag bit.
  EXPECT_EQ(tc_tracker_load_flags(tracker.p, kPrm.c_str(), nullptr, nullptr, nullptr,
                                  TC_LEVEL_PARAMS_AUTO, 2u, nullptr, 0, nullptr),
            TC_E_INVALID_ARGUMENT);
  EXPECT_NE(std::string(tc_last_error_message()).find("tc_tracker_load_flags: "),
            std::string::npos);
}

TEST(CInterfaceErrors, TheTextIsTheCallingThreadsAndASuccessEmptiesIt) {
  TrackerHandle tracker;
  ASSERT_EQ(tc_tracker_create(nullptr, &tracker.p, nullptr), TC_OK);
  // The creation just succeeded, so this thread's text is empty. The failure below then starts
  // from a known state.
  EXPECT_STREQ(tc_last_error_message(), "");
  tc_landform* landform = nullptr;
  EXPECT_EQ(tc_landform_load(nullptr, &landform), TC_E_NULL_ARGUMENT);
  const std::string text = tc_last_error_message();
  EXPECT_EQ(text.rfind("tc_landform_load: ", 0), 0u) << text;
  // Another thread has a text of its own, and its calls leave this one's.
  std::string other = "unset";
  // The new thread first reads its text and only then causes a failure of its own. The join comes
  // before "other" is read, so the two threads do not touch it at the same time.
  std::thread([&] {
    other = tc_last_error_message();
    double factor = 0.0;
    tc_tracker_get_ref_index(nullptr, &factor);
  }).join();
  EXPECT_EQ(other, "");
  EXPECT_EQ(tc_last_error_message(), text);
  // A function that cannot fail leaves it; one that succeeds empties it.
  tc_status_string(TC_E_RANGE);
  EXPECT_EQ(tc_last_error_message(), text);
  double factor = 0.0;
  ASSERT_EQ(tc_tracker_get_ref_index(tracker.p, &factor), TC_OK);
  EXPECT_STREQ(tc_last_error_message(), "");
}

// ---- the ADM sample path --------------------------------------------------------

std::vector<tc_adm_sample> someSamples() {
  // 300 samples one second apart, times 0 to 299000 ms, in six rounds of 50: 45 measurements from
  // 3000 to 7400 mm, then five reference samples at 209.97 mm. Intensity falls within each round
  // from 20000 to 19510 counts while the temperature rises slowly over the whole set.
  std::vector<tc_adm_sample> samples(300);
  for (size_t i = 0; i < samples.size(); ++i) {
    tc_adm_sample& s = samples[i];
    s = {};
    s.raw.time_ms = static_cast<uint32_t>(i) * 1000u;
    // Samples 45 to 49 of each round, so i = 45 is the first reference sample and i = 50 is a
    // measurement again.
    s.ref = i % 50 >= 45 ? 1 : 0;
    s.raw.intensity_counts = 20000.0f - 10.0f * static_cast<float>(i % 50);
    s.raw.temperature_v = 0.6f + 0.0005f * static_cast<float>(i);
    s.raw.thermal_rate_counts = 800.0f;
    s.raw.distance_mm = s.ref ? 209.97f : 3000.0f + 100.0f * static_cast<float>(i % 50);
  }
  // Sample 7 is a measurement. A distance of NaN is accepted as data and passes through the
  // stages, unlike a temperature that is not finite, which makes the whole batch refused.
  samples[7].raw.distance_mm = std::nanf("");
  return samples;
}

// The ADM distance term (all zeros) set, so that samples are taken.
void setAdmDistanceTerm(tc_tracker* tracker) {
  // Without this term a sample is refused with TC_E_NOT_LOADED. The ASSERT inside leaves only this
  // helper, not the calling test; the failure is recorded all the same.
  const float zeros[14] = {};
  ASSERT_EQ(tc_tracker_set_adm_dist_param(tracker, zeros, 14), TC_OK);
}

// Two trackers get the same set-up and the same samples, one as a batch and the other one by one.
// After each single sample its state is read out and compared with the batch's record for it, so
// an intermediate stage that only the batch reports is checked too.
TEST(CInterfaceAdm, TheBatchGivesEachSamplesStagesAsTheModuleHadThem) {
  TrackerHandle batch, single;
  ASSERT_EQ(tc_tracker_create(nullptr, &batch.p, nullptr), TC_OK);
  ASSERT_EQ(tc_tracker_create(nullptr, &single.p, nullptr), TC_OK);
  ASSERT_EQ(tc_tracker_load_landform(batch.p, kLandform.c_str(), nullptr), TC_OK);
  ASSERT_EQ(tc_tracker_load_landform(single.p, kLandform.c_str(), nullptr), TC_OK);
  // Both need exactly the same settings; a difference here would look like a fault of the batch.
  for (tc_tracker* t : {batch.p, single.p}) {
    ASSERT_EQ(tc_tracker_set_thermal_comp(t, 1), TC_OK);
    setAdmDistanceTerm(t);
  }
  const std::vector<tc_adm_sample> samples = someSamples();
  std::vector<tc_adm_result> results(samples.size());
  ASSERT_EQ(tc_tracker_process_adm(batch.p, samples.data(), results.data(), samples.size(),
                                   TC_ADM_DRIVE_CLOCK),
            TC_OK);
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(i);
    const tc_adm_sample& s = samples[i];
    const tc_adm_result& r = results[i];
    // The samples must be fed in order and none left out, because the module carries state from
    // one to the next.
    ASSERT_EQ(tc_tracker_set_raw_data(single.p, &s.raw, s.use_acc, s.ref, s.source), TC_OK);
    tc_realtime_internal internal;
    ASSERT_EQ(tc_tracker_get_realtime_internal(single.p, &internal), TC_OK);
    float distance = 0.0f;
    ASSERT_EQ(tc_tracker_get_adm_distance(single.p, &distance), TC_OK);
    int32_t stage = -1;
    ASSERT_EQ(tc_tracker_get_thermal_status(single.p, &stage), TC_OK);
    EXPECT_EQ(r.time_ms, s.raw.time_ms);
    EXPECT_EQ(r.ref, s.ref);
    EXPECT_EQ(r.stage, stage);
    // Compared as bytes because sample 7 gives NaN, which is not equal to itself and would fail an
    // EQ although both sides agree.
    EXPECT_EQ(std::memcmp(&r.compensated_mm, &distance, 4), 0);
    EXPECT_EQ(std::memcmp(&r.after_thermal_mm, &internal.after_thermal_mm, 4), 0);
    EXPECT_EQ(std::memcmp(&r.intensity_v, &internal.intensity_v, 4), 0);
    // A reference sample with a number ends at the trend table (NaN in
    // stays NaN through every stage).
    if (!std::isnan(s.raw.distance_mm)) {
      // The condition goes both ways: a reference sample has no linear stage and shows NaN there,
      // and a measurement must have a number.
      EXPECT_EQ(std::isnan(r.after_linear_mm), s.ref == 1);
    }
  }
}

TEST(CInterfaceAdm, TheBatchFlagsAreTheReadOutFlagsOfTheModule) {
  struct Case {
    const char* name;
    float distanceMm;
    float intensityCounts;
    // The whole flag word is compared, so a flag that is set without need fails the case as much
    // as a missing one.
    uint32_t flags;
  };
  // 13107.2 counts are one volt; the warning intensity is 0.15 V.
  const Case cases[] = {
      {"no distance with light is a hardware failure", 0.0f, 6553.6f, TC_ADM_HW_FAIL},
      {"no distance without light is no reading", 0.0f, 1310.72f,
       TC_ADM_BELOW_WARNING | TC_ADM_NO_READING},
      {"exactly the warning intensity is no reading", 100.0f, 1966.08f,
       TC_ADM_BELOW_WARNING | TC_ADM_NO_READING},
      {"a distance with light is a reading", 100.0f, 6553.6f, 0u}};
  // One tracker serves all the cases in turn, so flags left over from the sample before would
  // show. The last case expects none at all right after two have been set. The counts stand for
  // 0.5, 0.1, 0.15 and 0.5 V.
  TrackerHandle tracker;
  ASSERT_EQ(tc_tracker_create(nullptr, &tracker.p, nullptr), TC_OK);
  setAdmDistanceTerm(tracker.p);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tc_adm_sample sample{};
    sample.raw.distance_mm = c.distanceMm;
    sample.raw.intensity_counts = c.intensityCounts;
    sample.raw.temperature_v = 1.0f;
    tc_adm_result result{};
    ASSERT_EQ(tc_tracker_process_adm(tracker.p, &sample, &result, 1, 0), TC_OK);
    EXPECT_EQ(result.flags, c.flags);
    tc_adm_info info{};
    ASSERT_EQ(tc_tracker_get_adm_info(tracker.p, &info), TC_OK);
    // The tracker's own record of the last sample has to agree with the batch flags. The != 0
    // turns the masked bit into 0 or 1, the form the record uses.
    EXPECT_EQ(info.hw_fail, (c.flags & TC_ADM_HW_FAIL) != 0);
    EXPECT_EQ(info.below_warning, (c.flags & TC_ADM_BELOW_WARNING) != 0);
    EXPECT_EQ(info.no_reading, (c.flags & TC_ADM_NO_READING) != 0);
  }
}

// The data files opened now, by the clock tick in their names.
std::vector<std::string> dataFilesIn(const tcsupport::TempDir& dir) {
  // A directory iterator gives its entries in no promised order, so the names are sorted before
  // the test compares them with a fixed list.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The clock is a number the test owns and the user pointer leads to. Time stands still unless the
// test changes it, which makes the file names predictable.
uint32_t callerTick(void* user) { return *static_cast<const uint32_t*>(user); }

TEST(CInterfaceAdm, TheCallersClockNamesTheDataFilesAndABatchThatDrivesTheClockHandsItBack) {
  TrackerHandle tracker;
  ASSERT_EQ(tc_tracker_create(nullptr, &tracker.p, nullptr), TC_OK);
  ASSERT_EQ(tc_tracker_load_landform(tracker.p, kLandform.c_str(), nullptr), TC_OK);
  setAdmDistanceTerm(tracker.p);
  uint32_t now = 86400123u;
  // The source is not tied to one tracker and holds a pointer to a local variable, so it has to be
  // taken back before the test returns; the call with null does that.
  tc_set_tick_source(&callerTick, &now);
  const std::vector<tc_adm_sample> samples = someSamples();
  std::vector<tc_adm_result> results(samples.size());
  ASSERT_EQ(tc_tracker_process_adm(tracker.p, samples.data(), results.data(), samples.size(),
                                   TC_ADM_DRIVE_CLOCK),
            TC_OK);
  // The batch ended on its last sample's time (299000); the files opened
  // after it are named by the caller's clock again.
  tcsupport::TempDir dir;
  ASSERT_EQ(tc_tracker_set_data_file_folder(tracker.p, dir.path().c_str()), TC_OK);
  ASSERT_EQ(tc_tracker_set_data_file(tracker.p, 1, 0, 0), TC_OK);
  // Ends the collection, so the files are closed before the folder is listed and removed.
  ASSERT_EQ(tc_tracker_set_data_file(tracker.p, 0, 0, 0), TC_OK);
  tc_set_tick_source(nullptr, nullptr);
  // A batch that kept the clock would have left 299000 in the names. One tick names both files,
  // which is what lets a reader pair them.
  EXPECT_EQ(dataFilesIn(dir), (std::vector<std::string>{"ADMReferenceData_86400123.dat",
                                                        "ADMSignalData_86400123.dat"}));
}

TEST(CInterfaceAdm, RefusedBatchesLeaveTheTrackerAndTheResultsAlone) {
  TrackerHandle tracker;
  ASSERT_EQ(tc_tracker_create(nullptr, &tracker.p, nullptr), TC_OK);
  std::vector<tc_adm_sample> samples = someSamples();
  std::vector<tc_adm_result> results(samples.size());
  // A byte pattern rather than zeros, since zeros could also be what a call writes. The copy below
  // is the reference for the comparison at the end.
  std::memset(results.data(), 0x5a, results.size() * sizeof results[0]);
  const std::vector<tc_adm_result> before = results;
  EXPECT_EQ(tc_tracker_process_adm(tracker.p, samples.data(), results.data(), 10, 2),
            TC_E_INVALID_ARGUMENT);
  EXPECT_EQ(tc_tracker_process_adm(tracker.p, nullptr, results.data(), 10, 0),
            TC_E_NULL_ARGUMENT);
  EXPECT_EQ(tc_tracker_process_adm(nullptr, samples.data(), results.data(), 10, 0),
            TC_E_NULL_ARGUMENT);
  // The results are laid over the samples from the third one on, so writing the first result would
  // destroy a sample not yet read.
  EXPECT_EQ(tc_tracker_process_adm(tracker.p, samples.data(),
                                   reinterpret_cast<tc_adm_result*>(samples.data() + 2), 10, 0),
            TC_E_OVERLAP);
  EXPECT_EQ(std::memcmp(results.data(), before.data(), results.size() * sizeof results[0]), 0);
  // Starts at 1 so that the 0 read back is known to come from the tracker and not from this line.
  float distance = 1.0f;
  ASSERT_EQ(tc_tracker_get_adm_distance(tracker.p, &distance), TC_OK);
  EXPECT_EQ(distance, 0.0f);  // no sample was processed
}

// ---- refusals: what the C++ functions would take and report as success ------

// The text of the last failing call, which must name what was refused.
::testing::AssertionResult refusedWith(int32_t status, int32_t expected, const char* text) {
  // The status is an argument, so the call under test has finished before this line reads its
  // message. No other library call may come between the two, because a success would empty the
  // text.
  const std::string why = tc_last_error_message();
  if (status != expected) {
    return ::testing::AssertionFailure() << "status " << status << " (" << why << ")";
  }
  if (why.find(text) == std::string::npos) return ::testing::AssertionFailure() << why;
  return ::testing::AssertionSuccess();
}

// Each case puts one bad number among good ones and expects its name and index in the message.
// File, home offset and distance are compared with their earlier state at the end, after all the
// refusals.
TEST(CInterfaceRefusals, AValueThatIsNotFiniteIsRefusedByNameAndNothingChanges) {
  tcsupport::TempDir dir;
  const std::string copy = copyOfExample(dir);
  TrackerHandle tracker;
  ASSERT_EQ(tc_tracker_create(nullptr, &tracker.p, nullptr), TC_OK);
  ASSERT_EQ(tc_tracker_load(tracker.p, copy.c_str(), nullptr, nullptr, nullptr,
                            TC_LEVEL_PARAMS_AUTO, nullptr, 0, nullptr),
            TC_OK);
  tc_prm* prm = nullptr;
  // The handle comes from the tracker and is not freed here; updates through it go to the copy
  // that the tracker has loaded.
  ASSERT_EQ(tc_tracker_prm(tracker.p, &prm), TC_OK);
  const std::string fileBefore = tcsupport::readFile(copy);
  tc_fvec2 offsetBefore;
  ASSERT_EQ(tc_tracker_get_home_offset(tracker.p, &offsetBefore), TC_OK);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> factors(24, 1.0f);
  factors[5] = inf;
  // Two pairs are four floats, and the message counts floats: the NaN in the second pair is
  // table[3].
  const float table[] = {0.0f, 1.0f, 90.0f, nan};
  const tc_fvec2 badOffset = {0.25f, -inf};
  const float user[] = {1.0f, nan, 0.0f, 0.0f};
  const float block[] = {1.0f, 2.0f, 3.0f, inf};
  std::vector<tc_adm_sample> samples = someSamples();
  samples[3].raw.temperature_v = inf;  // would make every later sample NaN
  std::vector<tc_adm_result> results(samples.size());
  tc_fly_sample fly = {1000.0, 10.0, 5000.0, 1.0, 5000.1, 1, 0};
  fly.adm_mm = nan;
  struct Case {
    // The calls are kept as functions and run one at a time in the loop. If they ran while the
    // table was built, the message of the last one would have replaced all the others before it
    // could be checked.
    const char* what;
    std::function<int32_t()> run;
    const char* text;
  };
  const Case cases[] = {
      {"set_air",
       [&] { return tc_tracker_set_air(tracker.p, 20.0f, inf, 50.0f); },
       "pressure_mmhg is inf"},
      {"set_cte", [&] { return tc_tracker_set_cte(tracker.p, std::nan("")); }, "value is nan"},
      {"home offset",
       [&] { return tc_tracker_set_home_offset(tracker.p, badOffset); },
       "offset.y is -inf"},
      {"home offset by pointer",
       [&] { return tc_tracker_set_home_offset_ptr(tracker.p, &badOffset); },
       "tc_tracker_set_home_offset_ptr: offset.y is -inf"},
      {"kinematic block",
       [&] { return tc_tracker_set_calib_factors(tracker.p, factors.data(), 24); },
       "factors[5] is inf"},
      {"encoder table",
       [&] { return tc_tracker_update_az_param(tracker.p, table, 2); },
       "table[3] is nan"},
      {"ADM term",
       [&] { return tc_tracker_set_adm_thermal_param(tracker.p, 1.0f, nan); },
       "f2 is nan"},
      {"a sample of a batch",
       [&] {
         return tc_tracker_process_adm(tracker.p, samples.data(), results.data(), samples.size(),
                                       0);
       },
       "samples[3].raw.temperature_v is inf"},
      {"a fly sample",
       [&] { return tc_tracker_fly_set_n(tracker.p, &fly, 1, nullptr); },
       "samples[0].adm_mm is nan"},
      {"a PRM update", [&] { return tc_prm_update_adm_user_param(prm, user); }, "values[1] is nan"},
      {"a PRM setter", [&] { return tc_prm_set_adm_target_offset(prm, inf); }, "value is inf"},
      {"a servo block",
       [&] {
         return tc_prm_set_system_params(prm, block, TC_SERVO_AZ_SERVO, dir.path().c_str(), 1);
       },
       "block[3] is inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(refusedWith(c.run(), TC_E_NOT_FINITE, c.text));
  }
  // Several of the refused calls are updates that would rewrite the file, so equal contents show
  // that the values were checked before writing began.
  EXPECT_EQ(tcsupport::readFile(copy), fileBefore);
  tc_fvec2 offset;
  ASSERT_EQ(tc_tracker_get_home_offset(tracker.p, &offset), TC_OK);
  EXPECT_EQ(std::memcmp(&offset, &offsetBefore, sizeof offset), 0);
  float distance = 1.0f;
  ASSERT_EQ(tc_tracker_get_adm_distance(tracker.p, &distance), TC_OK);
  EXPECT_EQ(distance, 0.0f);  // no sample of the refused batch was fed
}

TEST(CInterfaceRefusals, AnIndexOrSelectorThatNamesNoValueIsARangeErrorAndWritesNothing) {
  tcsupport::TempDir dir;
  const std::string copy = copyOfExample(dir);
  tc_prm* prm = nullptr;
  ASSERT_EQ(tc_prm_open(copy.c_str(), TC_LEVEL_PARAMS_AUTO, &prm), TC_OK);
  const std::string before = tcsupport::readFile(copy);
  float block[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  const tc_fvec2 offset = {0.25f, -0.5f};
  // Filled with 7 so that a write by the refused getter can be seen.
  tc_fvec2 out = {7.0f, 7.0f};
  struct Case {
    const char* what;
    int32_t status;
  };
  // Only the codes are compared here, so the calls may run while the table is built. The indices
  // lie just outside their ranges, 3 and -1 around 0 to 2, where a comparison that is off by one
  // would show.
  const Case cases[] = {
      {"birdbath 3", tc_prm_update_birdbath_calib(prm, 0.5f, 3)},
      {"birdbath -1", tc_prm_update_birdbath_calib(prm, 0.5f, -1)},
      {"birdbath temperature 3", tc_prm_update_birdbath_calib_temp(prm, 21.0f, 3)},
      {"servo selector 5", tc_prm_set_system_params(prm, block, 5, dir.path().c_str(), 1)},
      {"servo selector 13", tc_prm_set_system_params(prm, block, 13, dir.path().c_str(), 1)},
      {"no block for a single value", tc_prm_get_system_params(prm, TC_SERVO_EXTRA_VALUE_1, block)},
      {"home offset 3", tc_prm_set_home_angle_offset(prm, offset, 3)},
      {"home offset by pointer", tc_prm_set_home_angle_offset_ptr(prm, &offset, -1)},
      {"getting home offset 3", tc_prm_get_home_angle_offset(prm, 3, &out)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status, TC_E_RANGE) << c.what;
  EXPECT_EQ(tcsupport::readFile(copy), before);
  // The refused getter had this block as its target; the first value stands for the block.
  EXPECT_EQ(block[0], 1.0f);
  EXPECT_EQ(out.x, 7.0f);
  // The named ones do their work.
  EXPECT_EQ(tc_prm_update_birdbath_calib(prm, 0.5f, TC_BIRDBATH_SECOND), TC_OK);
  // Without this counter-check the test would also pass if the function did no work at all.
  EXPECT_NE(tcsupport::readFile(copy), before);
  EXPECT_EQ(tc_prm_get_system_params(prm, TC_SERVO_EXTRA_BLOCK_2, block), TC_OK);
  tc_prm_free(prm);
}

TEST(CInterfaceRefusals, RecordsByPointerAreTheRecordsByValue) {
  // The same record goes to one tracker by value and to the other by pointer, and what the two
  // hand back is compared. The pointer forms serve callers whose language cannot pass a struct by
  // value.
  TrackerHandle byValue, byPointer;
  ASSERT_EQ(tc_tracker_create(nullptr, &byValue.p, nullptr), TC_OK);
  ASSERT_EQ(tc_tracker_create(nullptr, &byPointer.p, nullptr), TC_OK);
  const tc_fvec2 offset = {0.25f, -0.5f};
  ASSERT_EQ(tc_tracker_set_home_offset(byValue.p, offset), TC_OK);
  ASSERT_EQ(tc_tracker_set_home_offset_ptr(byPointer.p, &offset), TC_OK);
  tc_fvec2 a, b;
  ASSERT_EQ(tc_tracker_get_home_offset(byValue.p, &a), TC_OK);
  ASSERT_EQ(tc_tracker_get_home_offset(byPointer.p, &b), TC_OK);
  EXPECT_EQ(b.x, 0.25f);
  EXPECT_EQ(b.y, -0.5f);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  const tc_fvec2 factor = {1.5f, 2.5f};
  const tc_fvec4 factors = {1.0f, 2.0f, 3.0f, 4.0f};
  const tc_dvec3 translation = {1.0, 2.0, 3.0};
  const double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(tc_tracker_set_photo_factor_ptr(byPointer.p, &factor), TC_OK);
  EXPECT_EQ(tc_tracker_set_photo_factors_ptr(byPointer.p, &factors), TC_OK);
  EXPECT_EQ(tc_tracker_update_rotation_matrix_ptr(byPointer.p, &translation, matrix), TC_OK);
  // Null is a case that only the pointer forms have, so it needs its own refusal here.
  EXPECT_EQ(tc_tracker_set_photo_factor_ptr(byPointer.p, nullptr), TC_E_NULL_ARGUMENT);
  EXPECT_EQ(tc_tracker_update_rotation_matrix_ptr(byPointer.p, nullptr, matrix),
            TC_E_NULL_ARGUMENT);
}

TEST(CInterfaceRefusals, AnglesNeedAKinematicBlockAndDistancesAboveZero) {
  TrackerHandle tracker;
  ASSERT_EQ(tc_tracker_create(nullptr, &tracker.p, nullptr), TC_OK);
  const double az[] = {10.0, 20.0};
  const double el[] = {5.0, 6.0};
  float distance[] = {5000.0f, 6000.0f};
  // The outputs carry the sentinel because the first calls must be refused: without a kinematic
  // block there is nothing to correct with.
  double azOut[2] = {kSentinel, kSentinel}, elOut[2] = {kSentinel, kSentinel};
  EXPECT_TRUE(refusedWith(tc_tracker_correct_angles_n(tracker.p, az, el, distance, 0, azOut,
                                                      elOut, nullptr, 2),
                          TC_E_NOT_LOADED, "kinematic block"));
  EXPECT_EQ(tc_tracker_raw_angles_n(tracker.p, az, el, distance, azOut, elOut, 2),
            TC_E_NOT_LOADED);
  double e = 5.0, a = 10.0;
  // This form takes the angles and gives results in the same variables, so "nothing written" means
  // that they keep their input values.
  EXPECT_EQ(tc_tracker_get_raw_angles(tracker.p, &e, &a, 5000.0f), TC_E_NOT_LOADED);
  EXPECT_EQ(azOut[0], kSentinel);
  EXPECT_EQ(e, 5.0);
  // The file's kinematic block, without encoder tables, is a tracker that
  // corrects.
  ZORVIN::CPrmManager manager;
  const std::wstring wide = tcsupport::widen(kPrm);
  ASSERT_EQ(manager.OpenFile(wide.c_str(), true), 0);
  float block[24];
  int count = 0;
  ASSERT_EQ(manager.getCalibrationFactors(block, count), 0);
  // With the block in place, the same arguments that were refused above must succeed, which shows
  // that nothing else was lacking.
  ASSERT_EQ(tc_tracker_set_calib_factors(tracker.p, block, 24), TC_OK);
  ASSERT_EQ(tc_tracker_correct_angles_n(tracker.p, az, el, distance, 0, azOut, elOut, nullptr, 2),
            TC_OK);
  EXPECT_TRUE(std::isfinite(azOut[1]) && std::isfinite(elOut[1]));
  for (float d : {0.0f, -1.0f}) {
    // Only the second distance is bad, so the message must name index 1. Zero is refused as well
    // as a negative value: the distance has to be greater than zero.
    distance[1] = d;
    EXPECT_TRUE(refusedWith(tc_tracker_raw_angles_n(tracker.p, az, el, distance, azOut, elOut, 2),
                            TC_E_RANGE, "distance_mm[1] is "));
  }
}

TEST(CInterfaceRefusals, SamplesBeforeTheAdmParametersAreRefused) {
  TrackerHandle tracker;
  ASSERT_EQ(tc_tracker_create(nullptr, &tracker.p, nullptr), TC_OK);
  const std::vector<tc_adm_sample> samples = someSamples();
  std::vector<tc_adm_result> results(samples.size());
  std::memset(results.data(), 0x5a, results.size() * sizeof results[0]);
  const std::vector<tc_adm_result> before = results;
  EXPECT_TRUE(refusedWith(tc_tracker_process_adm(tracker.p, samples.data(), results.data(),
                                                 samples.size(), 0),
                          TC_E_NOT_LOADED, "ADM parameters"));
  EXPECT_EQ(std::memcmp(results.data(), before.data(), results.size() * sizeof results[0]), 0);
  // The single-sample call refuses under the same condition as the batch, so neither way leads
  // around the check.
  EXPECT_EQ(tc_tracker_set_raw_data(tracker.p, &samples[0].raw, 0, 0, 0), TC_E_NOT_LOADED);
  // Loading the PRM file supplies the ADM parameters, so here the term is not set by hand as in
  // the other tests. The same batch then goes through.
  ASSERT_EQ(tc_tracker_load(tracker.p, kPrm.c_str(), nullptr, nullptr, nullptr,
                            TC_LEVEL_PARAMS_AUTO, nullptr, 0, nullptr),
            TC_OK);
  EXPECT_EQ(tc_tracker_process_adm(tracker.p, samples.data(), results.data(), samples.size(), 0),
            TC_OK);
}

TEST(CInterfaceRefusals, ARefusedLandformLeavesTheSurfaceInForce) {
  tcsupport::TempDir dir;
  const std::string text = tcsupport::readFile(kLandform);
  const std::string cut = dir.file("cut.dat");
  // Half of the text is a file that opens and starts correctly but ends too soon, so the failure
  // comes in the middle of reading, when part of a new surface may already exist.
  tcsupport::writeFile(cut, text.substr(0, text.size() / 2));
  TrackerHandle tracker, reference;
  // The reference tracker gets the same set-up but not the failed loads. Any later difference
  // between the two is therefore left over from those loads.
  for (TrackerHandle* h : {&tracker, &reference}) {
    ASSERT_EQ(tc_tracker_create(nullptr, &h->p, nullptr), TC_OK);
    setAdmDistanceTerm(h->p);
    ASSERT_EQ(tc_tracker_load_landform(h->p, kLandform.c_str(), nullptr), TC_OK);
  }
  float low = -1.0f;
  EXPECT_TRUE(refusedWith(tc_tracker_load_landform(tracker.p, cut.c_str(), &low), TC_E_BAD_FILE,
                          (cut + ":").c_str()));
  EXPECT_TRUE(refusedWith(tc_tracker_load_landform(tracker.p, dir.file("none.dat").c_str(), &low),
                          TC_E_FILE_OPEN, "none.dat"));
  // The limit is an output of the load and keeps its start value through both refusals.
  EXPECT_EQ(low, -1.0f);
  const std::vector<tc_adm_sample> samples = someSamples();
  std::vector<tc_adm_result> got(samples.size()), expected(samples.size());
  ASSERT_EQ(tc_tracker_process_adm(tracker.p, samples.data(), got.data(), samples.size(), 0),
            TC_OK);
  ASSERT_EQ(tc_tracker_process_adm(reference.p, samples.data(), expected.data(), samples.size(), 0),
            TC_OK);
  // The surface cannot be looked at directly here, so it is compared through its effect on a full
  // batch, byte for byte because of the NaN sample.
  EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof got[0]), 0);
}

TEST(CInterfaceRefusals, AFolderThatIsNotThereIsNoDataFolder) {
  tcsupport::TempDir dir;
  TrackerHandle tracker;
  ASSERT_EQ(tc_tracker_create(nullptr, &tracker.p, nullptr), TC_OK);
  const std::string missing = dir.file("none");
  EXPECT_TRUE(refusedWith(tc_tracker_set_data_file_folder(tracker.p, missing.c_str()),
                          TC_E_FILE_OPEN, missing.c_str()));
  // A folder that exists is accepted after the refusal, so a failed attempt does not block the
  // next one.
  EXPECT_EQ(tc_tracker_set_data_file_folder(tracker.p, dir.path().c_str()), TC_OK);
  EXPECT_EQ(tc_tracker_set_data_file_folder(tracker.p, ""), TC_OK);
}

// ---- the fly calibration ------------------------------------------------------

TEST(CInterfaceFly, PointsAndCurveOfALoadedTableInTheSizeProtocol) {
  tcsupport::TempDir dir;
  const std::string table = dir.file("fly.xml");
  tcsupport::writeFile(table, flytest::tableWithThreePoints());
  TrackerHandle tracker;
  ASSERT_EQ(tc_tracker_create(nullptr, &tracker.p, nullptr), TC_OK);
  size_t count = 0;
  // Before a table is loaded the answer is "not available", which a caller can tell from a loaded
  // table without points; that one succeeds with a count of 0.
  EXPECT_EQ(tc_tracker_fly_points(tracker.p, nullptr, 0, &count), TC_E_NOT_AVAILABLE);
  ASSERT_EQ(tc_tracker_fly_init(tracker.p, table.c_str()), TC_OK);

  ASSERT_EQ(tc_tracker_fly_points(tracker.p, nullptr, 0, &count), TC_OK);
  ASSERT_EQ(count, 3u);
  std::vector<tc_fly_point> points(3);
  EXPECT_EQ(tc_tracker_fly_points(tracker.p, points.data(), 2, &count), TC_E_BUFFER_TOO_SMALL);
  ASSERT_EQ(tc_tracker_fly_points(tracker.p, points.data(), 3, &count), TC_OK);
  EXPECT_EQ(points[1].ifm_mm, 5000.0);
  EXPECT_EQ(points[1].adm_mm, 5000.45);
  EXPECT_EQ(points[1].relative_error, 0.05);

  int32_t intervals = 0;
  ASSERT_EQ(tc_tracker_fly_curve(tracker.p, nullptr, 0, nullptr, 0, &intervals), TC_OK);
  ASSERT_GT(intervals, 0);
  // The curve has one more knot than intervals and three more coefficients: 4 intervals would give
  // 5 knots and 7 coefficients.
  std::vector<double> knots(intervals + 1), coefs(intervals + 3);
  EXPECT_EQ(tc_tracker_fly_curve(tracker.p, knots.data(), knots.size(), coefs.data(),
                                 coefs.size() - 1, &intervals),
            TC_E_BUFFER_TOO_SMALL);
  // The knots are named as both targets. The overlap has to be found before writing, since the
  // second array would overwrite the first and also run two places past its end.
  EXPECT_EQ(tc_tracker_fly_curve(tracker.p, knots.data(), knots.size(), knots.data(),
                                 coefs.size(), &intervals),
            TC_E_OVERLAP);
  ASSERT_EQ(tc_tracker_fly_curve(tracker.p, knots.data(), knots.size(), coefs.data(),
                                 coefs.size(), &intervals),
            TC_OK);
  // The knots cover the closed range from 0 to 20000, with the limits themselves as first and last
  // knot.
  EXPECT_EQ(knots.front(), 0.0);
  EXPECT_EQ(knots.back(), 20000.0);

  // Purging removes the points but leaves the calibration initialised, so the next question
  // succeeds with 0 rather than answering as it did before the load.
  ASSERT_EQ(tc_tracker_fly_purge(tracker.p), TC_OK);
  ASSERT_EQ(tc_tracker_fly_points(tracker.p, nullptr, 0, &count), TC_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(tc_tracker_fly_init(tracker.p, "\xc3"), TC_E_INVALID_UTF8);
  // A table the calibration cannot run on, and one that is not there.
  const std::string empty = dir.file("empty.xml");
  // Well-formed but without a single entry: it is refused for what it lacks, with the file's name
  // first in the message, while a missing file gets the open code.
  tcsupport::writeFile(empty, "<AdmParameterTable>\n</AdmParameterTable>\n");
  EXPECT_TRUE(refusedWith(tc_tracker_fly_init(tracker.p, empty.c_str()), TC_E_BAD_FILE,
                          (empty + ":").c_str()));
  EXPECT_TRUE(refusedWith(tc_tracker_fly_init(tracker.p, dir.file("none.xml").c_str()),
                          TC_E_FILE_OPEN, "none.xml"));
}

}  // namespace
