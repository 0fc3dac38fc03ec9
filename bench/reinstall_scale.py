#!/usr/bin/env python3
"""A whole unattended reinstall (setupzuna /AUTO) against the TDS stand-in serving a
product-scale fixture, at 1x and 2x of that scale and with a round trip added by the
stand-in; prints the figures side by side with their goals.

    bench/reinstall_scale.py BUILD_DIR OUT_DIR [--scales 1,2] [--round-trips 0,1,5] [--tables N] [--objects M]

Times: wall time of the program; CPU time (user + system) of the program from wait4 and of
the stand-in from /proc/PID/stat read just before the program starts and just after it ends
(the stand-in's start-up and its transcript file are left out). Peak memory: ru_maxrss of the
program, and its peak anonymous memory (RssAnon, the heap; shared libraries left out) sampled
every 10 ms. Statements: the batches and calls the stand-in received, from its transcript.
The latency floor of a round trip: the requests (statements and transaction requests) of
every connection but the workers one after another, and the workers' spread over the workers (a worker is a
connection to the product database other than the one that sent the most).
"""
import argparse
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
PASSWORD = "Bench'heslo} ř"
DATABASE = "zIvuz_Alfa"
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def anon_sampler(pid, peak):
    """Peak RssAnon of the process in MiB, into peak[0], until it ends."""
    status = Path(f"/proc/{pid}/status")
    while True:
        try:
            for line in status.read_text().splitlines():
                if line.startswith("RssAnon:"):
                    peak[0] = max(peak[0], int(line.split()[1]) / 1024)
        except (OSError, ValueError):
            return
        time.sleep(0.01)


def load_average():
    return float(Path("/proc/loadavg").read_text().split()[0])


def generate(out, scale, args):
    folder = out / f"fixture-{scale:g}x"
    summary = folder / "summary.json"
    command = [sys.executable, str(REPO / "tools/scale_fixture.py"), str(folder), "--scale", str(scale),
               "--tables", str(args.tables), "--objects", str(args.objects)]
    if not summary.exists() or json.loads(summary.read_text()).get("command") != command:
        shutil.rmtree(folder, ignore_errors=True)
        written = json.loads(subprocess.run(command, check=True, capture_output=True, text=True).stdout)
        written["command"] = command
        summary.write_text(json.dumps(written))
    return folder, json.loads(summary.read_text())


def start_standin(build, fixture, transcript, round_trip):
    command = [str(build / "tools/tds-standin/tds-standin"), "--port", "0", "--login", f"sa:{PASSWORD}",
               "--fixtures", str(fixture), "--rules", str(fixture / "rules.json"), "--transcript", str(transcript)]
    if round_trip:
        command += ["--round-trip-ms", str(round_trip)]
    standin = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = standin.stdout.readline()
    found = re.search(r"127\.0\.0\.1:(\d+)", line)
    if not found:
        standin.wait()
        raise RuntimeError(f"the stand-in did not start: {line}{standin.stderr.read()}")
    return standin, int(found.group(1))


def program_folder(build, run_dir, port):
    folder = run_dir / "Program Zuna"
    shutil.rmtree(run_dir, ignore_errors=True)
    folder.mkdir(parents=True)
    shutil.copy2(build / "apps/setupzuna/setupzuna", folder / "setupzuna")
    shutil.copy2(build / "apps/setupzuna/ZunaSluzbaInstal", folder / "ZunaSluzbaInstal")
    (folder / "setupzuna.ini").write_bytes(
        f"[SQL]\r\nSERVER=127.0.0.1,{port}\r\nDATABAZEINSTAL=ZIVUZ_INSTAL.DAT\r\n[AUTOSTART]\r\nUSER=sa\r\n".encode())
    (folder / "setupzuna.local.ini").write_bytes(
        b"[AUTOSTART]\r\nMessageTimeout=1\r\n[SERVICE]\r\nSystemctl=/bin/false\r\nWaitCapSeconds=1\r\n")
    return folder


KINDS = [  # statement kinds worth counting apart: (name, how the text starts)
    ("object record", "DECLARE @text nvarchar(max)"), ("object drop", "if Object_ID("),
    ("object create", ("create procedure", "create view", "create trigger")),
    ("progress", "UPDATE ##ZUNAREINSTALACE"), ("transaction check", "SELECT @@TRANCOUNT"),
    ("constraint or index", ("ALTER TABLE", " ALTER TABLE", "exec sp_MSdropconstraints", "drop index",
                             "CREATE  INDEX", "SELECT 'ALTER TABLE", "SELECT distinct 'ALTER TABLE")),
]


