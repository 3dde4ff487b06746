// The tracker's members, lifecycle, snapshot getters and forwarders.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "support/test_support.h"
#include "tests/tracker/tracker_probe.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace {

using trackertest::ProbeTracker;

// ---- layout and initial values ----------------------------------------------

TEST(TrackerMembers, ReservedBlocksHaveTheirSlotCounts) {
  ProbeTracker t;
  // The operand of sizeof is not evaluated, so these checks cost nothing at run time, and a
  // changed block size stops the build instead of failing a test.
  static_assert(sizeof(t.reservedBlock1) == 12 * 4, "twelve slots");
  static_assert(sizeof(t.reservedBlock2) == 11 * 4, "one, four, six slots");
  static_assert(sizeof(t.reservedBlock3) == 38 * 4, "38 slots");
  // The two bools together fill one 4-byte slot, padding included, so the sum is 7 + 16 + 1 + 1 +
  // 1 = 26 slots or 104 bytes. A third or fourth bool beside them would fit into the same padding
  // and leave this size unchanged.
  static_assert(sizeof(t.reservedBlock5) == (7 + 16 + 1 + 1 + 1) * 4, "seven, sixteen, int, two bools, int");
  static_assert(sizeof(t.calibFactors) == 24 * 4, "24 floats");
  static_assert(sizeof(t.rztSlopes) == 4 * 4, "four floats");
  static_assert(sizeof(t.virtualLevelMatrix) == 9 * 8, "3 by 3 doubles");
  static_assert(sizeof(t.rotationMatrix) == 9 * 8, "3 by 3 doubles");

  // Declaration order is the contract: every member lies after the one
  // before it.
  const void* order[] = {&t.elEncoder,   &t.azEncoder,         &t.levelX,
                         &t.levelY,      &t.photoSensor,       &t.reservedFlag1,
                         &t.auxLock,     &t.paramLock,         &t.reservedBlock1,
                         &t.homeOffset,  &t.reservedBlock2,    &t.photoFactors,
                         &t.bbResetDistance, &t.reservedBlock3, &t.rawDataLock,
                         &t.realtimeLock, &t.resetDistanceLock, &t.virtualLevelMatrix,
                         &t.virtualLevelOn, &t.reservedValue1,  &t.realtimeInfo,
                         &t.realtimeRawInfo, &t.realtimeInfoInternal, &t.calibFactors,
                         &t.resetDistance, &t.resetTemperature, &t.resetPressure,
                         &t.resetHumidity, &t.rztSlopes,        &t.rztSlopesOff,
                         &t.distanceError, &t.reservedBlock5,   &t.rotationMatrix,
                         &t.translation,  &t.dataFileOn,        &t.admModule,
                         &t.prmManager,   &t.reservedFlag2,     &t.cte};
  // Comparing neighbours is enough, since "lies before" carries over from pair to pair. The loop
  // starts at 1 because entry 0 has no predecessor. A member is covered once it is entered in the
  // array at its place in the declaration, and the printed index is that of the later member of
  // the failing pair.
  for (std::size_t i = 1; i < sizeof order / sizeof order[0]; ++i) {
    EXPECT_LT(static_cast<const char*>(order[i - 1]), static_cast<const char*>(order[i]))
        << "member " << i;
  }
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// A driver built against the tracker calls its virtual operations by their
// slot in the table. In the ABI of these builds a pointer to a virtual
// member holds 1 + the slot's byte offset, and the virtual destructor takes
// two slots (complete and deleting).
template <typename MemberFunction>
std::ptrdiff_t virtualSlot(MemberFunction member) {
  // Mirrors the two words of a pointer to member in this ABI. Only the first is used below; the
  // second has to be there so that the sizes match for the copy.
  struct Representation {
    std::ptrdiff_t ptr;
    std::ptrdiff_t adjustment;
  };
  static_assert(sizeof(MemberFunction) == sizeof(Representation), "pointer and adjustment");
  Representation r;
  // C++ has no cast from a pointer to member to an integer, so the bytes are copied. memcpy also
  // avoids the aliasing trouble of reading the pointer through another type.
  std::memcpy(&r, &member, sizeof r);
  // Slot offsets are multiples of the pointer size, so the added 1 makes the word of a virtual
  // member odd. An ordinary member holds the function's address instead, which is even on these
  // targets.
  if ((r.ptr & 1) == 0) return -1;  // not virtual
  // With 8-byte pointers slot 5 lies at byte 40 and is stored as 41, so (41 - 1) / 8 = 5. With
  // 4-byte pointers it is stored as 21, and (21 - 1) / 4 gives 5 again.
  return (r.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// Inserting, removing or reordering a virtual declaration shifts the slots after it, and a driver
// that was not rebuilt would then call a different operation. An addition that keeps this test
// passing has to come after the last slot listed here.
TEST(TrackerMembers, VirtualOperationsKeepTheirTableOrder) {
  EXPECT_EQ(virtualSlot(&ProbeTracker::CalibrationProcedure), 0);
  EXPECT_EQ(virtualSlot(&ProbeTracker::InitTrackerData), 1);
  EXPECT_EQ(virtualSlot(&ProbeTracker::MemAlloc), 2);
  // Slots 3 and 4: the destructor.
  EXPECT_EQ(virtualSlot(&ProbeTracker::CreateTracker), 5);
  EXPECT_EQ(virtualSlot(&ProbeTracker::Destroy), 6);
  EXPECT_EQ(virtualSlot(&ProbeTracker::getTrackerApiObject), 7);
  EXPECT_EQ(virtualSlot(&ProbeTracker::updateRawData), 8);
  EXPECT_EQ(virtualSlot(&ProbeTracker::IsADMModuleAvailable), 9);
  EXPECT_EQ(virtualSlot(&ProbeTracker::GetThermalStatus), 10);
  EXPECT_EQ(virtualSlot(&ProbeTracker::UpdateOnePointRZT), 11);
  EXPECT_EQ(virtualSlot(&ProbeTracker::UpdateBirdBathCalib), 12);
  EXPECT_EQ(virtualSlot(&ProbeTracker::GetRefIndex), 13);
  // Everything else is an ordinary member.
  EXPECT_EQ(virtualSlot(&ProbeTracker::GetRawAngles), -1);
  // Making one of these virtual would give it a slot, and the result would no longer be -1.
  EXPECT_EQ(virtualSlot(&ProbeTracker::getResetDistance), -1);
  EXPECT_EQ(virtualSlot(&ProbeTracker::setCalibFactors), -1);
}
#endif

// Holds the values that both constructors must leave behind, so it is run after immediate and
// after deferred construction. Values that differ between the two, such as the locks, the manager
// and the real-time record, are checked by the calling tests.
void expectConstructionDefaults(ProbeTracker& t) {
  EXPECT_EQ(t.reservedBlock1.slot[8], 0u);
  EXPECT_EQ(t.reservedBlock1.slot[9], 0u);
  EXPECT_EQ(t.reservedBlock2.values[0], 0.0f);
  EXPECT_EQ(t.reservedBlock2.values[1], 3.0f);
  EXPECT_EQ(t.reservedBlock2.values[2], 0.0f);
  EXPECT_EQ(t.reservedBlock2.values[3], 0.0f);
  EXPECT_EQ(t.photoFactors.x, 0.0f);
  EXPECT_EQ(t.photoFactors.y, 3.0f);
  EXPECT_EQ(t.photoFactors.z, 0.0f);
  EXPECT_EQ(t.photoFactors.w, 0.0f);
  // The raw record starts with four zeros, followed by the same 0, 3, 0, 0 pattern that
  // photoFactors has.
  for (std::size_t slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(ZORVIN::readSlot<float>(t.realtimeRawInfo, slot), 0.0f);
  }
  EXPECT_EQ(ZORVIN::readSlot<float>(t.realtimeRawInfo, 4), 0.0f);
  EXPECT_EQ(ZORVIN::readSlot<float>(t.realtimeRawInfo, 5), 3.0f);
  EXPECT_EQ(ZORVIN::readSlot<float>(t.realtimeRawInfo, 6), 0.0f);
  EXPECT_EQ(ZORVIN::readSlot<float>(t.realtimeRawInfo, 7), 0.0f);
  // Reading the slots as integers compares bit patterns, so a negative zero float (0x80000000)
  // would fail here although it equals 0.0f. Slot 113 is the one exception and starts at -1.
  for (std::size_t slot = 0; slot < 138; ++slot) {
    const std::int32_t expected = slot == 113 ? -1 : 0;
    EXPECT_EQ(ZORVIN::readSlot<std::int32_t>(t.realtimeInfoInternal, slot), expected) << slot;
  }
  EXPECT_EQ(t.resetDistance, 0.0);
  EXPECT_EQ(t.resetTemperature, 20.0f);
  EXPECT_EQ(t.resetPressure, 760.0f);
  EXPECT_EQ(t.resetHumidity, 50.0f);
  // Exact comparison works because both sides are the same float constant; a value computed or
  // converted from double could differ in the last bit.
  EXPECT_EQ(ZORVIN::readSlot<float>(t.reservedBlock5, 2), 0.0001f);
  EXPECT_FALSE(t.reservedBlock5.firstFlag);
  EXPECT_TRUE(t.reservedBlock5.secondFlag);
  EXPECT_EQ(t.reservedBlock5.firstInt, 0);
  EXPECT_EQ(t.reservedBlock5.secondInt, 0);
  EXPECT_FALSE(t.dataFileOn);
  EXPECT_FALSE(t.rztSlopesOff);
  EXPECT_FALSE(t.distanceError);
  EXPECT_EQ(t.cte, 0.0);
}

// The default constructor also runs the initialisation, so locks and manager exist at once and no
// CreateTracker call is needed.
TEST(TrackerMembers, DefaultConstructionInitialises) {
  ProbeTracker t;
  expectConstructionDefaults(t);
  EXPECT_TRUE(t.allLocksReady());
  ASSERT_NE(t.prmManager, nullptr);
  EXPECT_EQ(t.reservedBlock3.last, 5.0f);
  EXPECT_EQ(t.reservedValue1, 0.5f);
  EXPECT_TRUE(t.virtualLevelOn);
  EXPECT_FALSE(t.getDataFile());

  // Starts at a value the getter must not return, so a getter that writes nothing cannot pass.
  double reset = -1.0;
  t.getResetDistance(reset);
  EXPECT_EQ(reset, 0.0);

  // Initialisation clears the whole real-time record.
  ZORVIN::REALTIME_INFO_STRUCT out;
  // The output is filled with a non-zero byte first. Without it, a field the getter fails to write
  // might happen to be zero and go unnoticed.
  std::memset(&out, 0xA5, sizeof out);
  EXPECT_EQ(t.getRealtimeData(out), ZORVIN::kResultOk);
  const ZORVIN::REALTIME_INFO_STRUCT zero = {};
  EXPECT_EQ(std::memcmp(&out, &zero, sizeof out), 0);
}

TEST(TrackerMembers, DeferredConstructionWaitsForCreateTracker) {
  // The unsigned long argument selects the deferred constructor. These tests pass 7, 1 and 0 in
  // different places and expect no difference between them.
  ProbeTracker t(7ul);
  expectConstructionDefaults(t);
  EXPECT_FALSE(t.anyLockReady());
  EXPECT_EQ(t.prmManager, nullptr);
  // Before initialisation the real-time record keeps the defaults of the
  // constructor: 64-bit slot 31 holds 3.0, slots 27 to 36 otherwise zero.
  for (std::size_t slot = 27; slot <= 36; ++slot) {
    EXPECT_EQ(ZORVIN::readDouble64Slot(t.realtimeInfo, slot), slot == 31 ? 3.0 : 0.0);
  }

  // A successful CreateTracker leaves error as it was, here 42. Callers therefore have to go by
  // the return value, or preset error themselves, to tell success from failure.
  int error = 42;
  EXPECT_TRUE(t.CreateTracker(error));
  EXPECT_EQ(error, 42);
  EXPECT_TRUE(t.allLocksReady());
  EXPECT_NE(t.prmManager, nullptr);
  // The 3.0 that the constructor put into slot 31 is gone, which shows that CreateTracker ran the
  // initialisation that clears the record.
  EXPECT_EQ(ZORVIN::readDouble64Slot(t.realtimeInfo, 31), 0.0);
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(t.virtualLevelMatrix, identity, sizeof identity), 0);
}

// ---- lifecycle --------------------------------------------------------------------

// A driver's tracker that records the hooks CreateTracker runs.
class HookTracker : public ProbeTracker {
 public:
  // The deferred constructor is needed here. While a base constructor runs, virtual calls do not
  // reach the derived class, so hooks called from there would bypass these overrides and the
  // counters would stay at 0. With deferral they run from CreateTracker, on a finished object.
  explicit HookTracker(bool memAllocSucceeds) : ProbeTracker(0ul), succeed_(memAllocSucceeds) {}
  void InitTrackerData() override {
    ++initCalls;
    // The override has to pass the call on, because the base version does the real initialisation;
    // without it the locks expected at the end of the test would be missing.
    CTracker::InitTrackerData();
  }
  bool MemAlloc(int* error) override {
    ++memAllocCalls;
    // Written on failure only, so the successful case can check that error keeps its 0.
    if (!succeed_) *error = 99;
    return succeed_;
  }
  int initCalls = 0;
  int memAllocCalls = 0;

 private:
  bool succeed_;
};

TEST(TrackerLifecycle, CreateTrackerRunsTheDerivedHooks) {
  HookTracker ok(true);
  int error = 0;
  EXPECT_TRUE(ok.CreateTracker(error));
  EXPECT_EQ(ok.initCalls, 1);
  EXPECT_EQ(ok.memAllocCalls, 1);
  EXPECT_EQ(error, 0);

  HookTracker failing(false);
  // error still holds 0 from the first tracker, so the 99 seen next must come from the failing
  // MemAlloc. Its false also becomes the result of CreateTracker.
  EXPECT_FALSE(failing.CreateTracker(error));
  EXPECT_EQ(error, 99);
  // Initialisation itself went through; the derived class decides what a
  // failed allocation means.
  EXPECT_TRUE(failing.allLocksReady());
}

enum class Step { kCreate, kDestroy };

// One row of the table below: how the tracker is built, the calls made on it and the state
// expected afterwards.
struct LifecycleCase {
  // Becomes part of the test's name, so it must be unique in the table and consist of letters,
  // digits or underscores.
  const char* name;
  bool deferred;  // CTracker(unsigned long) instead of CTracker()
  // May be empty; the case then covers construction and destruction alone.
  std::vector<Step> steps;
  bool readyAtEnd;  // locks and manager exist before the destructor runs
};

class TrackerLifecycleOrder : public testing::TestWithParam<LifecycleCase> {};

// Each order must leave the locks and the manager either all present or all
// gone, never a second manager (its address would change) and never a
// release of something absent (ASan and the lock's own state would show it).
TEST_P(TrackerLifecycleOrder, CreatesAndReleasesEachResourceOnce) {
  const LifecycleCase& c = GetParam();
  auto tracker = c.deferred ? std::make_unique<ProbeTracker>(1ul) : std::make_unique<ProbeTracker>();
  // Tracks the manager that should currently exist: null after deferred construction, otherwise
  // the one the constructor made.
  const ZORVIN::CPrmManager* manager = tracker->prmManager;
  for (Step step : c.steps) {
    if (step == Step::kCreate) {
      int error = 0;
      EXPECT_TRUE(tracker->CreateTracker(error));
      ASSERT_NE(tracker->prmManager, nullptr);
      // A non-null value means the tracker was already initialised, so this CreateTracker call
      // must keep the existing manager. After deferred construction or Destroy there is nothing to
      // compare with.
      if (manager != nullptr) {
        EXPECT_EQ(tracker->prmManager, manager) << "a second manager";
      }
      manager = tracker->prmManager;
      EXPECT_TRUE(tracker->allLocksReady());
    } else {
      tracker->Destroy();
      EXPECT_EQ(tracker->prmManager, nullptr);
      // Asks for any lock, not for all of them: a single lock left behind would still make
      // allLocksReady false and slip through.
      EXPECT_FALSE(tracker->anyLockReady());
      // The old address must be forgotten. The next CreateTracker makes a new manager, which may
      // or may not land at the same address, so comparing the two would mean nothing.
      manager = nullptr;
    }
    // The object stays usable in every state.
    ZORVIN::REALTIME_RAWINFO raw;
    // This also runs right after Destroy, when no lock exists, so these operations must return
    // kResultOk without one. Only the status is checked here; the contents are the subject of the
    // snapshot tests.
    EXPECT_EQ(tracker->getRealtimeRawData(raw), ZORVIN::kResultOk);
    EXPECT_EQ(tracker->setRZTCompSlopeValues(1.0f, 2.0f), ZORVIN::kResultOk);
    double reset = 0.0;
    EXPECT_EQ(tracker->getResetDistance(reset), ZORVIN::kResultOk);
  }
  EXPECT_EQ(tracker->allLocksReady(), c.readyAtEnd);
  EXPECT_EQ(tracker->prmManager != nullptr, c.readyAtEnd);
  // Destroying the tracker inside the test body ties a failure to this case. After a sequence
  // ending in Destroy, the destructor must cope with finding nothing left to release.
  tracker.reset();  // the destructor releases what is left
}

// DeferredCreateDestroyCreate, for example, takes the manager from null to a first one, back to
// null and on to a second one, and ends ready. DefaultCreate starts with the constructor's manager
// and must still have that same one at the end.
const LifecycleCase kLifecycleCases[] = {
    {"DefaultOnly", false, {}, true},
    {"DefaultDestroy", false, {Step::kDestroy}, false},
    {"DefaultCreate", false, {Step::kCreate}, true},
    {"DefaultCreateDestroy", false, {Step::kCreate, Step::kDestroy}, false},
    {"DefaultDestroyTwice", false, {Step::kDestroy, Step::kDestroy}, false},
    {"DefaultDestroyCreate", false, {Step::kDestroy, Step::kCreate}, true},
    {"DeferredOnly", true, {}, false},
    {"DeferredDestroy", true, {Step::kDestroy}, false},
    {"DeferredCreate", true, {Step::kCreate}, true},
    {"DeferredCreateTwice", true, {Step::kCreate, Step::kCreate}, true},
    {"DeferredCreateDestroy", true, {Step::kCreate, Step::kDestroy}, false},
    {"DeferredCreateDestroyCreate", true, {Step::kCreate, Step::kDestroy, Step::kCreate}, true},
    {"DeferredCreateDestroyDestroy", true, {Step::kCreate, Step::kDestroy, Step::kDestroy}, false},
};

INSTANTIATE_TEST_SUITE_P(AllOrders, TrackerLifecycleOrder, testing::ValuesIn(kLifecycleCases),
                         [](const testing::TestParamInfo<LifecycleCase>& info) {
                           // Without this function the cases would be numbered; with it a failure
                           // is reported as, for instance,
                           // AllOrders/TrackerLifecycleOrder.CreatesAndReleasesEachResourceOnce/DeferredOnly.
                           return std::string(info.param.name);
                         });

TEST(TrackerLifecycle, SecondInitialisationKeepsTheLoadedManager) {
  ProbeTracker t;
  ZORVIN::CPrmManager* manager = t.prmManager;
  // Non-zero slopes go in first, so that the zero expected after the second initialisation is
  // evidence of a reset.
  t.setRZTCompSlopeValues(1.0f, 2.0f);
  t.InitTrackerData();
  EXPECT_EQ(t.prmManager, manager);
  // The values of initialisation are set again.
  EXPECT_EQ(t.rztSlopes[0], 0.0f);
  EXPECT_TRUE(t.allLocksReady());
}

// ---- snapshot getters --------------------------------------------------------------

template <typename Record>
void fillSlots(Record& record, std::uint32_t seed) {
  // Distinct bit patterns in every slot, NaN and denormal patterns included,
  // so that no slot can be dropped or converted unseen.
  for (std::size_t slot = 0; slot < sizeof(Record) / 4; ++slot) {
    // Multiplication binds tighter than ^, so seed and slot are each spread over the word before
    // being mixed. Unsigned overflow wraps by definition, which keeps the pattern the same on
    // every platform.
    const std::uint32_t value = seed * 0x9E3779B1u ^ static_cast<std::uint32_t>(slot) * 0x01000193u;
    // Every seventh slot becomes a quiet NaN. The shift leaves 20 bits, which fit below the NaN
    // bits as payload: for seed 1 and slot 0, 0x9E3779B1 >> 12 is 0x9E377 and the slot gets
    // 0x7FC9E377.
    ZORVIN::writeSlot<std::uint32_t>(record, slot, slot % 7 == 0 ? (0x7FC00000u | value >> 12) : value);
  }
}

template <typename Record>
void expectSameSlots(const Record& a, const Record& b) {
  for (std::size_t slot = 0; slot < sizeof(Record) / 4; ++slot) {
    // Compared as integers because a NaN is unequal even to itself as a float, and because 0.0 and
    // -0.0 would count as equal.
    EXPECT_EQ(ZORVIN::readSlot<std::uint32_t>(a, slot), ZORVIN::readSlot<std::uint32_t>(b, slot))
        << "slot " << slot;
  }
}

TEST(TrackerSnapshots, GettersAndSettersCopyEverySlotBitForBit) {
  ProbeTracker t;
  fillSlots(t.realtimeInfo, 1);
  fillSlots(t.realtimeRawInfo, 2);
  fillSlots(t.realtimeInfoInternal, 3);

  ZORVIN::REALTIME_INFO_STRUCT info;
  ZORVIN::REALTIME_RAWINFO raw;
  ZORVIN::REALTIMEINFOINTERNAL internal;
  std::memset(&info, 0, sizeof info);
  std::memset(&raw, 0, sizeof raw);
  std::memset(&internal, 0, sizeof internal);
  EXPECT_EQ(t.getRealtimeData(info), ZORVIN::kResultOk);
  EXPECT_EQ(t.getRealtimeRawData(raw), ZORVIN::kResultOk);
  EXPECT_EQ(t.getRealtimeDataInternal(internal), ZORVIN::kResultOk);
  expectSameSlots(info, t.realtimeInfo);
  expectSameSlots(raw, t.realtimeRawInfo);
  expectSameSlots(internal, t.realtimeInfoInternal);

  fillSlots(info, 4);
  fillSlots(raw, 5);
  fillSlots(internal, 6);
  EXPECT_EQ(t.setRealtimeData(info), ZORVIN::kResultOk);
  EXPECT_EQ(t.setRealtimeRawData(raw), ZORVIN::kResultOk);
  EXPECT_EQ(t.setRealtimeDataInternal(internal), ZORVIN::kResultOk);
  expectSameSlots(t.realtimeInfo, info);
  expectSameSlots(t.realtimeRawInfo, raw);
  expectSameSlots(t.realtimeInfoInternal, internal);

  // The air values alone: the rest of the record stays.
  EXPECT_EQ(t.setAirValues(21.5f, 755.0f, 40.0f), ZORVIN::kResultOk);
  ZORVIN::REALTIME_INFO_STRUCT expected = info;
  expected.airTemperature = 21.5f;
  expected.airPressure = 755.0f;
  expected.humidity = 40.0f;
  expectSameSlots(t.realtimeInfo, expected);
}

// ---- small operations and forwarders ------------------------------------------------

TEST(TrackerOperations, ApiObjectNameIsElevenWideCharacters) {
  ProbeTracker t;
  wchar_t name[16];
  // The filler shows where writing stops. The name takes indices 0 to 9 and its terminator index
  // 10, so index 11 must still be '#'. A caller needs room for at least eleven wide characters.
  for (wchar_t& c : name) c = L'#';
  t.getTrackerApiObject(name);
  EXPECT_EQ(std::wcscmp(name, L"SV-Tracker"), 0);
  EXPECT_EQ(name[10], L'\0');
  EXPECT_EQ(name[11], L'#');
  t.getTrackerApiObject(nullptr);  // ignored
}

TEST(TrackerOperations, BaseHooksAndPhotoValues) {
  ProbeTracker t;
  EXPECT_TRUE(t.IsADMModuleAvailable());
  EXPECT_EQ(t.GetThermalStatus(), t.admModule.getThermalStatus());
  EXPECT_EQ(t.GetThermalStatus(), 3);  // not evaluated yet
  ZORVIN::TCKESSENTIALDATA_STRUCT data = {};
  // Nothing is checked afterwards; the base version only has to accept an empty record and return.
  t.updateRawData(data, 0, false);

  // The two similarly named setters end in different places: setPhotoFactor reaches the photo
  // sensor, while setPhotoFactors fills the tracker's own photoFactors. The values used are exact
  // in binary, so equality is a fair test.
  EXPECT_EQ(t.setPhotoFactor(ZORVIN::F_VECTOR2{0.5f, 0.25f}), ZORVIN::kResultOk);
  ZORVIN::F_VECTOR2 factor = {};
  t.photoSensor.getFactor(factor);
  EXPECT_EQ(factor.x, 0.5f);
  EXPECT_EQ(factor.y, 0.25f);
  EXPECT_EQ(t.setPhotoFactors(ZORVIN::F_VECTOR4{1, 2, 3, 4}), ZORVIN::kResultOk);
  EXPECT_EQ(t.photoFactors.z, 3.0f);
}

TEST(TrackerOperations, AdmForwardersReachTheModule) {
  ProbeTracker t;
  const float coefs[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(t.setADMRotCoefs(nullptr, 6), ZORVIN::kResultNullBuffer);
  EXPECT_EQ(t.setADMRotCoefs(coefs, 5), ZORVIN::kResultInvalidArgument);
  EXPECT_EQ(t.setADMRotCoefs(coefs, 6), ZORVIN::kResultOk);

  float dist[14] = {};
  // Comparing with the module's own answer checks the forwarding without fixing which code a short
  // array gives.
  EXPECT_EQ(t.setADMDistParam(dist, 13), t.admModule.setDistFactors(dist, 13));
  EXPECT_EQ(t.setADMDistParam(dist, 14), ZORVIN::kResultOk);
  float intensity[12] = {};
  // The pointer is valid here, yet a count of 11 instead of 12 is reported as kResultNullBuffer,
  // whereas setADMRotCoefs answers a short count with kResultInvalidArgument.
  EXPECT_EQ(t.setADMIntensityParam(intensity, 11), ZORVIN::kResultNullBuffer);
  EXPECT_EQ(t.setADMIntensityParam(intensity, 12), ZORVIN::kResultOk);

  // With the cutoff at 0.2, an intensity of 0.19 counts both as a warning and as no reading. The
  // two setters that follow then move the limits separately: 0.25 warns below the new 0.3, and
  // 0.15 is a reading again above the new 0.1. The order of the calls matters for these
  // expectations.
  t.setADMCutoffIntensity(0.2f);
  EXPECT_TRUE(t.admModule.IsWarning(0.19f));
  EXPECT_TRUE(t.admModule.IsNoReading(0.19f));
  EXPECT_EQ(t.setADMWarningIntensity(0.3f), ZORVIN::kResultOk);
  EXPECT_TRUE(t.admModule.IsWarning(0.25f));
  EXPECT_EQ(t.setADMMinIntensity(0.1f), ZORVIN::kResultOk);
  EXPECT_FALSE(t.admModule.IsNoReading(0.15f));

  EXPECT_EQ(t.setADMLinearParam(0.001f, 0.5f), ZORVIN::kResultOk);
  float a = 0.0f, b = 0.0f;
  t.admModule.getLinearFactors(a, b);
  EXPECT_EQ(a, 0.001f);
  EXPECT_EQ(b, 0.5f);

  EXPECT_EQ(t.setSMRADMOffset(1.25f), ZORVIN::kResultOk);
  EXPECT_EQ(t.admModule.getSMROffset(), 1.25f);

  // Switched both ways, so that a getter with a fixed answer fails one of the two checks.
  t.setKX2HomingSwitchOn(true);
  EXPECT_TRUE(t.getKX2HomingSwitchOn());
  t.setKX2HomingSwitchOn(false);
  EXPECT_FALSE(t.getKX2HomingSwitchOn());

  float orParams[8] = {100, 0, 0, 0, 0, 0, 0, 0.5f};
  // The result for null is whatever the module returns; the tracker must pass it on unchanged.
  EXPECT_EQ(t.setOpticalRefParameters(nullptr), t.admModule.setOpticalRefParameters(nullptr));
  EXPECT_EQ(t.setOpticalRefParameters(orParams), ZORVIN::kResultOk);
  EXPECT_EQ(t.disableTrendComp(true), ZORVIN::kResultOk);
  EXPECT_EQ(t.getCurrentTrendWindowSize(), t.admModule.getCurrentTrendWindowSize());

  // The setters whose only result is 0.
  EXPECT_EQ(t.setABCInitialOffset(0.1f), ZORVIN::kResultOk);
  EXPECT_EQ(t.setABCOffset(0.2f), ZORVIN::kResultOk);
  EXPECT_EQ(t.setADMThermalParam(2.0f, 1.0f), ZORVIN::kResultOk);
  EXPECT_EQ(t.setThermalFactors(2.0f, 1.0f), ZORVIN::kResultOk);
  EXPECT_EQ(t.setAccADMOffset(0.3f), ZORVIN::kResultOk);
  EXPECT_EQ(t.setIntnBreakpts(0.5f, 1.0f), ZORVIN::kResultOk);
  EXPECT_EQ(t.setMaxWaitTime(0.5f), ZORVIN::kResultOk);
  EXPECT_EQ(t.setORTrendComp(false), ZORVIN::kResultOk);
  EXPECT_EQ(t.setTempThreshold(1.0f), ZORVIN::kResultOk);
  EXPECT_EQ(t.setThermRateBK(0.03f), ZORVIN::kResultOk);
  EXPECT_EQ(t.setThermalComp(false), ZORVIN::kResultOk);
  t.AdmBirdbathCalibSwitch(true);
  t.setADMInitDoneFlag(true);
  EXPECT_FALSE(t.admModule.getADMInitiFlag());

  // Two pieces take three breakpoints and four coefficients each, highest power first. 500 lies in
  // the first piece, from 0 to 1000, whose coefficients 0, 0, 1, 0 give 1 * 500 + 0 = 500.
  float breakpoints[3] = {0, 1000, 2000};
  float polyCoefs[8] = {0, 0, 1, 0, 0, 0, 1, 1000};
  int count = 2;
  t.setADMPiecewisePolyfitFactors(count, breakpoints, polyCoefs);
  EXPECT_EQ(t.admModule.getADMPiecewisePolyfitComp(500.0f), 500.0f);
}

TEST(TrackerOperations, TrendRestoreReachesTheModule) {
  ProbeTracker t;
  double times[10], lengths[10], temperatures[10], intensities[10];
  unsigned int valid[10];
  // Ten valid samples on a straight line: the length grows by 0.001 per 0.1 of time, while
  // temperature and intensity stay constant.
  for (int i = 0; i < 10; ++i) {
    times[i] = 0.1 * i;
    lengths[i] = 100.0 + 0.001 * i;
    temperatures[i] = 1.0;
    intensities[i] = 1.0;
    valid[i] = 1;
  }
  // 10 is the number of samples in each array and 5 the window size, which the tracker must report
  // afterwards.
  EXPECT_EQ(t.initializeORTrendBuffers(times, lengths, temperatures, intensities, valid, 10, 5),
            ZORVIN::kResultOk);
  EXPECT_TRUE(t.admModule.trendValid);
  EXPECT_EQ(t.getCurrentTrendWindowSize(), 5);
}

TEST(TrackerOperations, LandformLoadsThroughTheTracker) {
  ProbeTracker t;
  const std::string file = std::string(TRACKERCOMP_EXAMPLES_DIR) + "/landform.dat";
  // Each char is widened on its own, which gives the right path only for plain ASCII names.
  // &path[0] below then yields a writable, null-terminated buffer.
  std::wstring path(file.begin(), file.end());
  float lowLimit = -1.0f;
  t.loadADM2DCompPrm(&path[0], lowLimit);
  EXPECT_EQ(t.admModule.landformLoaded, 1);
  // The limit handed back through the argument must be the one the module itself uses. The check
  // on landformLoaded is needed as well, since a failed load also fills in a limit.
  EXPECT_EQ(t.admModule.get2DMappingIntensityLowLimit(), lowLimit);
}

TEST(TrackerOperations, LandformPathThatDoesNotExistLeavesTheLowLimit) {
  ProbeTracker t;
  tcsupport::TempDir dir;
  const std::string missing = dir.file("missing.dat");
  std::wstring path(missing.begin(), missing.end());
  float lowLimit = -1.0f;
  t.loadADM2DCompPrm(&path[0], lowLimit);
  // The -1 is overwritten even though nothing could be loaded: the caller receives the module's
  // limit of 0.15.
  EXPECT_EQ(lowLimit, 0.15f);
  EXPECT_EQ(t.admModule.get2DMappingIntensityLowLimit(), 0.15f);
}

TEST(TrackerOperations, DataFileSwitchForwardsToTheModule) {
  tcsupport::TempDir dir;
  // The data files go to the current directory, so the switch must happen before setDataFile.
  // Declaration order matters as well: locals are destroyed in reverse, so the tracker goes first,
  // then the guard, and the temporary directory last.
  tcsupport::CurrentDirGuard inDir(dir.path());
  ProbeTracker t;
  t.setDataFile(true, 100, false);
  EXPECT_TRUE(t.getDataFile());
  EXPECT_TRUE(t.admModule.getADMDataCollectFlag());
  t.setDataFile(false, 0, false);
  EXPECT_FALSE(t.getDataFile());
  EXPECT_FALSE(t.admModule.getADMDataCollectFlag());
  // One signal and one reference file were started.
  EXPECT_EQ(dir.entries().size(), 2u);
}

}  // namespace
