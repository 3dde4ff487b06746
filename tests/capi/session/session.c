/* A driver written in C against trackercomp_c.h alone: loads the example
 * tracker, runs a short simulated ADM session through the batch path and
 * one sample at a time, evaluates the landform, the air factor and the
 * angle corrections, and writes every input and result as bit patterns.
 *
 *   session EXAMPLES_DIR RESULTS_FILE
 *
 * reference.cpp recomputes each line with the C++ API and compares the
 * bits; the same program built for Windows by another toolchain must write
 * the same file. The session is made with + - * / only, which every IEEE
 * platform rounds alike, so no maths library enters the inputs. */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "trackercomp/trackercomp_c.h"

/* At half a second per sample this makes 1200 seconds, or eight full cycles of 300 samples. */
#define SAMPLES 2400
#define STEP_CAPACITY 64

/* memcpy reads the bits without the undefined behaviour of accessing a float through an integer
   pointer. */
static uint32_t bits32(float value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

static uint64_t bits64(double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

/* Gives 1 for success and 0 for failure, so that a caller can fold it into ok with &=. Unlike &&,
   that still runs the later calls after a failure, and each failure gets its own message. */
static int check(int32_t status, const char* what) {
  if (status == TC_OK) return 1;
  fprintf(stderr, "session: %s: %s (%d)\n", what, tc_status_string(status), (int)status);
  return 0;
}

static int mem_alloc_calls = 0;

/* The user pointer is the address of mem_alloc_calls, handed over in hooks.user; main checks the
   count after both trackers exist. */
static int32_t count_mem_alloc(void* user, tc_tracker* tracker, int32_t* error) {
  (void)tracker;
  ++*(int*)user;
  *error = 0;
  return 1;
}

/* An ADM warming up over half an hour at 2 Hz, the target moving between
 * 2 m and 40 m, with a visit to the optical reference every 300 samples. */
static void make_session(tc_adm_sample* samples) {
  int i;
  for (i = 0; i < SAMPLES; ++i) {
    tc_adm_sample* s = &samples[i];
    const float t = (float)i * 0.5f;      /* s */
    /* Rises quickly at first and then flattens: 0 at the start, 0.5 at sample 1200 (t = 600),
       about 0.667 at the last sample. */
    const float warm = t / (t + 600.0f);  /* 0 .. about 2/3 */
    const int phase = i % 300;
    /* Runs from 0 to 149/150 and starts again, twice in each cycle of 300. The last 20 samples of
       the cycle are reference samples, which do not use it. */
    const float sweep = (float)(i % 150) / 150.0f;
    memset(s, 0, sizeof *s);
    /* Counted in integers, 500 ms per sample to match the 0.5 s of t, so the last sample is at
       1199500 ms. */
    s->raw.time_ms = (uint32_t)i * 500u;
    s->ref = phase >= 280 ? 1 : 0;
    s->source = 0;
    s->use_acc = (i % 7 == 3) ? 1 : 0;
    s->raw.temperature_v = 0.6f + 0.25f * warm;
    s->raw.thermal_rate_counts = 830.0f - 300.0f * warm;
    s->raw.aux3 = 0.0f;
    s->raw.aux4_counts = 15700.0f + (float)(i % 11);
    s->raw.aux5_counts = 13800.0f - (float)(i % 13);
    if (s->ref) {
      s->raw.intensity_counts = 25100.0f + (float)(i % 17) * 9.0f;
      s->raw.distance_mm = 209.967f + 0.00005f * (float)(i % 9) - 0.01f * warm;
    } else {
      s->raw.intensity_counts = 24000.0f - 9000.0f * sweep;
      /* For sample 75 the sweep is 0.5, which gives 2000 + 19000 = 21000 mm plus a warm-up drift
         of under 0.002 mm. */
      s->raw.distance_mm = 2000.0f + 38000.0f * sweep + 0.03f * warm;
    }
  }
}

int main(int argc, char** argv) {
  static tc_adm_sample samples[SAMPLES];
  static tc_adm_result batch[SAMPLES];
  char prm[1024], bspline[1024], landform_path[1024];
  tc_tracker_hooks hooks;
  tc_tracker* tracker = NULL;
  tc_tracker* single = NULL;
  tc_landform* landform = NULL;
  tc_load_step steps[STEP_CAPACITY];
  size_t step_count = 0, evaluated = 0, i;
  int32_t error = 0;
  FILE* out;
  int ok = 1;

  if (argc != 3) {
    fprintf(stderr, "usage: session EXAMPLES_DIR RESULTS_FILE\n");
    return 2;
  }
  if (tc_version() != TC_VERSION) {
    fprintf(stderr, "session: header %d, library %d\n", TC_VERSION, (int)tc_version());
    return 1;
  }
  snprintf(prm, sizeof prm, "%s/example.prm", argv[1]);
  snprintf(bspline, sizeof bspline, "%s/example_bspline.dat", argv[1]);
  snprintf(landform_path, sizeof landform_path, "%s/landform.dat", argv[1]);
  /* Binary mode keeps a newline as one byte on Windows too; text mode would write CR LF there and
     the files of two platforms would differ. */
  out = fopen(argv[2], "wb");
  if (out == NULL) {
    fprintf(stderr, "session: cannot write %s\n", argv[2]);
    return 1;
  }
  fprintf(out, "version %s\n", tc_version_string());

  memset(&hooks, 0, sizeof hooks);
  hooks.struct_size = sizeof hooks;
  hooks.user = &mem_alloc_calls;
  hooks.mem_alloc = count_mem_alloc;
  /* Only the first tracker gets the hooks. The second is made with NULL, so the count must be
     exactly 1 after both calls. */
  if (!check(tc_tracker_create(&hooks, &tracker, &error), "create") ||
      !check(tc_tracker_create(NULL, &single, &error), "create")) {
    return 1;
  }
  if (mem_alloc_calls != 1) {
    fprintf(stderr, "session: the mem_alloc hook ran %d times\n", mem_alloc_calls);
    ok = 0;
  }
  /* Both trackers load the same files, because their distances are compared bit for bit below.
     Only this one records its load steps. */
  ok &= check(tc_tracker_load(tracker, prm, bspline, landform_path, NULL, TC_LEVEL_PARAMS_AUTO,
                              steps, STEP_CAPACITY, &step_count), "load");
  ok &= check(tc_tracker_load(single, prm, bspline, landform_path, NULL, TC_LEVEL_PARAMS_AUTO,
                              NULL, 0, NULL), "load");
  fprintf(out, "steps %u\n", (unsigned)step_count);

  make_session(samples);
  ok &= check(tc_tracker_process_adm(tracker, samples, batch, SAMPLES, 0), "process");
  /* ok is tested at the head of the loop, so the first sample that fails is still written to the
     file before the loop ends. */
  for (i = 0; i < SAMPLES && ok; ++i) {
    const tc_adm_sample* s = &samples[i];
    const tc_adm_result* r = &batch[i];
    float one_by_one = 0.0f;
    ok &= check(tc_tracker_set_raw_data(single, &s->raw, s->use_acc, s->ref, s->source), "sample");
    ok &= check(tc_tracker_get_adm_distance(single, &one_by_one), "distance");
    /* The batch has already run on the other tracker; feeding the same samples in the same order
       to this one must give identical bits, not just close values. */
    if (bits32(one_by_one) != bits32(r->compensated_mm)) {
      fprintf(stderr, "session: sample %u: batch and single paths differ\n", (unsigned)i);
      ok = 0;
    }
    /* reference.cpp reads these fields by position, so a change of order or number here needs the
       same change there. The results follow the colon. */
    fprintf(out,
            "adm %" PRIu32 " %d %d %d %08" PRIx32 " %08" PRIx32 " %08" PRIx32 " %08" PRIx32
            " %08" PRIx32 " %08" PRIx32 " %08" PRIx32 " : %d %08" PRIx32 " %08" PRIx32
            " %08" PRIx32 " %08" PRIx32 "\n",
            s->raw.time_ms, s->ref, s->source, (int)s->use_acc, bits32(s->raw.intensity_counts),
            bits32(s->raw.temperature_v), bits32(s->raw.thermal_rate_counts),
            bits32(s->raw.aux3), bits32(s->raw.aux4_counts), bits32(s->raw.aux5_counts),
            bits32(s->raw.distance_mm), (int)r->stage, bits32(r->intensity_v),
            bits32(r->after_thermal_mm), bits32(r->after_2d_mm), bits32(r->compensated_mm));
  }

  ok &= check(tc_landform_load(landform_path, &landform), "landform");
  /* After a failed load this part is skipped; ok is already 0 by then. */
  if (landform != NULL) {
    double x[40], y[40], z[40];
    for (i = 0; i < 40; ++i) {
      /* x runs from 0.1 to 2.44 and y from 61000 down to -1400, so points both on and off the grid
         are evaluated. */
      x[i] = 0.1 + 0.06 * (double)i;       /* part of it below the grid */
      y[i] = 61000.0 - 1600.0 * (double)i; /* and beyond it */
    }
    ok &= check(tc_landform_eval(landform, x, y, z, 40, &evaluated), "eval");
    for (i = 0; i < 40; ++i) {
      fprintf(out, "landform %016" PRIx64 " %016" PRIx64 " : %016" PRIx64 "\n", bits64(x[i]),
              bits64(y[i]), bits64(z[i]));
    }
    fprintf(out, "evaluated %u\n", (unsigned)evaluated);
    tc_landform_free(landform);
  }

  {
    float p[16], t[16], h[16];
    double f[16];
    for (i = 0; i < 16; ++i) {
      p[i] = 700.0f + 5.0f * (float)i;
      t[i] = 10.0f + 1.5f * (float)i;
      h[i] = 20.0f + 4.0f * (float)i;
    }
    /* This call takes no tracker, while reference.cpp gets the same factor from its tracker's
       EnvCompFactor. */
    ok &= check(tc_air_factor_n(p, t, h, f, 16), "air");
    for (i = 0; i < 16; ++i) {
      fprintf(out, "air %08" PRIx32 " %08" PRIx32 " %08" PRIx32 " : %016" PRIx64 "\n",
              bits32(p[i]), bits32(t[i]), bits32(h[i]), bits64(f[i]));
    }
  }

  {
    double az[12], el[12], caz[12], cel[12], raz[12], rel[12];
    float d[12], cd[12];
    for (i = 0; i < 12; ++i) {
      /* The twelve points span az -170 to 160, el -40 to 42.5 and distances of 1500 to 29000. */
      az[i] = -170.0 + 30.0 * (double)i;
      el[i] = -40.0 + 7.5 * (double)i;
      d[i] = 1500.0f + 2500.0f * (float)i;
    }
    ok &= check(tc_tracker_correct_angles_n(tracker, az, el, d, 0, caz, cel, cd, 12), "angles");
    /* Feeds the corrected angles back in, with the original distances d rather than cd;
       reference.cpp does the same. */
    ok &= check(tc_tracker_raw_angles_n(tracker, caz, cel, d, raz, rel, 12), "raw angles");
    for (i = 0; i < 12; ++i) {
      fprintf(out,
              "angles %016" PRIx64 " %016" PRIx64 " %08" PRIx32 " : %016" PRIx64 " %016" PRIx64
              " %08" PRIx32 " %016" PRIx64 " %016" PRIx64 "\n",
              bits64(az[i]), bits64(el[i]), bits32(d[i]), bits64(caz[i]), bits64(cel[i]),
              bits32(cd[i]), bits64(raz[i]), bits64(rel[i]));
    }
  }

  tc_tracker_free(tracker);
  tc_tracker_free(single);
  /* Buffered output may reach the disk only at the close, so a write error can first show here and
     must fail the run. */
  if (fclose(out) != 0) ok = 0;
  if (!ok) return 1;
  printf("session: %d samples, %u landform points on the grid, results in %s\n", SAMPLES,
         (unsigned)evaluated, argv[2]);
  return 0;
}
