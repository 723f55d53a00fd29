#!/usr/bin/env python3
"""Times the headless converter against iconv on synthetic bank files and checks the targets.

    run_bench.py [--runs N]

Builds nothing: it expects build/zumbrel-convert (or $ZUMBREL_CONVERT) and, optionally, the
window program build/zumbrel (or $ZUMBREL_WINDOW). The generated inputs are kept in
$ZUMBREL_BENCH_DIR (default: zumbrel-bench in the temp directory) and made again only when the
generator changes.

Load on the machine moves absolute times around, so the programs run alternately on the same file,
several times each, and are compared by the ratio of their medians; every figure is printed with
its spread (the range of the runs, or for the many runs of hyperfine their middle half), and the
ratios also run by run against the iconv runs beside it. The converter syncs its statement to disk
before it renames it into place, so besides iconv alone its peer is iconv followed by `sync` of
iconv's output. When Xvfb is installed, the window program is timed on an X display as well as
offscreen. Peak resident memory comes from GNU time (ru_maxrss of the measured process alone); the
start-up check uses hyperfine, whose clock resolves the sub-millisecond times of a tiny process.

Instructions are counted, when valgrind is installed, with `valgrind --tool=callgrind` for the whole
converter process on the 100,000-line file: a figure that the machine's load does not move.
"""

import argparse
import hashlib
import json
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

BENCH = Path(__file__).resolve().parent
ROOT = BENCH.parent
CONVERT = Path(os.environ.get("ZUMBREL_CONVERT", ROOT / "build" / "zumbrel-convert"))
WINDOW = Path(os.environ.get("ZUMBREL_WINDOW", ROOT / "build" / "zumbrel"))
WORK = Path(os.environ.get("ZUMBREL_BENCH_DIR", Path(tempfile.gettempdir()) / "zumbrel-bench"))
GENERATOR = BENCH / "gen_jnb_csv.py"
GNU_TIME = "/usr/bin/time"

SIZES = (1_000, 100_000, 1_000_000, 10_000_000)
SMALL = 500
# Beside the 1M-line file, one whose sequence numbers run past 9,999,999 half way (and beside the
# 100k-line file whose instructions are counted, one that does so at its start): they must cost what
# the others do.
WIDE_LINES, WIDE_FIRST = 1_000_000, 9_500_001
WIDE_COUNTED_FIRST = 9_950_001
ACCOUNT = "1234567"

MAX_TIME_VS_ICONV_SYNC = 0.8  # converter time / time of iconv followed by a sync of its output, 1M lines
MAX_INSTRUCTIONS_PER_LINE = 2000  # whole converter process, 100k lines, callgrind
MAX_RSS_VS_INPUT = 0.6  # converter peak RSS / input size, 1M and 10M lines
MAX_PER_LINE_GROWTH = 1.1  # time per line of 10M lines / time per line of 1M lines
MAX_WIDE_VS_USUAL = 1.1  # the files with 8-digit sequence numbers / the usual ones: instructions, memory
MAX_START_VS_TRUE = 3.0  # 500 lines, whole process / starting /bin/true
MAX_WINDOW_SECONDS = 0.3  # window program's command-line mode, 500 lines


def input_file(lines, first=1):
    """The generated file of `lines` lines, sequence numbers from `first`, made once per version of
    the generator."""
    digest = hashlib.sha256(GENERATOR.read_bytes()).hexdigest()[:12]
    path = WORK / (f"jnb-{lines}-{digest}.csv" if first == 1 else f"jnb-{lines}-from-{first}-{digest}.csv")
    if not path.exists():
        print(f"generating {path.name} ...", file=sys.stderr)
        partial = path.with_suffix(".part")
        subprocess.run([sys.executable, str(GENERATOR), str(lines), str(partial), str(first)], check=True)
        partial.rename(path)
    return path


def measure(argv, stdout_path=None):
    """Runs argv once under GNU time; returns (wall seconds, peak RSS in bytes)."""
    rss_file = WORK / "rss.txt"
    stdout = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    try:
        start = time.perf_counter()
        done = subprocess.run([GNU_TIME, "-f", "%M", "-o", str(rss_file), *argv],
                              stdout=stdout, stderr=subprocess.PIPE)
        seconds = time.perf_counter() - start
    finally:
        if stdout_path:
            stdout.close()
    if done.returncode != 0:
        sys.exit(f"failed ({done.returncode}): {shlex.join(argv)}\n"
                 f"{done.stderr.decode(errors='replace')}")
    return seconds, int(rss_file.read_text().split()[-1]) * 1024


