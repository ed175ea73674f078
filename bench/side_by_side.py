"""The three whole-process rows of bench/run for two builds, run in turn so both meet the
same phases of the machine: medians, and the second build's as a ratio of the first's.

  python3 bench/side_by_side.py BUILD_A[:ASSETS_A] BUILD_B[:ASSETS_B] [--rounds N]

Each build folder needs zigtail and zigtail-server-load (a Release build: bench/run makes
build-bench). ASSETS defaults to the assets folder of this checkout; give the other
build's own when its scenes differ (git worktree add ../old REV, then build there).
On this VM the cores' speed halves from one minute to the next, so a ratio read this way
says more about a change than two bench/run passes taken apart."""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))


def parse_build(arg):
    build, _, assets = arg.partition(":")
    return build, assets or os.path.join(here, "..", "assets")


def start_up_ms(build, assets, data):
    t0 = time.perf_counter()
    subprocess.run([os.path.join(build, "zigtail"), "--headless", "--seconds", "0.016", "--assets", assets,
                    "--data-dir", data], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return (time.perf_counter() - t0) * 1000


def bot_cpu_per_second(build, assets, data, play, seed):
    out = subprocess.run([os.path.join(build, "zigtail"), "--headless", "--bot", "--seconds", "300", "--seed", str(seed),
                          "--input", play, "--report", "-", "--assets", assets, "--data-dir", data],
                         capture_output=True, text=True, check=True).stdout
    r = json.loads(out.strip().splitlines()[-1])
    return r["cpu_seconds"] / r["simulated_seconds"]


def verify_ms(build, assets):
    out = subprocess.run([os.path.join(build, "zigtail-server-load"), "verify-cpu", "--seconds", "60", "--repeat", "5",
                          "--assets", assets], capture_output=True, text=True, check=True).stdout
    return json.loads(out.strip().splitlines()[-1])["per_minute_ms"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("first", help="BUILD[:ASSETS]")
    parser.add_argument("second", help="BUILD[:ASSETS]")
    parser.add_argument("--rounds", type=int, default=7, help="rounds of the three rows for each build (default 7)")
    a = parser.parse_args()
    rounds = a.rounds
    builds = [parse_build(a.first), parse_build(a.second)]
    for build, assets in builds:
        for exe in ("zigtail", "zigtail-server-load"):
            if not os.path.exists(os.path.join(build, exe)):
                sys.exit(f"side_by_side: no {exe} in {build}")
        if not os.path.isdir(assets):
            sys.exit(f"side_by_side: no assets folder {assets}")
    tmp = tempfile.mkdtemp(prefix="zigtail-side-")
    play = os.path.join(tmp, "play.txt")
    with open(play, "w") as f:
        f.write("0.5 press PlayGame\n")
    data = [tempfile.mkdtemp(dir=tmp) for _ in builds]
    figures = [{"start": [], "bot": [], "verify": []} for _ in builds]
    for r in range(rounds):
        # Alternate which build goes first, so neither always runs on a warmed machine.
        order = range(2) if r % 2 == 0 else reversed(range(2))
        for i in order:
            build, assets = builds[i]
            figures[i]["start"] += [start_up_ms(build, assets, data[i]) for _ in range(5)]
            # The seeds bench/run drives, one a round.
            figures[i]["bot"].append(bot_cpu_per_second(build, assets, data[i], play, 1 + r % 5))
            figures[i]["verify"].append(verify_ms(build, assets))
        print(f"round {r + 1} of {rounds}", file=sys.stderr)
    rows = [("headless start-up", "start", "ms", "{:.2f}"), ("bot run, CPU s per simulated s", "bot", "s/s", "{:.6f}"),
            ("verifying a one-minute run, CPU", "verify", "ms", "{:.2f}")]
    print(f"{'row':34} {'first':>12} {'second':>12} {'second/first':>13}")
    for name, key, unit, fmt in rows:
        a, b = (statistics.median(f[key]) for f in figures)
        print(f"{name:34} {fmt.format(a):>9} {unit:<2} {fmt.format(b):>9} {unit:<2} {b / a:>12.3f}x")


if __name__ == "__main__":
    main()
