#!/usr/bin/env python3
"""Prints the tables of the README's Performance section from one bench run's results.

    bench/report.py OUT_DIR

OUT_DIR holds the Google Benchmark JSON files of scripts/bench (split, log, dispatch,
roundtrip, traced), loads.json (the load average around each) and reinstall_scale.json.
Every ratio is computed here from figures of the same run.
"""
import json
import statistics
import sys
from pathlib import Path

OUT = Path(sys.argv[1])
LOADS = json.loads((OUT / "loads.json").read_text()) if (OUT / "loads.json").exists() else {}


def medians(name):
    rows = {}
    for b in json.loads((OUT / f"{name}.json").read_text())["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        rows.setdefault(b["run_name"], []).append(b)
    return {k: {f: statistics.median(r[f] for r in v if f in r) for f in v[0] if isinstance(v[0][f], (int, float))}
            for k, v in rows.items()}


def load(name):
    return f"{LOADS[name]:.1f}" if name in LOADS else "?"


def met(ok):
    return "yes" if ok else "**no**"


def pieces():
    split, log, disp, rt, tr = (medians(n) for n in ("split", "log", "dispatch", "roundtrip", "traced"))
    s = split["BM_SplitFileAgainstWc"]
    real = split["BM_SplitTextAgainstRealWc/iterations:20"]
    m20, m200 = split["BM_SplitMemory20MB/iterations:1"], split["BM_SplitMemory200MB/iterations:1"]
    t20, t200 = split["BM_SplitTextMemory20MB/iterations:1"], split["BM_SplitTextMemory200MB/iterations:1"]
    one, four = disp["BM_DispatchOneConnection/real_time"], disp["BM_DispatchWorkers/real_time"]
    rt1 = rt["BM_RoundTrip2msOneConnection/iterations:3/real_time"]
    rt4 = rt["BM_RoundTrip2msWorkers/iterations:3/real_time"]
    l4, l200, c = log["BM_TracedLogLine/4"], log["BM_TracedLogLine/200"], log["BM_CAppendLoop"]
    tr1 = tr["BM_TracedDispatchOneConnection/2/iterations:3/real_time"]
    tr4 = tr["BM_TracedDispatchWorkers/2/iterations:3/real_time"]
    print("| Figure | Measured | Reference in the same run | Goal | Load |")
    print("|---|---|---|---|---|")
    print(f"| Script text to batches in memory, as the program splits (20 MB), CPU time | {real['ratio_to_wc']:.2f}x the time of "
          f"the system's `wc -l` | `wc -l` of the file: {real['wc_ms']:.1f} ms CPU (its {real['wc_start_ms']:.1f} ms "
          f"process start taken off) | <= 3x | {load('split')} |")
    print(f"| Script file to batches (20 MB; a path the program does not take) | {s['ratio_to_wc']:.2f}x the time of "
          f"a `memchr` line count | `fread`+`memchr` loop: {s['wc_ms']:.1f} ms | - | {load('split')} |")
    print(f"| Peak memory of the split above the process, the program's path (text held whole) | "
          f"{t20['peak_extra_MiB']:.1f} MiB (20 MB script), {t200['peak_extra_MiB']:.1f} MiB (200 MB) | the script: "
          f"{t20['script_MiB']:.1f} / {t200['script_MiB']:.1f} MiB | <= script + largest batch + 16 MiB | "
          f"{load('split')} |")
    print(f"| Peak memory of the file split above the process (not the program's path) | "
          f"{m20['peak_extra_MiB']:.1f} MiB (20 MB), {m200['peak_extra_MiB']:.1f} MiB (200 MB) | largest batch "
          f"{m20['largest_batch_MiB'] * 1024:.0f} KiB | - | {load('split')} |")
    print(f"| Dispatch, one connection, no delay | {one['bytes_per_second'] / 1e6:.0f} MB/s | | >= 700 MB/s | "
          f"{load('dispatch')} |")
    print(f"| Dispatch, four workers, no delay | {four['bytes_per_second'] / one['bytes_per_second']:.2f}x one "
          f"connection | one connection | >= 0.9x | {load('dispatch')} |")
    print(f"| Dispatch, 2 ms round trip | {rt1['real_time'] / rt4['real_time']:.2f}x faster on four workers | one "
          f"connection: {rt1['real_time']:.0f} ms | >= 3.8x | {load('roundtrip')} |")
    print(f"| Traced run (every line written), 2 ms round trip | {tr1['real_time'] / tr4['real_time']:.2f}x faster on "
          f"four workers | one connection: {tr1['real_time']:.0f} ms | - | {load('traced')} |")
    print(f"| Traced log line, 4 MiB / 200 MiB process | {l4['items_per_second']:.0f} / "
          f"{l200['items_per_second']:.0f} lines/s = {l4['items_per_second'] / c['items_per_second']:.2f} / "
          f"{l200['items_per_second'] / c['items_per_second']:.2f} of the C loop | C `fopen`/`fputs`/`fclose`: "
          f"{c['items_per_second']:.0f} lines/s | >= 50,000 lines/s | {load('log')} |")


def scale():
    runs = json.loads((OUT / "reinstall_scale.json").read_text())
    by = {(r["scale"], r["round_trip_ms"]): r for r in runs}
    scales = sorted({r["scale"] for r in runs})
    if len(scales) < 2:
        return
    lo, hi = scales[0], scales[-1]
    a, b = by[(lo, 0)], by[(hi, 0)]
    factor = hi / lo

    def row(name, f, goal="-", ok=None, growth=None):
        cells = [f(by[(s, 0)]) for s in (lo, hi)]
        grown = "" if growth is None else f"{growth:.2f}x"
        print(f"| {name} | {cells[0]} | {cells[1]} | {grown} | {goal} | {'' if ok is None else met(ok)} |")

    print(f"| Whole /AUTO reinstall | {lo:g}x: {a['tables']} tables, {a['objects']} objects | {hi:g}x: {b['tables']} "
          f"tables, {b['objects']} objects | Growth | Goal | Met |")
    print("|---|---|---|---|---|---|")
    print(f"| Run ended with exit code 0 and \"Konec instalace\" | {a['finished']} | {b['finished']} | | both | "
          f"{met(a['finished'] and b['finished'])} |")
    time_growth = b["wall_s"] / a["wall_s"]
    cpu_growth = b["program_cpu_s"] / a["program_cpu_s"]
    st_growth = b["statements"] / a["statements"]
    row("Wall time, no round trip", lambda r: f"{r['wall_s']:.1f} s", f"<= {2.1 * factor / 2:.1f}x",
        time_growth <= 2.1 * factor / 2, time_growth)
    row("Program CPU time (user + system)", lambda r: f"{r['program_cpu_s']:.2f} s", f"<= {2.1 * factor / 2:.1f}x",
        cpu_growth <= 2.1 * factor / 2, cpu_growth)
    row("Statements sent", lambda r: f"{r['statements']:,}", f"<= {2.1 * factor / 2:.1f}x",
        st_growth <= 2.1 * factor / 2, st_growth)
    row("Statements per table / per object", lambda r: f"{r['statements'] / r['tables']:.2f} / "
        f"{r['statements'] / r['objects']:.2f}")
    def per_object(r):
        k = r["statements_per_kind"]
        return (f"{k.get('object record', 0) / r['objects']:.2f} record + {k.get('object drop', 0) / r['objects']:.2f} "
                f"drop + {k.get('object create', 0) / r['objects']:.2f} create")
    row("Object statements per object", per_object)
    row("Statements by kind", lambda r: ", ".join(f"{name} {count:,}" for name, count in
                                                  sorted(r["statements_per_kind"].items(), key=lambda i: -i[1])))
    cpu_ok = all(r["program_cpu_s"] <= r["standin_cpu_s"] / 4 for r in (a, b))
    row("Program CPU / stand-in CPU", lambda r: f"{r['program_cpu_s']:.2f} s / {r['standin_cpu_s']:.2f} s = "
        f"{r['program_cpu_s'] / r['standin_cpu_s']:.2f}", "<= 0.25", cpu_ok)
    mem_ok = all(r["peak_rss_mib"] <= 64 + r["largest_script_mib"] for r in (a, b))
    row("Peak memory of the program (resident, with shared libraries)",
        lambda r: f"{r['peak_rss_mib']:.0f} MiB (goal {64 + r['largest_script_mib']:.0f})",
        "<= 64 MiB + largest script", mem_ok)
    row("Peak heap of the program (RssAnon, sampled every 10 ms)", lambda r: f"{r['peak_anon_mib']:.0f} MiB",
        f"largest script {a['largest_script_mib']:.1f} / {b['largest_script_mib']:.1f} MiB")
    for rt in sorted({r["round_trip_ms"] for r in runs} - {0}):
        if (lo, rt) not in by or (hi, rt) not in by:
            continue
        c, d = by[(lo, rt)], by[(hi, rt)]
        cells = []
        oks = []
        for r in (c, d):
            reference = r["latency_floor_requests"] * rt / 1000
            oks.append(r["wall_s"] <= 1.2 * reference)
            cells.append(f"{r['wall_s']:.1f} s = {r['wall_s'] / reference:.2f}x of {reference:.1f} s "
                         f"({r['latency_floor_requests']:,} round trips in a row x {rt} ms)")
        goal = "<= 1.2x" if rt == 5 else "-"
        print(f"| Wall time, {rt} ms round trip | {cells[0]} | {cells[1]} | {d['wall_s'] / c['wall_s']:.2f}x | "
              f"{goal} | {met(all(oks)) if rt == 5 else ''} |")
    loads = [r["load"] for r in runs]
    print(f"| Load average during the runs | {min(loads):.1f}-{max(loads):.1f} | | | | |")


if __name__ == "__main__":
    if (OUT / "split.json").exists():
        pieces()
        print()
    if (OUT / "reinstall_scale.json").exists():
        scale()
