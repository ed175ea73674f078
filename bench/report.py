"""Runs the benchmarks of a Release build and prints one row per figure:
name, median, target, and `ok` or `MISSED` as the last word."""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build-bench"
zigtail = os.path.join(build, "zigtail")
assets = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
rows = []


def row(name, value, unit, target, ok):
    rows.append((name, f"{value:.4g} {unit}", target, "ok" if ok else "MISSED"))


def run(args, **kw):
    """Runs the program; returns (wall seconds, stdout)."""
    t0 = time.perf_counter()
    p = subprocess.Popen([zigtail] + args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **kw)
    out = p.stdout.read()
    p.wait()
    return time.perf_counter() - t0, out.decode()


tmp = tempfile.mkdtemp(prefix="zigtail-bench-")
play = os.path.join(tmp, "play.txt")
with open(play, "w") as f:
    f.write("0.5 press PlayGame\n")
base = ["--assets", assets, "--data-dir", tmp]

# Whole process: CPU per simulated second with the bot driving.
ratios = []
for seed in range(1, 6):
    _, out = run(["--headless", "--bot", "--seconds", "300", "--seed", str(seed), "--input", play, "--report", "-"] + base)
    r = json.loads(out.strip().splitlines()[-1])
    ratios.append(r["cpu_seconds"] / r["simulated_seconds"])
m = statistics.median(ratios)
row("headless bot run, CPU s per simulated s", m, "s/s", "<= 0.0002", m <= 0.0002)

# Start-up to the first frame, headless.
walls = [run(["--headless", "--seconds", "0.016"] + base)[0] * 1000 for _ in range(21)]
m = statistics.median(walls)
row("headless start-up to the first frame", m, "ms", "<= 8 ms", m <= 8)
# The same timing of a program that does nothing: the floor under the start-up row. (It
# hardly moves when the cores slow down; the row after it shows that.)
floor = []
for _ in range(21):
    t0 = time.perf_counter()
    subprocess.run(["/bin/true"])
    floor.append((time.perf_counter() - t0) * 1000)
m = statistics.median(floor)
row("the machine's floor: /bin/true, start to exit", m, "ms", "measured", True)


def python_loop_ms():
    t0 = time.perf_counter()
    total = 0
    for i in range(1_000_000):
        total += i
    return (time.perf_counter() - t0) * 1000


# And a fixed piece of work on each core in turn, for the rows that measure CPU: on this VM
# some cores run at half the speed of the others, and which ones changes from minute to
# minute, so a row's figure depends on where its processes ran.
cpus = sorted(os.sched_getaffinity(0))
per_cpu = []
for cpu in cpus:
    os.sched_setaffinity(0, {cpu})
    per_cpu.append(statistics.median(python_loop_ms() for _ in range(5)))
os.sched_setaffinity(0, set(cpus))
fastest = min(per_cpu)
slow = sum(t > 1.5 * fastest for t in per_cpu)
row(f"the machine's cores: a million additions in Python, median of {len(cpus)} ({slow} at over 1.5x the fastest, {fastest:.0f} ms)",
    statistics.median(per_cpu), "ms", "measured", True)

# Peak memory of a 10-minute headless run, as the program reads its own (VmHWM): the
# peak that wait4 gives a parent also counts the pages the forked child shared with this
# script until it ran the program (some 14 MB of Python).
_, out = run(["--headless", "--bot", "--seconds", "600", "--input", play, "--report", "-"] + base)
mb = json.loads(out.strip().splitlines()[-1])["peak_memory_kb"] / 1024
row("peak resident memory, headless 10-minute run", mb, "MB", "<= 16 MB", mb <= 16)

# Memory over a long run: the peak of a 10-hour bot run against that of its first minute
# (every sound played used to be logged, so the peak grew with the run).
peaks = []
for secs in ("60", "36000"):
    _, out = run(["--headless", "--bot", "--seconds", secs, "--input", play, "--report", "-"] + base)
    peaks.append(json.loads(out.strip().splitlines()[-1])["peak_memory_kb"] / 1024)
growth = peaks[1] - peaks[0]
row("peak memory growth, 1 minute to 10 hours of play", growth, "MB", "<= 0.5 MB", growth <= 0.5)

