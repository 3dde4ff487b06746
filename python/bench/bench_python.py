#!/usr/bin/python3
"""The Python package's batch calls against the same loops in C++.

Landform.eval on POINTS points and Tracker.process_adm on SAMPLES samples
(a structured array as read_samples gives it: checking and packing the
columns are part of the cost), each measured REPETITIONS times, interleaved
with the C++ loop over the same data (trackercomp_python_loops, which reads
the files this script writes); the fastest repetition of each side counts,
as in scripts/bench's ratio table. The target: at most 1.2x the C++ loop;
a miss is marked, results that differ from the C++ loop's fail the run.

Then process_adm while another Python thread spins (the interpreter lock
must stay released for the whole call: at most 1.3x its time alone), and
read_samples against pandas.read_csv on the same sample file of
FILE_SAMPLES samples with every column, each read in a fresh process: at
least 2x faster, with a peak memory (above the process before the read) of
at most 1.5 times the arrays read_samples returns.

usage: bench_python.py LOOPS_PROGRAM [--points N] [--samples N] [--file-samples N]
                       [--repetitions N]
(the library: as the package finds it, e.g. TRACKERCOMP_LIBRARY)
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np

import trackercomp

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
TARGET = 1.2


def example(name):
    return os.path.join(EXAMPLES, name)


def session(n, seed=1):
    """A synthetic session of n samples at 10 Hz: a warming ADM, noise, reference visits."""
    rng = np.random.default_rng(seed)
    t = np.arange(n, dtype=np.float64) * 100.0
    hours = t / 3.6e6
    ref = (np.arange(n) % 4000) < 30  # 3 s on the reference every 400 s
    return {
        "time_ms": t.astype(np.uint32),
        "ref": ref,
        "intensity_counts": np.where(ref, 24000.0, 22000.0) + rng.normal(0, 300, n),
        "temperature_v": 0.6 + 0.06 * (1 - np.exp(-hours / 0.4)) + rng.normal(0, 1e-5, n),
        "thermal_rate_counts": 800.0 + rng.normal(0, 5, n),
        "aux4_counts": 15700.0 + rng.normal(0, 20, n),
        "aux5_counts": 13800.0 + rng.normal(0, 20, n),
        "distance_mm": np.where(ref, 210.0, 12360.0 + 50 * np.sin(hours)) + rng.normal(0, 0.002, n),
    }


# One read of the sample file in a fresh interpreter: its time and its peak
# memory above the process as it stood before the read.
READ = r"""
import json, sys, time
import numpy
if sys.argv[1] == "trackercomp":
    import trackercomp
else:
    import pandas
def status_kb(key):
    with open("/proc/self/status") as f:
        return next(int(l.split()[1]) for l in f if l.startswith(key + ":"))
# The peak so far goes: from here on it is the read's (Linux's VmHWM).
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")
before = status_kb("VmRSS")
start = time.perf_counter()
if sys.argv[1] == "trackercomp":
    data = trackercomp.read_samples(sys.argv[2])
    size = data.nbytes
else:
    data = pandas.read_csv(sys.argv[2], sep="\t", comment="#")
    size = int(data.memory_usage(index=False).sum())
