"""Instructions executed per iteration of benchmark rows, counted by
callgrind: a figure of the work done that, unlike time, does not swing from
run to run with the load and placement of the machine. Times grow faster
than the work where a larger input no longer fits the caches; the two side
by side tell the algorithm's growth from the machine's.

  count_instructions.py OUT.json BENCH_BINARY FILTER [--collect=FUNCTIONS] [benchmark arguments...]

Every row of the binary whose name matches FILTER (a benchmark regex) is run
once under callgrind, several at a time (a --workdir argument is replaced by
a directory of each run's own). What is counted is everything inside the
functions that FUNCTIONS names (a callgrind --toggle-collect pattern): by
default the benchmark functions themselves, which gives the work of the
timed loop alone only for rows that build their inputs outside them (the
rule checks); rows that copy their input inside the loop run the timed
operation through vemra::bench::measured, and are counted with
--collect='vemra::bench::measured*'. Writes a list of {"name", "instructions",
"iterations"} records, instructions per iteration.
"""

import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile


def rows_of(binary, pattern, args):
    listed = subprocess.run([binary, "--benchmark_list_tests", "--benchmark_filter=" + pattern] + args,
                            capture_output=True, text=True, check=True).stdout.split()
    return [name for name in listed if name]


def iterations_of(report, row):
    """Iterations the row ran, from its JSON report: the iteration runs, or
    for a row that reports only aggregates, its repetitions times the fixed
    iteration count in its name."""
    total = 0
    for b in report["benchmarks"]:
        if b.get("run_type") == "iteration":
            total += b["iterations"]
    if total:
        return total
    for b in report["benchmarks"]:
        if b.get("aggregate_name") == "mean":
            fixed = re.search(r"/iterations:(\d+)", b["name"])
            return b["repetitions"] * (int(fixed.group(1)) if fixed else 1)
    raise RuntimeError("no runs reported for " + row)


def count(binary, row, collect, args):
    # The listed name carries the options the registration added
    # (/iterations:1/repeats:3/min_time:2.000/real_time); the filter needs the
    # row's own part.
    base = re.sub(r"(/iterations:\d+|/repeats:\d+|/min_time:[\d.]+|/real_time|/process_time)+$", "", row)
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "run.json")
        # Runs side by side must not write the same files.
        args = ["--workdir=" + tmp if a.startswith("--workdir=") else a for a in args]
        run = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                              "--toggle-collect=" + collect, binary,
                              "--benchmark_filter=^%s(/|$)" % re.escape(base), "--benchmark_min_time=0",
                              "--benchmark_out=" + out, "--benchmark_out_format=json"] + args,
                             capture_output=True, text=True)
        collected = re.search(r"Collected : (\d+)", run.stderr)
        if run.returncode != 0 or not collected:
            raise RuntimeError("callgrind failed on %s:\n%s" % (base, run.stderr[-2000:]))
        with open(out) as f:
            iterations = iterations_of(json.load(f), base)
    return {"name": base, "instructions": int(collected.group(1)) / iterations, "iterations": iterations}


def main():
    out, binary, pattern, args = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    collect = "vemra::bench::*BM_*"
    for a in args:
        if a.startswith("--collect="):
            collect = a[len("--collect="):]
    args = [a for a in args if not a.startswith("--collect=")]
    rows = rows_of(binary, pattern, args)
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 1) as pool:
        records = list(pool.map(lambda row: count(binary, row, collect, args), rows))
    for r in records:
        print("%-60s %16.0f" % (r["name"], r["instructions"]), flush=True)
    with open(out, "w") as f:
        json.dump(records, f, indent=1)


if __name__ == "__main__":
    main()