def compare(csv, runs):
    """Seconds of each timed run of the converter, of iconv, and of iconv followed by a sync of its
    output on `csv`, and the converter's peak RSS."""
    out_convert = WORK / "out-convert.ofx"
    out_iconv = WORK / "out-iconv.txt"
    out_synced = WORK / "out-iconv-synced.txt"
    convert_cmd = [str(CONVERT), "--account", ACCOUNT, "-o", str(out_convert), str(csv)]
    iconv_cmd = ["iconv", "-f", "CP932", "-t", "UTF-8", str(csv)]
    synced_cmd = ["sh", "-c", 'iconv -f CP932 -t UTF-8 "$1" > "$2" && sync "$2"', "sh", str(csv), str(out_synced)]
    convert_times, iconv_times, synced_times, peak = [], [], [], 0
    for run in range(runs + 1):  # the first round only warms the caches
        # Overwriting a large old output would charge its truncation to the program.
        for out in (out_convert, out_iconv, out_synced):
            out.unlink(missing_ok=True)
        seconds, rss = measure(convert_cmd)
        if out_convert.stat().st_size == 0:
            sys.exit(f"{CONVERT.name} wrote nothing for {csv.name}")
        if run:
            convert_times.append(seconds)
            peak = max(peak, rss)
        seconds, _ = measure(iconv_cmd, out_iconv)
        if run:
            iconv_times.append(seconds)
        seconds, _ = measure(synced_cmd)
        if run:
            synced_times.append(seconds)
    return convert_times, iconv_times, synced_times, peak


def instructions(argv, stdout_path=None):
    """Instructions of the whole process `argv`, counted by callgrind; None without valgrind."""
    if not shutil.which("valgrind"):
        return None
    out = WORK / "callgrind.out"
    # An earlier statement at the output would be read back first: every count starts without one.
    (WORK / "out-counted.ofx").unlink(missing_ok=True)
    stdout = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    try:
        done = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", *argv],
                              stdout=stdout, stderr=subprocess.PIPE)
    finally:
        if stdout_path:
            stdout.close()
    if done.returncode != 0:
        sys.exit(f"callgrind failed ({done.returncode}): {shlex.join(argv)}\n"
                 f"{done.stderr.decode(errors='replace')}")
    for line in out.read_text().splitlines():
        if line.startswith(("summary:", "totals:")):
            return int(line.split()[1])
    sys.exit(f"no instruction count in {out}")


def startup_times(csv):
    """Seconds of each run starting /bin/true and converting `csv`, as hyperfine sees them."""
    if not shutil.which("hyperfine"):
        sys.exit("hyperfine is needed for the start-up check")
    report = WORK / "hyperfine.json"
    convert_cmd = shlex.join([str(CONVERT), "--account", ACCOUNT,
                              "-o", str(WORK / "out-small.ofx"), str(csv)])
    done = subprocess.run(["hyperfine", "--shell=none", "--style", "none", "--warmup", "20",
                           "--runs", "300", "--export-json", str(report), "/bin/true", convert_cmd],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:  # its warnings about outliers are noise; its errors are not
        sys.exit(f"hyperfine failed:\n{done.stderr.decode(errors='replace')}")
    results = json.loads(report.read_text())["results"]
    return results[0]["times"], results[1]["times"]


def x_display():
    """Starts Xvfb on a free display; returns (process, display), or None without Xvfb."""
    if not shutil.which("Xvfb"):
        return None
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                               "-screen", "0", "1280x800x24"],
                              pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        server.kill()
        server.wait()
        return None
    return server, ":" + number.decode().strip()