seconds = time.perf_counter() - start
peak = status_kb("VmHWM") - before
print(json.dumps({"seconds": seconds, "peak_kb": peak, "bytes": size, "rows": len(data)}))
"""


def read_in_process(reader, path):
    done = subprocess.run([sys.executable, "-c", READ, reader, path], capture_output=True,
                          text=True, check=True)
    return json.loads(done.stdout)


def with_a_busy_thread(run):
    """The seconds run() takes while another Python thread spins on the
    interpreter (started before and stopped after the timing)."""
    stop = threading.Event()
    spinning = threading.Event()

    def spin():
        count = 0
        spinning.set()
        while not stop.is_set():
            count += 1

    spinner = threading.Thread(target=spin)
    spinner.start()
    spinning.wait()
    try:
        start = time.perf_counter()
        run()
        return time.perf_counter() - start
    finally:
        stop.set()
        spinner.join()


def cpp(program, *arguments):
    done = subprocess.run([program, *arguments], capture_output=True, text=True, check=True)
    ns, checksum = done.stdout.split()
    return int(ns) / 1e9, float(checksum)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("loops")
    parser.add_argument("--points", type=int, default=1_000_000)
    parser.add_argument("--samples", type=int, default=1_000_000)
    parser.add_argument("--file-samples", type=int, default=1_000_000)
    parser.add_argument("--repetitions", type=int, default=5)
    options = parser.parse_args()

    rng = np.random.default_rng(2)
    x = rng.uniform(0.15, 2.5, options.points)
    y = rng.uniform(0.0, 60000.0, options.points)
    # As read_samples gives them: the library's types in a structured array.
    columns = session(options.samples)
    samples = np.zeros(options.samples, dtype=trackercomp.SAMPLE_DTYPE)
    for name, values in columns.items():
        samples[name] = values
    landform = trackercomp.Landform(example("landform.dat"))
    files = (example("example.prm"), example("example_bspline.dat"), example("landform.dat"))
    with tempfile.TemporaryDirectory() as folder:
        points_file = os.path.join(folder, "points.bin")
        np.stack([x, y], axis=1).tofile(points_file)
        samples_file = os.path.join(folder, "samples.bin")
        trackercomp.Tracker.pack_samples(samples).tofile(samples_file)

        best = {"landform_py": np.inf, "landform_cpp": np.inf, "adm_py": np.inf, "adm_cpp": np.inf}
        checks = {}
        for _ in range(options.repetitions):
            seconds, checks["landform_cpp"] = cpp(options.loops, "landform", files[2], points_file)
            best["landform_cpp"] = min(best["landform_cpp"], seconds)
            start = time.perf_counter()
            z = landform.eval(x, y)
            best["landform_py"] = min(best["landform_py"], time.perf_counter() - start)
            checks["landform_py"] = float(np.nansum(z))

            seconds, checks["adm_cpp"] = cpp(options.loops, "adm", *files, samples_file)
            best["adm_cpp"] = min(best["adm_cpp"], seconds)
            tracker = trackercomp.Tracker(*files[:1], bspline=files[1], landform=files[2])
            start = time.perf_counter()
            result = tracker.process_adm(samples)
            best["adm_py"] = min(best["adm_py"], time.perf_counter() - start)
            tracker.close()
            finite = np.isfinite(result["compensated_mm"])
            checks["adm_py"] = float(np.sum(result["compensated_mm"][finite].astype(np.float64)
                                            - result["after_thermal_mm"][finite]))

        # process_adm alone and beside a spinning thread, interleaved.
        alone = busy = np.inf
        for _ in range(options.repetitions):
            for key in ("alone", "busy"):
                tracker = trackercomp.Tracker(*files[:1], bspline=files[1], landform=files[2])
                if key == "alone":
                    start = time.perf_counter()
                    tracker.process_adm(samples)
                    alone = min(alone, time.perf_counter() - start)
                else:
                    busy = min(busy, with_a_busy_thread(lambda: tracker.process_adm(samples)))
                tracker.close()

        # The readers on one file of every column, each in a process of its own.
        sample_file = os.path.join(folder, "session.tsv")
        trackercomp.write_samples(sample_file, _file_session(options.file_samples))
        reads = {"trackercomp": [], "pandas": []}
        for _ in range(max(1, min(options.repetitions, 3))):
            for reader in reads:
                reads[reader].append(read_in_process(reader, sample_file))
        file_mb = os.path.getsize(sample_file) / 1e6

    differ = 0
    print("Python batch calls / the C++ loops (fastest of %d, interleaved)" % options.repetitions)
    print("%-44s %10s %10s %8s %8s" % ("", "python", "c++", "ratio", "target"))
    for label, key, count in (("Landform.eval, %d points" % options.points, "landform", options.points),
                              ("Tracker.process_adm, %d samples" % options.samples, "adm", options.samples)):
        py, native = best[key + "_py"], best[key + "_cpp"]
        ratio = py / native
        mark = "" if ratio <= TARGET else "  MISSED"
        print("%-44s %8.1f ms %8.1f ms %8.3f %8s%s" % (label, py * 1e3, native * 1e3, ratio,
                                                       "<= %.1f" % TARGET, mark))
        # Both sides computed the same numbers (sums in other orders: a relative tolerance).
        if not np.isclose(checks[key + "_py"], checks[key + "_cpp"], rtol=1e-9, atol=1e-9):
            print("  results differ: %r against %r" % (checks[key + "_py"], checks[key + "_cpp"]))
            differ += 1
    ratio = busy / alone
    print("%-44s %8.1f ms %8.1f ms %8.3f %8s%s" % (
        "process_adm beside a busy thread / alone", busy * 1e3, alone * 1e3, ratio, "<= 1.3",
        "" if ratio <= 1.3 else "  MISSED"))

    ours = min(reads["trackercomp"], key=lambda r: r["seconds"])
    theirs = min(reads["pandas"], key=lambda r: r["seconds"])
    peak = max(r["peak_kb"] for r in reads["trackercomp"]) * 1024 / ours["bytes"]
    speed = theirs["seconds"] / ours["seconds"]
    print("\nread_samples / pandas.read_csv, %d samples (%.0f MB), fastest of %d in fresh processes"
          % (ours["rows"], file_mb, len(reads["pandas"])))
    print("  read_samples %8.1f ms, pandas.read_csv %8.1f ms: %.2fx faster%s (target >= 2)" % (
        ours["seconds"] * 1e3, theirs["seconds"] * 1e3, speed, "" if speed >= 2 else "  MISSED"))
    print("  peak memory of read_samples: %.2fx its arrays (%.0f MB)%s (target <= 1.5); "
          "pandas.read_csv: %.2fx its frame" % (
              peak, ours["bytes"] / 1e6, "" if peak <= 1.5 else "  MISSED",
              max(r["peak_kb"] for r in reads["pandas"]) * 1024 / theirs["bytes"]))
    if ours["rows"] != theirs["rows"]:
        print("  the readers read %d and %d rows" % (ours["rows"], theirs["rows"]))
        differ += 1
    # Like scripts/bench's table: a missed target is marked, not a failure.
    return 1 if differ else 0


def _file_session(n):
    """The synthetic session with every column of the format, for the readers."""
    columns = session(n, seed=3)
    rng = np.random.default_rng(4)
    columns["ifm_mm"] = np.where(rng.random(n) < 0.5, np.nan, columns["distance_mm"] + 0.01)
    columns["true_mm"] = np.where(columns["ref"], np.nan, columns["distance_mm"] - 0.003)
    columns["home_age_ms"] = np.floor(rng.uniform(0, 7.2e6, n))
    return columns


if __name__ == "__main__":
    sys.exit(main())
