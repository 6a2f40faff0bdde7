#!/usr/bin/env python3
"""Prints the vrel/peer ratio of every benchmark pair from Google Benchmark JSON results.

Benchmarks are named `BM_<operation>/<implementation>[/<arguments>]`: implementations whose name
starts with "vrel" are ours, every other one is a peer measured on the same input. For each
operation (and argument set) the table shows each vrel implementation against each peer, using
the median of the repetitions when the run has them (otherwise the single measurement). A ratio
below 1 means vrel took less time.

    tools/bench_table.py build-bench/results/*.json
"""
import json
import sys
from collections import OrderedDict


def split_name(name):
    parts = name.split("/")
    if len(parts) < 2 or not parts[0].startswith("BM_"):
        return None
    op = parts[0][3:]
    impl = parts[1]
    args = "/".join(p for p in parts[2:] if not p.startswith(("repeats:", "threads:", "real_time", "min_time")))
    return (op + ("/" + args if args else ""), impl)


def load(path):
    with open(path) as f:
        data = json.load(f)
    medians, singles = {}, {}
    for b in data.get("benchmarks", []):
        if b.get("error_occurred"):
            continue
        key = split_name(b.get("run_name", b["name"]))
        if key is None:
            continue
        t = float(b["real_time"])
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[key] = t
        else:
            singles.setdefault(key, []).append(t)
    times = dict(medians)
    for key, ts in singles.items():
        if key not in times:
            ts = sorted(ts)
            times[key] = ts[len(ts) // 2]
    return times


def main(paths):
    rows = []
    for path in paths:
        try:
            times = load(path)
        except (OSError, ValueError, KeyError) as e:
            print(f"{path}: unreadable ({e})", file=sys.stderr)
            continue
        ops = OrderedDict()
        for (op, impl), t in times.items():
            ops.setdefault(op, {})[impl] = t
        for op, impls in ops.items():
            ours = sorted(i for i in impls if i.startswith("vrel"))
            peers = sorted(i for i in impls if not i.startswith("vrel"))
            for o in ours:
                for p in peers:
                    if impls[p] > 0:
                        rows.append((op, o, p, impls[o] / impls[p]))
    if not rows:
        print("no vrel/peer pairs found")
        return 0
    w_op = max(len(r[0]) for r in rows)
    w_o = max(len(r[1]) for r in rows)
    w_p = max(len(r[2]) for r in rows)
    print(f"{'operation':<{w_op}}  {'vrel':<{w_o}}  {'peer':<{w_p}}  vrel/peer")
    for op, o, p, r in rows:
        print(f"{op:<{w_op}}  {o:<{w_o}}  {p:<{w_p}}  {r:9.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
