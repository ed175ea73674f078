"""zigtail-server's figures: verification CPU, results verified per second per core, and
board reads at 1,000,000 stored scores on a PostgreSQL this script starts and removes."""
import glob
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time


def _free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def _json(cmd, timeout):
    out = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
    if out.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)}: {out.stderr.strip()}")
    return json.loads(out.stdout.strip().splitlines()[-1])


class Postgres:
    def __init__(self):
        bins = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
        if not bins:
            raise RuntimeError("PostgreSQL is not installed (scripts/deps)")
        self.bin = os.path.dirname(bins[-1])
        self.dir = tempfile.mkdtemp(prefix="zigtail-bench-pg-")
        # initdb refuses root: the cluster then belongs to nobody.
        self.user = ["runuser", "-u", "nobody", "--"] if os.geteuid() == 0 else []
        if self.user:
            shutil.chown(self.dir, "nobody")
        self.port = _free_port()
        data = os.path.join(self.dir, "data")
        subprocess.run(self.user + [f"{self.bin}/initdb", "-D", data, "-A", "trust", "-U", "postgres", "--no-sync"],
                       check=True, capture_output=True)
        subprocess.run(self.user + [f"{self.bin}/pg_ctl", "-D", data, "-l", os.path.join(self.dir, "log"), "-w", "-o",
                                    f"-k {self.dir} -p {self.port} -c listen_addresses=127.0.0.1", "start"],
                       check=True, capture_output=True)
        self.url = f"postgresql://postgres@127.0.0.1:{self.port}/postgres"

    def close(self):
        subprocess.run(self.user + [f"{self.bin}/pg_ctl", "-D", os.path.join(self.dir, "data"), "-m", "immediate",
                                    "stop"], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)


class Server:
    def __init__(self, build, assets, db, workers, tmp):
        self.port_file = os.path.join(tmp, "port")
        self.log = open(os.path.join(tmp, "server.log"), "w")
        self.proc = subprocess.Popen(
            [os.path.join(build, "zigtail-server"), "--listen", "127.0.0.1", "--port", "0", "--port-file",
             self.port_file, "--assets", assets, "--db", db, "--workers", str(workers), "--allow-fast-runs",
             "--fixed-seed", "3", "--rate-per-address", "0", "--rate-per-player", "0"],
            stdout=self.log, stderr=self.log)
        for _ in range(400):
            if os.path.exists(self.port_file):
                break
            time.sleep(0.05)
        with open(self.port_file) as f:
            self.url = f"http://127.0.0.1:{f.read().strip()}"

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)
        self.log.close()


def rows(build, assets, row):
    load = os.path.join(build, "zigtail-server-load")
    if not os.path.exists(load):
        return
    v = _json([load, "verify-cpu", "--seconds", "60", "--repeat", "21", "--assets", assets], 120)
    row("verifying a one-minute run, CPU", v["per_minute_ms"], "ms", "<= 10 ms", v["per_minute_ms"] <= 10)
    tmp = tempfile.mkdtemp(prefix="zigtail-bench-server-")
    try:
        pg = Postgres()
    except (RuntimeError, OSError, subprocess.CalledProcessError) as e:
        print(f"zigtail-server rows: cannot start PostgreSQL: {e}", file=sys.stderr)
        row("zigtail-server on PostgreSQL", 0, "", "PostgreSQL needed", False)
        return
    server = None
    try:
        workers = max(1, min(4, (os.cpu_count() or 2) // 2))
        server = Server(build, assets, pg.url, workers, tmp)
        s = _json([load, "submit", "--url", server.url, "--server-pid", str(server.proc.pid), "--players", "40", "--runs", "5", "--threads",
                   str(2 * workers), "--replay-seconds", "60", "--max-seconds", "120", "--assets", assets], 300)
        # Per core of the server's own CPU (HTTP, database client and replays; PostgreSQL's
        # share apart): on a busy machine, wall time would count the other programs too.
        per_core = s["per_server_cpu_second"]
        row("one-minute results verified per second per core of the server (PostgreSQL)", per_core, "/s",
            "measured", True)
        row(f"one-minute results verified per second, {workers} workers, wall clock", s["per_second"], "/s",
            "measured", True)
        _json([load, "seed", "--db", pg.url, "--rows", "1000000"], 600)
        r = _json([load, "reads", "--url", server.url, "--count", "6000", "--threads", "4"], 300)
        row("board read at 1,000,000 scores, median (PostgreSQL)", r["median_ms"], "ms", "measured", True)
        row("board read at 1,000,000 scores, 99th percentile (PostgreSQL)", r["p99_ms"], "ms", "<= 5 ms",
            r["p99_ms"] <= 5)
        row("a player's place and neighbours at 1,000,000 scores, 99th percentile", r["around_p99_ms"], "ms",
            "measured", True)
    finally:
        if server:
            server.close()
        pg.close()
        shutil.rmtree(tmp, ignore_errors=True)