def kind_of(text):
    for name, start in KINDS:
        if text.startswith(start):
            return name
    return "other"


def statements(transcript):
    """Batches and calls per connection and per kind, and the connections opened to the
    product database."""
    per_connection, product, per_kind, requests = {}, set(), {}, {}
    for line in transcript.read_text(encoding="utf-8", errors="replace").splitlines():
        fields = line.split("\t", 5)
        connection, kind = int(fields[0]), fields[1]
        if kind in ("batch", "rpc"):
            per_connection[connection] = per_connection.get(connection, 0) + 1
            name = kind_of(fields[5])
            per_kind[name] = per_kind.get(name, 0) + 1
        if kind in ("batch", "rpc", "begin", "commit", "rollback"):
            requests[connection] = requests.get(connection, 0) + 1
        elif kind == "login" and fields[4].lower() == DATABASE.lower():
            product.add(connection)
    product &= set(requests)
    data = max(product, key=lambda c: requests[c], default=None)
    workers = [requests[c] for c in product if c != data]
    serial = sum(requests.values()) - sum(workers)
    floor = serial + (-(-sum(workers) // len(workers)) if workers else 0)
    return per_connection, len(workers), floor, per_kind


def run_once(build, out, fixture, summary, scale, round_trip):
    run_dir = out / f"run-{scale:g}x-{round_trip}ms"
    transcript = run_dir.parent / f"transcript-{scale:g}x-{round_trip}ms.tsv"
    standin, port = start_standin(build, fixture, transcript, round_trip)
    try:
        folder = program_folder(build, run_dir, port)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", KORVEN_ROOT=str(run_dir / "KORVEN"))
        load_before = load_average()
        standin_before = cpu_seconds(standin.pid)
        started = time.monotonic()
        program = subprocess.Popen([str(folder / "setupzuna"), "/AUTO", PASSWORD, DATABASE], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        peak_anon = [0.0]
        sampler = threading.Thread(target=anon_sampler, args=(program.pid, peak_anon), daemon=True)
        sampler.start()
        _, status, usage = os.wait4(program.pid, 0)
        wall = time.monotonic() - started
        program.returncode = os.waitstatus_to_exitcode(status)
        standin_cpu = cpu_seconds(standin.pid) - standin_before
        load_after = load_average()
    finally:
        standin.send_signal(signal.SIGTERM)
        standin.wait(timeout=120)
    log = "".join((folder / name).read_text(encoding="utf-8", errors="replace")
                  for name in ("setupzuna.log", "setupzunaA.log") if (folder / name).exists())
    per_connection, workers, floor, per_kind = statements(transcript)
    transcript.unlink()
    return {
        "scale": scale, "round_trip_ms": round_trip, "exit_code": program.returncode,
        "finished": "Konec instalace" in log and program.returncode == 0,
        "wall_s": wall, "program_cpu_s": usage.ru_utime + usage.ru_stime, "standin_cpu_s": standin_cpu,
        "peak_rss_mib": usage.ru_maxrss / 1024, "peak_anon_mib": peak_anon[0],
        "statements": sum(per_connection.values()), "statements_per_connection": per_connection,
        "statements_per_kind": per_kind, "workers": workers, "latency_floor_requests": floor, "load": (load_before + load_after) / 2,
        "tables": summary["tables"], "objects": summary["objects"],
        "largest_script_mib": summary["largest_script_bytes"] / 2**20,
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", type=Path)
    parser.add_argument("out", type=Path)
    parser.add_argument("--scales", default="1,2")
    parser.add_argument("--round-trips", default="0,1,5")
    parser.add_argument("--tables", type=int, default=2000)
    parser.add_argument("--objects", type=int, default=5000)
    args = parser.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)
    results = []
    for scale in (float(s) for s in args.scales.split(",")):
        fixture, summary = generate(args.out, scale, args)
        for round_trip in (int(r) for r in args.round_trips.split(",")):
            result = run_once(args.build, args.out, fixture, summary, scale, round_trip)
            print(f"scale {scale:g}x, round trip {round_trip} ms: {result['wall_s']:.1f} s, "
                  f"{result['statements']} statements, exit {result['exit_code']}", file=sys.stderr)
            results.append(result)
    (args.out / "reinstall_scale.json").write_text(json.dumps(results, indent=1))


if __name__ == "__main__":
    main()