def window_times(csv, runs, platform_env):
    """Seconds of each run of the window program converting `csv` from its command line."""
    home = Path(tempfile.mkdtemp(prefix="home-", dir=WORK))
    # A desktop of its own whose finance application is a program that does nothing, so the run
    # times the window's own work, and never starts whatever finance application the machine has.
    data, system = home / ".local" / "share", home / "system"
    (data / "applications").mkdir(parents=True)
    system.mkdir()
    (data / "applications" / "books.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Books\nExec=/bin/true %f\nMimeType=application/x-ofx;\n")
    env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"), XDG_DATA_HOME=str(data),
               XDG_DATA_DIRS=str(system), XDG_CONFIG_DIRS=str(system), **platform_env)
    written = WINDOW.parent / "Zumbrel.ofx"
    # The program always writes beside itself: a statement the developer made there is put back.
    saved = WORK / "Zumbrel.ofx.saved"
    if written.exists():
        shutil.move(written, saved)
    times = []
    try:
        for run in range(runs + 1):
            written.unlink(missing_ok=True)
            start = time.perf_counter()
            subprocess.run([str(WINDOW), str(csv)], env=env, check=True, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            seconds = time.perf_counter() - start
            if not written.exists():
                sys.exit(f"{WINDOW.name} did not write {written}")
            if run:
                times.append(seconds)
    finally:
        written.unlink(missing_ok=True)
        if saved.exists():
            shutil.move(saved, written)
        shutil.rmtree(home)
    return times


def spread(times, scale=1.0, digits=4):
    """The median and the range of `times`, as "median [min-max]"."""
    return (f"{statistics.median(times) * scale:.{digits}f} "
            f"[{min(times) * scale:.{digits}f}-{max(times) * scale:.{digits}f}]")


def middle_half(times, scale=1.0, digits=2):
    """The median and the middle half of `times`, for many runs whose extremes are noise."""
    q1, q2, q3 = statistics.quantiles(times, n=4)
    return f"{q2 * scale:.{digits}f} [{q1 * scale:.{digits}f}-{q3 * scale:.{digits}f}]"


def verdict(ok):
    return "PASS" if ok else "FAIL"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5, help="timed runs per program and file")
    args = parser.parse_args()
    if not os.access(CONVERT, os.X_OK):
        sys.exit(f"no converter at {CONVERT}: build it first, or set ZUMBREL_CONVERT")
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit(f"GNU time is needed at {GNU_TIME} (Debian package 'time')")
    WORK.mkdir(parents=True, exist_ok=True)
    files = {lines: input_file(lines) for lines in (SMALL, *SIZES)}
    wide = input_file(WIDE_LINES, WIDE_FIRST)
    wide_counted = input_file(100_000, WIDE_COUNTED_FIRST)

    print(f"{CONVERT} against iconv and iconv followed by a sync of its output, {args.runs} runs each, "
          "alternating: median [lowest-highest]\n")
    print("| lines | input MB | zumbrel-convert s | µs per line | iconv s | iconv+sync s | convert/iconv "
          "| convert/(iconv+sync) | peak RSS MB | RSS/input | input MB/s |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    rows = {}
    for lines in (*SIZES, "wide"):
        csv = wide if lines == "wide" else files[lines]
        count = WIDE_LINES if lines == "wide" else lines
        size = csv.stat().st_size
        convert_times, iconv_times, synced_times, peak = compare(csv, args.runs)
        convert_s = statistics.median(convert_times)
        # Each run of the converter against the iconv runs next to it: the spread of the ratios.
        ratios = [c / i for c, i in zip(convert_times, iconv_times)]
        synced_ratios = [c / i for c, i in zip(convert_times, synced_times)]
        rows[lines] = (size, convert_times, iconv_times, synced_times, peak, ratios, synced_ratios)
        label = f"{count:,}" if lines != "wide" else f"{count:,}, numbers from {WIDE_FIRST:,}"
        print(f"| {label} | {size / 1e6:.1f} | {spread(convert_times)} | {convert_s / count * 1e6:.3f} "
              f"| {spread(iconv_times)} | {spread(synced_times)} | {spread(ratios, digits=2)} "
              f"| {spread(synced_ratios, digits=2)} | {peak / 1e6:.1f} | {peak / size:.2f} "
              f"| {size / 1e6 / convert_s:.0f} |", flush=True)

    counted = files[100_000]
    convert_ir = instructions([str(CONVERT), "--account", ACCOUNT, "-o", str(WORK / "out-counted.ofx"),
                               str(counted)])
    wide_ir = None
    if convert_ir is not None:
        iconv_ir = instructions(["iconv", "-f", "CP932", "-t", "UTF-8", str(counted)], WORK / "out-counted.txt")
        wide_ir = instructions([str(CONVERT), "--account", ACCOUNT, "-o", str(WORK / "out-counted.ofx"),
                                str(wide_counted)])
        print(f"\nInstructions (callgrind, whole process, {counted.name}): zumbrel-convert "
              f"{convert_ir:,} = {convert_ir / 100_000:,.0f} per line; iconv {iconv_ir:,} = "
              f"{iconv_ir / 100_000:,.0f} per line; {wide_counted.name}: zumbrel-convert "
              f"{wide_ir / 100_000:,.0f} per line")
    else:
        print("\n(no valgrind: instructions are not counted)")

    size, convert_times, iconv_times, synced_times, peak, ratios, synced_ratios = rows[1_000_000]
    convert_s, iconv_s, synced_s = (statistics.median(t) for t in (convert_times, iconv_times, synced_times))
    # Per line at every size; the smaller files are mostly the start of the process and the sync of
    # the statement, so the hold is that the time per line does not grow from 1M to 10M lines.
    per_line = {lines: statistics.median(rows[lines][1]) / lines for lines in SIZES}
    per_line_growth = per_line[10_000_000] / per_line[1_000_000]
    big_size, big_peak = rows[10_000_000][0], rows[10_000_000][4]
    wide_s, wide_peak = statistics.median(rows["wide"][1]), rows["wide"][4]
    true_times, small_times = startup_times(files[SMALL])
    true_s, small_s = statistics.median(true_times), statistics.median(small_times)
    checks = []
    if convert_ir is not None:
        checks.append((f"100k lines: {convert_ir / 100_000:,.0f} instructions per line "
                       f"(at most {MAX_INSTRUCTIONS_PER_LINE:,})",
                       convert_ir <= MAX_INSTRUCTIONS_PER_LINE * 100_000))
    checks += [
        (f"1M lines: {convert_s:.3f} s against {synced_s:.3f} s for iconv followed by a sync = "
         f"{convert_s / synced_s:.2f}x, run by run {min(synced_ratios):.2f}x to {max(synced_ratios):.2f}x "
         f"(at most {MAX_TIME_VS_ICONV_SYNC}x; against iconv alone, {iconv_s:.3f} s: {convert_s / iconv_s:.2f}x, "
         f"run by run {min(ratios):.2f}x to {max(ratios):.2f}x)",
         convert_s <= MAX_TIME_VS_ICONV_SYNC * synced_s),
        (f"1M lines: peak RSS {peak / 1e6:.1f} MB = {peak / size:.2f}x the input's "
         f"{size / 1e6:.1f} MB (at most {MAX_RSS_VS_INPUT}x)",
         peak <= MAX_RSS_VS_INPUT * size),
        (f"10M lines: peak RSS {big_peak / 1e6:.1f} MB = {big_peak / big_size:.2f}x the input's "
         f"{big_size / 1e6:.1f} MB (at most {MAX_RSS_VS_INPUT}x)",
         big_peak <= MAX_RSS_VS_INPUT * big_size),
        (f"time per line: "
         + ", ".join(f"{lines:,} lines {seconds * 1e6:.3f} µs" for lines, seconds in per_line.items())
         + f"; 10M lines {per_line_growth:.2f}x 1M lines (at most {MAX_PER_LINE_GROWTH}x)",
         per_line_growth <= MAX_PER_LINE_GROWTH),
        (f"1M lines with sequence numbers past 9,999,999: {wide_s:.3f} s and {wide_peak / 1e6:.1f} MB against "
         f"{convert_s:.3f} s and {peak / 1e6:.1f} MB = {wide_s / convert_s:.2f}x and {wide_peak / peak:.2f}x the "
         f"memory (at most {MAX_WIDE_VS_USUAL}x)"
         + (f"; 100k lines past 9,999,999: {wide_ir / 100_000:,.0f} instructions per line = "
            f"{wide_ir / convert_ir:.2f}x (at most {MAX_WIDE_VS_USUAL}x)" if wide_ir else ""),
         wide_peak <= MAX_WIDE_VS_USUAL * peak and (not wide_ir or wide_ir <= MAX_WIDE_VS_USUAL * convert_ir)),
        (f"{SMALL} lines: {middle_half(small_times, 1e3)} ms against /bin/true's "
         f"{middle_half(true_times, 1e3)} ms (median [middle half] of {len(small_times)} runs) = "
         f"{small_s / true_s:.1f}x (at most {MAX_START_VS_TRUE:.0f}x)",
         small_s <= MAX_START_VS_TRUE * true_s),
    ]
    if os.access(WINDOW, os.X_OK):
        times = window_times(files[SMALL], args.runs, {"QT_QPA_PLATFORM": "offscreen"})
        checks.append((f"{SMALL} lines, window program offscreen: {spread(times, digits=3)} s "
                       f"(at most {MAX_WINDOW_SECONDS} s)", statistics.median(times) <= MAX_WINDOW_SECONDS))
        # On a real display the window program also connects to the X server and loads its fonts.
        display = x_display()
        if display:
            server, name = display
            try:
                times = window_times(files[SMALL], args.runs, {"QT_QPA_PLATFORM": "xcb", "DISPLAY": name})
            finally:
                server.terminate()
                server.wait()
            checks.append((f"{SMALL} lines, window program on an X display (Xvfb): "
                           f"{spread(times, digits=3)} s (at most {MAX_WINDOW_SECONDS} s)",
                           statistics.median(times) <= MAX_WINDOW_SECONDS))
        else:
            print("\n(no Xvfb: the window program is timed offscreen only)")
    else:
        print(f"\n(no window program at {WINDOW}: its check is skipped)")

    print()
    for text, ok in checks:
        print(f"- {verdict(ok)} {text}")
    return 0 if all(ok for _, ok in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
