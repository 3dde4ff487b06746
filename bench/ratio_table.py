#!/usr/bin/env python3
"""Ratio table of one benchmark run (Google Benchmark JSON, with repetitions).

Each benchmark's time is the fastest of its repetitions: other work on the
machine only ever adds time, so the minimum is the steadiest estimate of
what the code itself costs. CPU time for computations, wall-clock time for
the file benchmarks (marked real_time), whose cost is waiting for the disk.
Every ratio compares two benchmarks of the same run.

usage: ratio_table.py RESULTS.json
"""
import json
import sys

# (label, numerator, denominator or a time in ns, comparison, target)
RATIOS = [
    ("Zxy 100x100 rectangular: reference scan / indexed", "BM_ZxyLinear/rectangular_100", "BM_Zxy/rectangular_100", ">=", 50.0),
    ("Zxy 100x100 curvilinear: reference scan / indexed", "BM_ZxyLinear/curvilinear_100", "BM_Zxy/curvilinear_100", ">=", 50.0),
    ("Zxy indexed rectangular: 100x100 / 10x10", "BM_Zxy/rectangular_100", "BM_Zxy/rectangular_10", "<=", 2.0),
    ("Zxy indexed curvilinear: 100x100 / 10x10", "BM_Zxy/curvilinear_100", "BM_Zxy/curvilinear_10", "<=", 2.0),
    ("setRawData rectangular 100x100 / no landform", "BM_SetRawData/rectangular_100", "BM_SetRawData/none", "<=", 5.0),
    ("setRawData curvilinear 100x100 / no landform", "BM_SetRawData/curvilinear_100", "BM_SetRawData/none", "<=", 6.5),
    ("levelCalibration / GSL cspline, 20 breakpoints", "BM_LevelCalibration/20", "BM_GslCspline/20", "<=", 1.5),
    ("levelCalibration / GSL cspline, 200 breakpoints", "BM_LevelCalibration/200", "BM_GslCspline/200", "<=", 1.5),
    ("tc_landform_eval / the C++ Zxy loop, 1e6 points", "BM_CLandformEval", "BM_CxxLandformEval", "<=", 1.1),
    ("tc_tracker_process_adm / the C++ sample loop, 1e6 samples", "BM_CAdmBatch", "BM_CxxAdmLoop", "<=", 1.1),
    ("field check of 24 targets / one GetCorrectedAngles pass over its 48 readings", "BM_FieldCheckSolve", "BM_FieldCheckCorrectionPass", "<=", 400.0),
    ("PRM load, layout read while loading / layout detected first", "BM_PrmLoadLayoutRead/real_time", "BM_PrmLoadLayoutDetectedFirst/real_time", "<=", 1.0),
    ("PRM load, layout read while loading / load with the layout given", "BM_PrmLoadLayoutRead/real_time", "BM_PrmLoad/real_time", None, None),
    ("PRM rewrite of the example file / 1 s", "BM_PrmRewrite/real_time", 1e9, "<=", 0.01),
    ("setRawData rectangular 10x10 / no landform", "BM_SetRawData/rectangular_10", "BM_SetRawData/none", None, None),
    ("setRawData rectangular 40x40 / no landform", "BM_SetRawData/rectangular_40", "BM_SetRawData/none", None, None),
    ("setRawData curvilinear 10x10 / no landform", "BM_SetRawData/curvilinear_10", "BM_SetRawData/none", None, None),
    ("setRawData curvilinear 40x40 / no landform", "BM_SetRawData/curvilinear_40", "BM_SetRawData/none", None, None),
    ("Zxy 10x10 rectangular: reference scan / indexed", "BM_ZxyLinear/rectangular_10", "BM_Zxy/rectangular_10", None, None),
    ("Zxy 40x40 rectangular: reference scan / indexed", "BM_ZxyLinear/rectangular_40", "BM_Zxy/rectangular_40", None, None),
    ("Zxy 10x10 curvilinear: reference scan / indexed", "BM_ZxyLinear/curvilinear_10", "BM_Zxy/curvilinear_10", None, None),
    ("Zxy 40x40 curvilinear: reference scan / indexed", "BM_ZxyLinear/curvilinear_40", "BM_Zxy/curvilinear_40", None, None),
    ("encCalibration: 1000 pairs / 36 pairs", "BM_EncCalibration/1000", "BM_EncCalibration/36", None, None),
    ("GetRawAngles / CalibrationProcedure", "BM_GetRawAngles", "BM_CalibrationProcedure", None, None),
    ("SplineBCurveFit: 30 / 10 intervals", "BM_SplineBCurveFit/30", "BM_SplineBCurveFit/10", None, None),
    ("SplineBCurveFit: 100 / 10 intervals", "BM_SplineBCurveFit/100", "BM_SplineBCurveFit/10", None, None),
    ("INI rewrite / PRM rewrite", "BM_IniRewrite/real_time", "BM_PrmRewrite/real_time", None, None),
]

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def fastest(results):
    """Fastest repetition of each benchmark, in ns."""
    times = {}
    for run in results["benchmarks"]:
        if run.get("run_type") != "iteration" or run.get("error_occurred"):
            continue
        name = run["run_name"]
        key = "real_time" if name.endswith("/real_time") else "cpu_time"
        ns = run[key] * UNIT_NS[run.get("time_unit", "ns")]
        times[name] = min(ns, times.get(name, float("inf")))
    return times


def show_time(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return "%.3g %s" % (ns / scale, unit)
    return "%.3g ns" % ns


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(sys.argv[1]) as f:
        results = json.load(f)
    times = fastest(results)
    reps = max((r.get("repetitions", 1) for r in results["benchmarks"]), default=1)

    print("Ratios (fastest of %d repetitions, measured side by side in one run)" % reps)
    width = max(len(r[0]) for r in RATIOS)
    print("%-*s  %10s  %8s  %s" % (width, "ratio", "measured", "target", ""))
    missed = 0
    for label, top, bottom, comparison, target in RATIOS:
        if top not in times or (isinstance(bottom, str) and bottom not in times):
            print("%-*s  %10s" % (width, label, "not run"))
            continue
        value = times[top] / (times[bottom] if isinstance(bottom, str) else bottom)
        verdict, goal = "", ""
        if target is not None:
            goal = "%s %g" % (comparison, target)
            ok = value >= target if comparison == ">=" else value <= target
            verdict = "met" if ok else "MISSED"
            missed += 0 if ok else 1
        print("%-*s  %10.3g  %8s  %s" % (width, label, value, goal, verdict))

    print()
    print("Times (fastest repetition; CPU time, wall-clock for real_time)")
    name_width = max(len(n) for n in times) if times else 0
    for name in sorted(times):
        print("%-*s  %10s" % (name_width, name, show_time(times[name])))
    if missed:
        print()
        print("%d target(s) missed" % missed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
