"""The tool's streaming replay against pandas on the same sample table.

One sample file of about a million simulated samples; then, in turn and
REPETITIONS times each, `trackercomp adm replay --no-data-files` (read,
compensate, write compensated.tsv) and pandas' read_csv of the file with
to_csv of five of its columns. Each side runs as a child process, so that
its peak memory is its own (wait4's rusage). Prints the medians, their
ratio and both peaks; the replay is meant to be at least 5 times faster.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

PANDAS = r"""
import sys
import pandas as pd
table = pd.read_csv(sys.argv[1], sep="\t", comment="#", na_values=["-"])
table[["time_ms", "intensity_counts", "temperature_v", "distance_mm", "true_mm"]].to_csv(
    sys.argv[2], sep="\t", index=False)
"""

TARGET_RATIO = 5.0


def timed(command):
    """Wall time in seconds and peak resident memory in MB of one child."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(command))
    return elapsed, usage.ru_maxrss / 1024.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("examples")
    parser.add_argument("--repetitions", type=int, default=5)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        samples = os.path.join(work, "session.tsv")
        # 100 Hz for 2.78 h: about a million samples.
        subprocess.run([args.tool, "simulate", "--hours", "2.78", "--rate", "100", "--no-fly",
                        "-o", samples], check=True, stdout=subprocess.DEVNULL)
        with open(samples, "rb") as counted:
            rows = sum(1 for line in counted if not line.startswith(b"#")) - 1
        prm = os.path.join(args.examples, "example.prm")
        replay = [args.tool, "adm", "replay", "--prm", prm, "--samples", samples,
                  "--no-data-files", "--force", "-o", os.path.join(work, "replay")]
        pandas = ["/usr/bin/python3", "-c", PANDAS, samples, os.path.join(work, "pandas.tsv")]
        tool_runs, pandas_runs = [], []
        for _ in range(args.repetitions):
            tool_runs.append(timed(replay))
            pandas_runs.append(timed(pandas))
    tool_time = statistics.median(t for t, _ in tool_runs)
    pandas_time = statistics.median(t for t, _ in pandas_runs)
    ratio = pandas_time / tool_time
    print(f"== bench-replay: {rows} samples, median of {args.repetitions} runs each")
    print(f"  adm replay --no-data-files  {tool_time:7.3f} s   peak {max(m for _, m in tool_runs):7.1f} MB")
    print(f"  pandas read_csv + to_csv    {pandas_time:7.3f} s   peak {max(m for _, m in pandas_runs):7.1f} MB")
    mark = "" if ratio >= TARGET_RATIO else f"   (target: at least {TARGET_RATIO:g}x)"
    print(f"  replay is {ratio:.2f}x faster{mark}")


if __name__ == "__main__":
    main()