# A 67 MB input script of holds and releases is read as a stream, not held whole.
holds = os.path.join(tmp, "holds.txt")
with open(holds, "w") as f:
    pair = "+0.01 hold\n+0.01 release\n"
    f.write("0.5 press PlayGame\n" + pair * (67_000_000 // len(pair)))
_, out = run(["--headless", "--seconds", "5", "--input", holds, "--report", "-"] + base)
mb = json.loads(out.strip().splitlines()[-1])["peak_memory_kb"] / 1024
row("peak resident memory, 67 MB script of holds and releases", mb, "MB", "<= 16 MB", mb <= 16)
os.remove(holds)

# Google Benchmark programs.
def gbench(binary, filt):
    path = os.path.join(build, binary)
    if not os.path.exists(path):
        return {}
    out = subprocess.run([path, f"--benchmark_filter={filt}", "--benchmark_format=json"],
                         capture_output=True, text=True, check=True).stdout
    return {b["name"]: b for b in json.loads(out)["benchmarks"]}


g = gbench("bench_game", "-BM_TailFrame")
if g:
    f = g["BM_GameFrame/repeats:5/manual_time_median"]
    us = f["real_time"] / 1000
    row("logic and physics of one frame during a run (bot's decision excluded)", us, "us", "<= 4 us", us <= 4)
    # The two tails in turn, five times over, so both meet the same phases of the machine.
    ratios = []
    for _ in range(5):
        small = gbench("bench_game", "BM_TailFrame/40/40")["BM_TailFrame/40/40/repeats:5/manual_time_median"]
        big = gbench("bench_game", "BM_TailFrame/500/5000")["BM_TailFrame/500/5000/repeats:5/manual_time_median"]
        ratios.append(big["real_time"] / small["real_time"])
    m = statistics.median(ratios)
    row("frame with a 500-segment tail in a pool of 5000, against 40 in a pool of 40", m, "x", "<= 1.5 x", m <= 1.5)
    h = g["BM_HomeReload/repeats:5_median"]
    row("Home: reloading the scene main", h["real_time"], "ms", "<= 10 ms", h["real_time"] <= 10)
    a = g["BM_AllocationsPerFrame/iterations:3000"]["allocs_per_frame"]
    row("heap allocations per frame, steady run", a, "", "0", a == 0)
    w = g["BM_StoredWriteFrame/iterations:500"]["worst_ms"]
    row("frame with a stored write, worst", w, "ms", "no frame over 2 ms", w <= 2)

o = gbench("bench_online", ".")
if o:
    w = o["BM_OnlineFrameWorst/1/iterations:6000"]["worst_ms"]
    row("frame while the services server is slow, drops or sends garbage, worst", w, "ms", "no frame over 2 ms", w <= 2)

d = gbench("bench_frontend", ".")
for name, b in d.items():
    if name.endswith("_median") and "target_ms" in b:
        ms = b["real_time"] if b.get("time_unit") == "ms" else b["real_time"] / 1e6
        row(b.get("label") or name, ms, "ms", f"<= {b['target_ms']:g} ms", ms <= b["target_ms"])

def first_line_ms(args, env):
    """Wall milliseconds from starting the program to its first line on stdout."""
    t0 = time.perf_counter()
    p = subprocess.Popen([zigtail] + args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    p.stdout.readline()
    ms = (time.perf_counter() - t0) * 1000
    p.stdout.read()
    p.wait()
    return ms


# The window rows run on a virtual display: ZT_BENCH_DISPLAY names one already running,
# else an Xvfb of our own.
if os.path.exists(zigtail) and (os.environ.get("ZT_BENCH_DISPLAY") or shutil.which("Xvfb")):
    xvfb = None
    display = os.environ.get("ZT_BENCH_DISPLAY")
    if not display:
        r_fd, w_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                pass_fds=(w_fd,), stderr=subprocess.DEVNULL)
        os.close(w_fd)
        display = ":" + os.read(r_fd, 16).decode().strip()
        os.close(r_fd)
    try:
        # Cold start to a real window's first frame, with the sound as a player has it
        # (no audio driver named): the report written by the first frame's input comes
        # right after that frame is shown.
        first = os.path.join(tmp, "first.txt")
        with open(first, "w") as f:
            f.write("0 report\n0 quit\n")
        env = dict(os.environ, DISPLAY=display)
        env.pop("SDL_AUDIODRIVER", None)
        walls = []
        for i in range(11):
            data = os.path.join(tmp, f"cold-{i}")
            walls.append(first_line_ms(["--input", first, "--report", "-", "--assets", assets, "--data-dir", data], env))
        m = statistics.median(walls)
        row("cold start to a window's first frame", m, "ms", "<= 100 ms", m <= 100)

        # Peak memory of a window run: a short bot run, ended by the script.
        win = os.path.join(tmp, "window.txt")
        with open(win, "w") as f:
            f.write("0.5 press PlayGame\n1 bot on\n10 quit\n")
        _, out = run(["--input", win, "--report", "-"] + base, env=dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy"))
        mb = json.loads(out.strip().splitlines()[-1])["peak_memory_kb"] / 1024
        row("peak resident memory, window run", mb, "MB", "<= 80 MB", mb <= 80)
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()

# The page in headless Chromium from a local server (tests/web/bench.js): medians of five
# first visits, and of the last 600 frames of a bot run at 540x960.
web = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build-web")
if os.path.exists(os.path.join(web, "zigtail-web.wasm")) and shutil.which("node"):
    runner = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web", "run.sh")
    out = subprocess.run([runner, "--bench", web], capture_output=True, text=True, check=True).stdout
    p = json.loads(out.strip().splitlines()[-1])
    mb = p["transfer_gzip_bytes"] / 1e6
    row("page: everything it transfers, gzip", mb, "MB", "<= 2 MB", mb <= 2)
    row("page: navigation to the first drawn frame", p["first_frame_ms"], "ms", "<= 1000 ms", p["first_frame_ms"] <= 1000)
    row("page: CPU of one frame of a run at 540x960", p["frame_ms"], "ms", "<= 4 ms", p["frame_ms"] <= 4)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_bench  # noqa: E402

server_bench.rows(build, assets, row)

w = max(len(r[0]) for r in rows)
print(f"{'figure'.ljust(w)}  {'median'.rjust(12)}  {'target'.ljust(20)}  result")
for name, val, target, res in rows:
    print(f"{name.ljust(w)}  {val.rjust(12)}  {target.ljust(20)}  {res}")
