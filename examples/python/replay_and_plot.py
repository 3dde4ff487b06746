#!/usr/bin/env python3
"""Replays a simulated session of the example tracker and plots the ADM error.

The session comes from `trackercomp simulate` (the tool on the PATH, or
--tool), or from a sample file of your own with a true_mm column
(--samples). Its raw ADM samples go through the example tracker's
compensation with trackercomp.Tracker.process_adm, and the error against
the true distance is drawn before and after compensation, with the thermal
stages, into a PNG.

    examples/python/replay_and_plot.py -o out/adm_error.png
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

import trackercomp

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def simulate(tool, folder, hours, rate):
    """A session of the example tracker written by the tool; returns its path."""
    path = os.path.join(folder, "session.tsv")
    files = ["--prm", os.path.join(EXAMPLES, "example.prm"),
             "--bspline", os.path.join(EXAMPLES, "example_bspline.dat"),
             "--landform", os.path.join(EXAMPLES, "landform.dat")]
    subprocess.run([tool, "simulate", *files, "--no-fly", "--hours", str(hours),
                    "--rate", str(rate), "-o", path], check=True)
    return path


def plot(samples, results, path):
    import matplotlib

    matplotlib.use("Agg")  # files only, no display needed
    import matplotlib.pyplot as plt

    signal = ~samples["ref"] & np.isfinite(samples["true_mm"])
    hours = samples["time_ms"][signal] / 3.6e6
    truth = samples["true_mm"][signal]
    before = samples["distance_mm"][signal] - truth
    after = results["compensated_mm"][signal] - truth
    stage = results["stage"][signal]

    figure, (top, bottom) = plt.subplots(2, 1, figsize=(10, 7), sharex=True,
                                         gridspec_kw={"height_ratios": [3, 1]})
    top.plot(hours, before * 1000, ",", color="tab:orange", label="raw ADM distance")
    top.plot(hours, after * 1000, ",", color="tab:green", label="compensated")
    top.axhline(0.0, color="0.5", linewidth=0.8)
    top.set_ylabel("error against the truth (µm)")
    top.set_title("ADM error before and after compensation (example tracker)")
    top.legend(markerscale=30, loc="upper right")
    rms = lambda e: float(np.sqrt(np.mean(e[np.isfinite(e)] ** 2))) * 1000
    top.text(0.01, 0.03, f"rms: raw {rms(before):.1f} µm, compensated {rms(after):.1f} µm",
             transform=top.transAxes)
    bottom.step(hours, stage, where="post", color="tab:blue")
    bottom.set_yticks([0, 1, 2, 3], ["0 stable", "1 warming", "2 waiting", "3 off"])
    bottom.set_ylabel("thermal stage")
    bottom.set_xlabel("time (h)")
    for axis in (top, bottom):
        axis.grid(True, alpha=0.3)
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    plt.close(figure)
    return rms(before), rms(after)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-o", "--out", default="adm_error.png", help="PNG to write")
    parser.add_argument("--samples", help="a sample file with true_mm instead of a simulation")
    parser.add_argument("--tool", default=shutil.which("trackercomp"),
                        help="the trackercomp tool (default: on the PATH)")
    parser.add_argument("--hours", type=float, default=3.0, help="simulated session length")
    parser.add_argument("--rate", type=float, default=10.0, help="simulated samples per second")
    options = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        if options.samples is None:
            if not options.tool:
                sys.exit("no trackercomp tool on the PATH: give --tool or --samples")
            options.samples = simulate(options.tool, folder, options.hours, options.rate)
        samples = trackercomp.read_samples(options.samples)

    tracker = trackercomp.Tracker(os.path.join(EXAMPLES, "example.prm"),
                                  bspline=os.path.join(EXAMPLES, "example_bspline.dat"),
                                  landform=os.path.join(EXAMPLES, "landform.dat"))
    results = tracker.process_adm(samples)
    raw, compensated = plot(samples, results, options.out)
    print(f"{len(samples)} samples; error rms {raw:.1f} µm raw, {compensated:.1f} µm "
          f"compensated; wrote {options.out}")


if __name__ == "__main__":
    main()
