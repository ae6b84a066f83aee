#!/usr/bin/env python3
"""Turns the JSON of a benchmark run into the Markdown table of docs/performance.md.

    build/bench/bench/vz_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
        --benchmark_out=run.json --benchmark_out_format=json
    python3 tools/bench-table.py run.json

Each pair (anchor, library) becomes one row: the anchor's and the library's median time, the time
per item where the benchmark counts items (anchor / library), and the median of the library's
"ratio" counter (anchor time / library time). A library side named <work>_<kind>/library whose
work has no anchor of its own is paired with the anchor of <work> (the message reads by column
and by field number share the anchor that parses and reads every field). Benchmarks without an
anchor get a row of their own with their counters.
"""
import json
import sys


def median_runs(doc):
    runs = {}
    for b in doc["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"])
        runs[name] = b
    return runs


def fmt_time(b):
    ns = b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
    if ns >= 1e6:
        return "%.2f ms" % (ns / 1e6)
    if ns >= 1e3:
        return "%.2f µs" % (ns / 1e3)
    return "%.0f ns" % ns


def main():
    doc = json.load(open(sys.argv[1]))
    runs = median_runs(doc)
    pairs, single = [], []
    for name, b in runs.items():
        work, _, side = name.rpartition("/")
        if side == "library" and "ratio" in b:
            anchor = None
            for w in (work, work.rsplit("_", 1)[0]):
                anchor = anchor or next(
                    (runs[n] for n in runs if n.startswith(w + "/") and n.rsplit("/", 1)[1] != "library"),
                    None)
            pairs.append((work, anchor, b))
        elif side in ("openssl", "memcpy", "libxml2", "quickfix"):
            continue
        else:
            single.append((name, b))
    print("| work | anchor | anchor time | library time | ns per item | ratio |")
    print("|---|---|---|---|---|---|")
    for work, anchor, b in pairs:
        side = anchor.get("run_name", anchor["name"]).rsplit("/", 1)[1] if anchor else "-"
        per = "-"
        if "ns_per_item" in b:
            per = "%.1f" % b["ns_per_item"]
            if anchor and "ns_per_item" in anchor:
                per = "%.1f / %s" % (anchor["ns_per_item"], per)
        print("| %s | %s | %s | %s | %s | **%.2f** |" % (
            work, side, fmt_time(anchor) if anchor else "-", fmt_time(b), per, b["ratio"]))
    print()
    print("| work | time | ns per item | heap calls per run |")
    print("|---|---|---|---|")
    for name, b in single:
        per = b.get("ns_per_item")
        heap = b.get("heap")
        print("| %s | %s | %s | %s |" % (
            name, fmt_time(b), "%.1f" % per if per is not None else "-",
            "%g" % heap if heap is not None else "-"))


if __name__ == "__main__":
    main()
