#!/usr/bin/env python3
"""Тальвира side by side with the bare engine and with other browsers.

Every browser runs inside a network namespace that holds only loopback,
against a page this script serves there; rounds are interleaved; each
figure is a median with its min-max and a ratio to the floor of the same
run. bench.sh at the top of the repository builds and starts this.
"""

import argparse
import http.server
import json
import mimetypes
import os
import platform
import pwd
import queue
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import news_page  # noqa: E402
import test_page  # noqa: E402

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
HERE = os.path.dirname(os.path.abspath(__file__))
# The public page benchmarks, unchanged copies beside the repository; each
# run serves a copy of its own with page_report.js added. Key: label, folder,
# entry page.
PAGE_SUITES = {
    "speedometer": ("Speedometer 3.1", "speedometer-3.1", "index.html"),
    "motionmark": ("MotionMark", "motionmark", "MotionMark/index.html"),
}
PAGE_LIMIT_S = 1800.0
STALL_S = 180.0  # a step of either suite takes seconds
TABS = 12
SETTLE_S = 2.0
LOAD_LIMIT_S = 60.0
MIB = 1024.0
# Тальвира does not run as root; run by root, every browser runs as this
# ordinary user (scripts/setup.sh makes it) or as the user who called sudo.
ORDINARY_USER = "talvira"

# What the figures should be, relative to the default-settings floor.
TARGETS = {
    "start_ms": "ahead of every peer, quiet and loaded (the floors for reference)",
    "tabs_ms": "ahead of every peer (twelve addresses at start, as the peers get them)",
    "start_footprint": "below every peer's (the whole process tree, one tab)",
    "tabs_footprint": "≤0.50× the default floor's, below every peer's (twelve tabs)",
    "shell_cost": "≤1.05× floor with the same engine settings",
    "blank": "no engine process, <2 ms, <1 MB",
    "history": "<2 ms each; the completion keystroke's median and max",
    "news_onload": "≤0.6× every peer's (the news page with its ad and tracker requests)",
    "news_footprint": "≤0.8× every peer's",
    "kept_start": "within noise of the first start's (the filters loaded from the cache folder)",
    "pages": "Speedometer 3.1 and MotionMark: median at least every peer's, quiet and loaded, on 8 and on 2 CPUs",
}
# Requests that reached one of the news page's tracker hosts.
tracker_hits = [0]


# ---------------------------------------------------------------- the page

class Beacons:
    """Arrival times of the beacons, by run token and tab."""

    def __init__(self):
        self.times = {}
        self.changed = threading.Condition()

    def arrived(self, token, tab):
        now = time.monotonic()
        with self.changed:
            self.times.setdefault((token, tab), now)
            self.changed.notify_all()

    def wait(self, token, tab, limit):
        deadline = time.monotonic() + limit
        with self.changed:
            while (token, tab) not in self.times:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.changed.wait(left)
            return self.times[(token, tab)]


class Scores:
    """What the page benchmarks posted, by run token."""

    def __init__(self):
        self.posted = {}
        self.stages = {}  # the last step each run reached, for a run that never ends
        self.changed = threading.Condition()

    def arrived(self, report):
        with self.changed:
            if "stage" in report:
                self.stages[str(report.get("run", ""))] = str(report["stage"])
            else:
                self.posted.setdefault(str(report.get("run", "")), report)
            self.changed.notify_all()

    def wait(self, token, limit, still_running, stalled_after=STALL_S):
        """The report for token; None at the deadline, once the browser is
        gone, or once the run has reached no new step for stalled_after."""
        deadline = time.monotonic() + limit
        with self.changed:
            stage, moved = None, time.monotonic()
            while token not in self.posted:
                now = time.monotonic()
                if self.stages.get(token) != stage:
                    stage, moved = self.stages.get(token), now
                if now >= deadline or now - moved >= stalled_after or not still_running():
                    return None
                self.changed.wait(min(deadline - now, 1.0))
            return self.posted[token]


mimetypes.add_type("text/javascript", ".mjs")
mimetypes.add_type("text/javascript", ".js")
mimetypes.add_type("image/svg+xml", ".svg")
mimetypes.add_type("application/wasm", ".wasm")


def page_file(root, path):
    """The file under root that /pages/... names, or None."""
    if not root:
        return None
    relative = urllib.parse.unquote(path[len("/pages/"):])
    full = os.path.realpath(os.path.join(root, relative))
    if os.path.isdir(full):
        full = os.path.join(full, "index.html")
    if not full.startswith(os.path.realpath(root) + os.sep) or not os.path.isfile(full):
        return None
    return full


def start_server(beacons, scores=None, pages_root=None):
    served = test_page.resources()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            path, _, query = self.path.partition("?")
            host = (self.headers.get("Host") or "").rsplit(":", 1)[0]
            if host in news_page.HOSTS:
                tracker_hits[0] += 1
                time.sleep(news_page.DELAY_S)
                self.answer(200, *news_page.tracker_answer(path))
            elif path == "/news.html":
                self.answer(200, "text/html; charset=utf-8", news_page.build_page(self.server.server_address[1]))
            elif path == "/beacon":
                fields = dict(p.split("=", 1) for p in query.split("&") if "=" in p)
                beacons.arrived(fields.get("run", ""), int(fields.get("tab", "0")))
                self.answer(204, "text/plain", b"")
            elif path in served:
                self.answer(200, *served[path])
            elif path.startswith("/pages/") and page_file(pages_root, path):
                full = page_file(pages_root, path)
                kind = mimetypes.guess_type(full)[0] or "application/octet-stream"
                if kind.startswith("text/") or kind.endswith(("json", "javascript")):
                    kind += "; charset=utf-8"
                with open(full, "rb") as f:
                    self.answer(200, kind, f.read())
            else:
                if path.startswith("/pages/"):
                    print(f"not served: {path}", file=sys.stderr, flush=True)
                self.answer(404, "text/plain; charset=utf-8", "Нет такой страницы".encode())

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
            if self.path == "/score" and scores is not None:
                try:
                    scores.arrived(json.loads(body))
                except ValueError:
                    pass
                self.answer(204, "text/plain", b"")
            else:
                self.answer(404, "text/plain; charset=utf-8", "Нет такой страницы".encode())

        def answer(self, status, kind, body):
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if body:
                self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# --------------------------------------------------------- the environment

def in_loopback_namespace():
    # /proc/net follows the caller's network namespace; /sys/class/net does not.
    with open("/proc/net/dev") as dev:
        names = [line.split(":")[0].strip() for line in dev.readlines()[2:]]
    return names == ["lo"]


def enter_namespace():
    """Re-runs this script in a new network namespace with only lo up."""
    if os.environ.get("TALVIRA_BENCH_NETNS") or in_loopback_namespace():
        return None
    if os.geteuid() != 0 or not shutil.which("unshare") or not shutil.which("ip"):
        return "not root, or unshare/ip missing"
    probe = subprocess.run(["unshare", "--net", "--", "ip", "link", "set", "lo", "up"],
                           capture_output=True, text=True)
    if probe.returncode != 0:
        return "unshare --net failed: " + probe.stderr.strip()
    # The news page's tracker hosts are loopback in here, through a hosts
    # file of the namespace's own.
    hosts = tempfile.NamedTemporaryFile("w", prefix="talvira-bench-hosts-", delete=False)
    with open("/etc/hosts") as system:
        hosts.write(system.read())
    hosts.write("\n127.0.0.1 " + " ".join(news_page.HOSTS) + "\n")
    hosts.close()
    os.chmod(hosts.name, 0o644)
    env = dict(os.environ, TALVIRA_BENCH_NETNS="1", TALVIRA_BENCH_HOSTS=hosts.name)
    command = ["unshare", "--net", "--mount", "--", "sh", "-c",
               # A second loopback address: the engine looks names up only for
               # address families the machine has an address of beyond 127.0.0.1.
               'ip link set lo up && ip addr add 127.0.0.2/8 dev lo && '
               'mount --bind "$TALVIRA_BENCH_HOSTS" /etc/hosts && exec "$0" "$@"',
               sys.executable, os.path.abspath(__file__)] + sys.argv[1:]
    os.execvpe("unshare", command, env)


def browsing_user():
    """The passwd entry of the user the browsers run as, or None for this
    process's own. All of them alike, so that no row runs with root's powers."""
    if os.geteuid() != 0:
        return None
    name = os.environ.get("SUDO_USER") or ORDINARY_USER
    if name == "root":
        name = ORDINARY_USER
    try:
        return pwd.getpwnam(name)
    except KeyError:
        raise SystemExit(f"the browsers do not run as root, and there is no user {name} to run them as: "
                         "run scripts/setup.sh as root")


def as_user(user):
    """Popen's arguments that start a program as `user` (None: as ourselves)."""
    if user is None:
        return {}
    return {"user": user.pw_uid, "group": user.pw_gid,
            "extra_groups": os.getgrouplist(user.pw_name, user.pw_gid)}


def hand_over_cookie(display, user, folder):
    """A copy of the display's X cookie the user can read, or None when the
    user needs none (our own Xvfb takes every local client)."""
    if user is None or not shutil.which("xauth"):
        return None
    os.chown(folder, user.pw_uid, user.pw_gid)
    cookie = os.path.join(folder, "Xauthority")
    extract = subprocess.run(["xauth", "extract", "-", display], capture_output=True)
    subprocess.run(["xauth", "-q", "-f", cookie, "merge", "-"], input=extract.stdout, capture_output=True)
    if not os.path.exists(cookie):
        open(cookie, "w").close()
    os.chmod(cookie, 0o600)
    os.chown(cookie, user.pw_uid, user.pw_gid)
    return cookie


def start_display():
    if os.environ.get("DISPLAY"):
        return None, os.environ["DISPLAY"]
    read, write = os.pipe()
    # Well above the numbers others' test runs take and clear away (:0, :99...):
    # a sandboxed web process reaches the display only through its socket file.
    number = next(n for n in range(440, 540) if not os.path.exists(f"/tmp/.X{n}-lock"))
    xvfb = subprocess.Popen(["Xvfb", f":{number}", "-displayfd", str(write), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp"], pass_fds=(write,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        got = os.read(read, 16)
        if not got:
            raise SystemExit("Xvfb did not start")
        number += got
    os.close(read)
    return xvfb, ":" + number.decode().strip()


# A session bus that starts no services: nothing outlives a run, and no
# browser finds a service left warm by another.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def start_bus(folder, user):
    config = os.path.join(folder, "session-bus.conf")
    with open(config, "w") as out:
        out.write(BUS_CONFIG)
    # The browsers' user's own: a bus takes no other user's clients.
    bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, **as_user(user))
    return bus, bus.stdout.readline().strip()


def fresh_environment(base, display, bus_address, user, cookie):
    """A new home and XDG folders for one run: no browser starts warm."""
    home = tempfile.mkdtemp(prefix="talvira-bench-")
    env = {k: v for k, v in base.items()
           if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY")}
    env.update(HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
               XDG_CACHE_HOME=home + "/cache", XDG_RUNTIME_DIR=home + "/runtime",
               DISPLAY=display, GDK_BACKEND="x11", NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory",
               DBUS_SESSION_BUS_ADDRESS=bus_address)
    if cookie:
        env["XAUTHORITY"] = cookie
    elif "XAUTHORITY" in base:
        env["XAUTHORITY"] = base["XAUTHORITY"]
    for folder in ("config", "data", "cache", "runtime"):
        os.makedirs(home + "/" + folder, mode=0o700)
    if user is not None:
        env.update(USER=user.pw_name, LOGNAME=user.pw_name)
        for folder in ("", "/config", "/data", "/cache", "/runtime"):
            os.chown(home + folder, user.pw_uid, user.pw_gid)
    return env, home


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def prepare_pages(suites_dir, wanted):
    """A folder to serve holding a copy of each wanted suite, its entry page
    loading page_report.js; the suites' own copies are left as they are."""
    root = tempfile.mkdtemp(prefix="talvira-bench-pages-")
    os.chmod(root, 0o755)
    shutil.copy(os.path.join(HERE, "page_report.js"), os.path.join(root, "page_report.js"))
    for key in wanted:
        _, folder, entry = PAGE_SUITES[key]
        source = os.path.join(suites_dir, folder)
        if not os.path.isfile(os.path.join(source, entry)):
            raise SystemExit(f"{source}/{entry} is missing: give the suites' folder with --suites")
        shutil.copytree(source, os.path.join(root, folder), ignore=shutil.ignore_patterns(".git", "node_modules"))
        page = os.path.join(root, folder, entry)
        with open(page, encoding="utf-8") as f:
            html = f.read()
        # Deferred, so it runs after the suite's own deferred scripts.
        tag = '<script src="/pages/page_report.js" defer></script>\n'
        html = html.replace("</head>", tag + "</head>", 1) if "</head>" in html else tag + html
        with open(page, "w", encoding="utf-8") as f:
            f.write(html)
    return root


def render_node_present():
    return os.path.isdir("/dev/dri") and any(n.startswith("renderD") for n in os.listdir("/dev/dri"))


def engine_choice():
    """What engine/core/drawing.cpp picks here, told from the same facts."""
    if render_node_present() and os.environ.get("LIBGL_ALWAYS_SOFTWARE", "0") in ("", "0"):
        return "accelerated compositing (GPU render node present)"
    return "painting, no accelerated compositing (no /dev/dri render node, or LIBGL_ALWAYS_SOFTWARE)"


# ----------------------------------------------------------------- the rows

class Row:
    def __init__(self, key, label, argv, kind, control=False, tabs="commands", kept=False, env=None):
        self.key, self.label, self.argv, self.kind = key, label, argv, kind
        self.control = control  # takes the driver's commands on stdin
        self.tabs = tabs        # "commands", "argv" (twelve addresses at start) or None
        self.kept = kept        # starts with the content filters an earlier start compiled
        self.env = env or {}    # engine variables the row sets for its browser


def rows_for(build):
    ours = os.path.join(build, "bench", "talvira-bench")
    floor = os.path.join(build, "bench", "talvira-floor")
    start = [
        Row("talvira", "Тальвира", [ours], "ours", control=True),
        Row("talvira_kept", "Тальвира, a later start (filters kept)", [ours], "ours", control=True, kept=True),
        Row("floor", "floor (default settings)", [floor], "floor", control=True),
        Row("floor_never", "floor, acceleration never", [floor, "--never"], "floor", control=True),
        # The engine set up as Тальвира sets it up here: what the shell's own cost is measured against.
        Row("floor_same", "floor, never + sandbox", [floor, "--never", "--sandbox"],
            "floor", control=True),
    ]
    # Each twelve-tab row two ways: one tab after another, the driver
    # opening the next once the last has loaded, and all twelve addresses
    # at start, loading at once, which is how the peers are given them.
    tabs = [
        Row("talvira", "Тальвира, one after another", [ours], "ours", control=True),
        Row("talvira_all", "Тальвира, 12 addresses at start", [ours], "ours", control=True, tabs="argv"),
        Row("floor", "floor, 12 views in a notebook", [floor, "--notebook"], "floor", control=True),
        Row("floor_all", "floor, notebook, 12 addresses at start", [floor, "--notebook"], "floor",
            control=True, tabs="argv"),
        Row("floor_never", "floor, notebook, acceleration never", [floor, "--notebook", "--never"],
            "floor", control=True),
        Row("floor_same", "floor, notebook, never + sandbox", [floor, "--notebook", "--never", "--sandbox"],
            "floor", control=True),
        Row("floor_same_all", "floor, never + sandbox, 12 at start",
            [floor, "--notebook", "--never", "--sandbox"], "floor", control=True, tabs="argv"),
    ]
    skipped = {}
    peers = [("minibrowser", "MiniBrowser (WebKit's own)", MINIBROWSER, "argv"),
             ("epiphany", "GNOME Web", shutil.which("epiphany"), "argv"),
             ("surf", "surf", shutil.which("surf"), None)]
    # The news page: Тальвира with its filters compiled by an earlier start,
    # and at its first start, while they are still to be compiled.
    news = [
        Row("talvira", "Тальвира (filters kept)", [ours], "ours", control=True, kept=True),
        Row("talvira_first", "Тальвира, first start (the filters compiled at build)", [ours], "ours", control=True),
        Row("floor_same", "floor, never + sandbox", [floor, "--never", "--sandbox"], "floor", control=True),
    ]
    for key, label, program, tab_mode in peers:
        if not program or not os.access(program, os.X_OK):
            skipped[key] = label + ": not installed (apt-get install " + \
                {"minibrowser": "libwebkit2gtk-4.1-0", "epiphany": "epiphany-browser",
                 "surf": "surf"}[key] + ")"
            continue
        start.append(Row(key, label, [program], "peer"))
        news.append(Row(key, label, [program], "peer"))
        if tab_mode:
            tabs.append(Row(key, label + ", 12 addresses at start", [program], "peer", tabs=tab_mode))
    # The page benchmarks run on the start rows, and, when named in --only,
    # on these: the engine's other settings, to see what each costs or saves.
    skia_cpu = {"WEBKIT_SKIA_ENABLE_CPU_RENDERING": "1"}
    trials = [
        Row("floor_sandbox", "floor, sandbox (compositing as the engine picks)", [floor, "--sandbox"], "floor",
            control=True),
        Row("floor_sandbox_cpu", "floor, sandbox, Skia CPU painting", [floor, "--sandbox"], "floor",
            control=True, env=skia_cpu),
        Row("floor_sandbox_cpu0", "floor, sandbox, Skia CPU painting on the main thread", [floor, "--sandbox"],
            "floor", control=True, env=dict(skia_cpu, WEBKIT_SKIA_CPU_PAINTING_THREADS="0")),
        Row("floor_sandbox_cpu2", "floor, sandbox, Skia CPU painting, 2 threads", [floor, "--sandbox"], "floor",
            control=True, env=dict(skia_cpu, WEBKIT_SKIA_CPU_PAINTING_THREADS="2")),
        # How MiniBrowser sets its view up: the view focused, a window of 1024×768.
        Row("floor_focus", "floor, the view focused", [floor, "--focus"], "floor", control=True),
        Row("floor_small", "floor, 1024×768", [floor, "--size=1024x768"], "floor", control=True),
        Row("floor_mini", "floor, focused, 1024×768", [floor, "--focus", "--size=1024x768"], "floor",
            control=True),
        Row("floor_same_cpu2", "floor, never + sandbox, Skia CPU painting, 2 threads",
            [floor, "--never", "--sandbox"], "floor", control=True,
            env=dict(skia_cpu, WEBKIT_SKIA_CPU_PAINTING_THREADS="2")),
    ]
    return start, tabs, news, trials, skipped


# ------------------------------------------------------------- one run

class BusyLoops:
    """N processes spinning on the CPU for as long as the block runs: the
    same load for every row of a loaded round."""

    def __init__(self, count):
        self.count, self.processes = count, []

    def __enter__(self):
        self.processes = [subprocess.Popen([sys.executable, "-c", "while True: pass"])
                          for _ in range(self.count)]
        return self

    def __exit__(self, *exc):
        for p in self.processes:
            p.kill()
        for p in self.processes:
            p.wait()
        self.processes = []


class Browser:
    """One started browser: its process group, its reports, its tree."""

    def __init__(self, argv, env, control, log, user):
        self.reports = queue.Queue()
        self.ready = {}
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            argv, env=env, start_new_session=True,
            stdin=subprocess.PIPE if control else subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=log, text=True, **as_user(user))
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            if line.startswith("bench: ready "):
                self.ready = fields(line[len("bench: "):])
            elif line.startswith("bench: "):
                self.reports.put(line[len("bench: "):].strip())

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def ask(self, command, limit=30):
        self.send(command)
        try:
            return self.reports.get(timeout=limit)
        except queue.Empty:
            return None

    def memory(self, tool):
        out = subprocess.run([tool, "--by-mapping", str(self.process.pid)], capture_output=True, text=True,
                             check=True)
        return json.loads(out.stdout)

    def stop(self, tool):
        try:
            pids = [p["pid"] for p in self.memory(tool)["processes"]]
        except (subprocess.CalledProcessError, ValueError, KeyError):
            pids = [self.process.pid]  # gone already, or going
        for pid in pids:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline and any(alive(pid) for pid in pids):
            self.process.poll()
            time.sleep(0.05)
        for pid in pids:
            if alive(pid):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.process.wait()


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return False


def fields(report):
    """'word a=1 b=2' -> {'a': 1.0, 'b': 2.0}."""
    values = {}
    for item in report.split()[1:]:
        key, _, value = item.partition("=")
        try:
            values[key] = float(value)
        except ValueError:
            values[key] = value
    return values


def by_process(memory, key="pss_kib"):
    totals = {}
    for p in memory["processes"]:
        totals[p["name"]] = totals.get(p["name"], 0) + p[key]
    return totals


def by_mapping(memory, count=30):
    """The footprint by what maps it, largest first; the sandbox shows
    /usr/lib as /lib, and per-run folders differ, so those are merged."""
    merged = {}
    for name, kib in memory.get("by_mapping_kib", {}).items():
        name = re.sub(r"^/lib/", "/usr/lib/", name)
        name = re.sub(r"^/tmp/talvira-bench-[^/]+", "~", name)
        merged[name] = merged.get(name, 0) + kib
    return dict(sorted(merged.items(), key=lambda item: -item[1])[:count])


def web_processes(memory):
    return sum(1 for p in memory["processes"] if p["name"].startswith("WebKitWebProces"))


class Bench:
    def __init__(self, args, display, bus_address, port, user, cookie):
        self.args = args
        self.display, self.bus_address, self.port = display, bus_address, port
        self.user, self.cookie = user, cookie
        self.tool = os.path.join(args.build, "bench", "talvira-tree-memory")
        self.log = open(os.path.join(args.out_dir, "browsers.log"), "w")
        self.runs = 0
        self.kept = None  # the cache folder of a start that compiled the filters

    def url(self, token, tab, path="/page.html"):
        return f"http://127.0.0.1:{self.port}{path}?run={token}&tab={tab}"

    def keep_filters(self, ours):
        """Starts Тальвира once and lets it compile the system's filter lists,
        for the rows that start with them kept. None without the lists."""
        env, home = fresh_environment(os.environ, self.display, self.bus_address, self.user, self.cookie)
        note = os.path.join(home, "cache", "talvira", "content-filters", "lists")
        # The build compiles them ahead of any start: every start has them.
        built = os.path.join(self.args.build, "content-filters", "lists")
        if os.path.exists(built) and "\nfilters 0\n" not in open(built).read():
            os.makedirs(os.path.dirname(note))
            self.kept = os.path.join(home, "cache", "talvira")
            return self.kept
        browser = Browser([ours, self.url("keep", 0)], env, True, self.log, self.user)
        deadline = time.monotonic() + 300
        try:
            while time.monotonic() < deadline and not os.path.exists(note):
                time.sleep(1)
        finally:
            browser.stop(self.tool)
        if not os.path.exists(note):
            shutil.rmtree(home, ignore_errors=True)
            return None
        self.kept = os.path.join(home, "cache", "talvira")
        return self.kept

    def launch(self, row, urls, token):
        socket = "/tmp/.X11-unix/X" + self.display.lstrip(":").split(".")[0]
        if self.display.startswith(":") and not os.path.exists(socket):
            raise SystemExit(f"{socket} is gone (another program cleared it away): sandboxed rows cannot draw")
        env, home = fresh_environment(os.environ, self.display, self.bus_address, self.user, self.cookie)
        if row.kept and self.kept:
            target = os.path.join(home, "cache", "talvira")
            shutil.copytree(self.kept, target)
            if self.user is not None:
                for folder, _, files in os.walk(target):
                    for name in [folder] + [os.path.join(folder, f) for f in files]:
                        os.chown(name, self.user.pw_uid, self.user.pw_gid)
        env.update(row.env)
        self.log.write(f"==== {token}: {' '.join(row.argv + urls)}\n")
        self.log.flush()
        return Browser(row.argv + urls, env, row.control, self.log, self.user), home

    def run_start(self, row, round_number, phase="quiet"):
        token = f"start-{phase}-{row.key}-{round_number}"
        browser, home = self.launch(row, [self.url(token, 0)], token)
        result = {}
        try:
            arrived = beacons.wait(token, 0, LOAD_LIMIT_S)
            if arrived is None:
                return {"error": "no beacon within %d s" % LOAD_LIMIT_S}
            result["start_ms"] = (arrived - browser.started) * 1000
            if browser.ready:
                # exec to main(), main() to the window made (engine set up, first load started).
                result["exec_to_main_ms"] = (browser.ready["main"] - browser.started) * 1000
                result["main_to_window_ms"] = (browser.ready["window"] - browser.ready["main"]) * 1000
            time.sleep(SETTLE_S)
            memory = browser.memory(self.tool)
            result["pss_kib"], result["footprint_kib"] = memory["pss_kib"], memory["footprint_kib"]
            result["cpu_ms"] = memory["cpu_ms"]
            result["processes"] = len(memory["processes"])
            result["pss_by_process_kib"] = by_process(memory)
            result["cpu_by_process_ms"] = by_process(memory, "cpu_ms")
            result["footprint_by_mapping_kib"] = by_mapping(memory)
            if row.key == "talvira" and phase == "quiet":
                result.update(self.blank_tab(browser, memory))
                if not self.args.no_history:
                    result.update(self.history(browser, token))
        finally:
            browser.stop(self.tool)
            shutil.rmtree(home, ignore_errors=True)
        return result

    def blank_tab(self, browser, before):
        """Two blank tabs: the first leaves the loaded page (whose hidden view
        then gives back its backing store), the second leaves a blank one and
        so shows what a tab itself costs."""
        idle = browser.ask("idle")
        idle_busy = fields(idle).get("busy_ms", 0.0) if idle else 0.0
        result = {}
        for prefix in ("blank", "blank2"):
            report = browser.ask("blank")
            if report is None or not report.startswith("blank"):
                return dict(result, blank_error=str(report))
            time.sleep(1.0)
            after = browser.memory(self.tool)
            values = fields(report)
            result.update({
                prefix + "_handler_ms": values["handler_ms"],
                prefix + "_handler_cpu_ms": values["handler_cpu_ms"],
                # The loop thread's CPU time for the new tab, what follows it
                # included, beyond what the loop does when idle.
                prefix + "_loop_ms": values["handler_cpu_ms"] + max(0.0, values["settle_busy_ms"] - idle_busy),
                prefix + "_footprint_kib": after["footprint_kib"] - before["footprint_kib"],
                prefix + "_ui_rss_kib": after["processes"][0]["rss_kib"] - before["processes"][0]["rss_kib"],
                prefix + "_ui_rss_in_process_kib": values["rss_kib"],
                prefix + "_heap_kib": values["heap_kib"],
                prefix + "_web_processes": web_processes(after) - web_processes(before),
            })
            before = after
        return result

    def history(self, browser, token):
        report = browser.ask("history " + self.url(token, 99, "/small.html"), limit=300)
        if report is None or report == "history unavailable":
            return {"history": "unavailable"}
        values = fields(report)
        return {f"history_{k}": v for k, v in values.items()}

    def run_news(self, row, round_number):
        token = f"news-{row.key}-{round_number}"
        before = tracker_hits[0]
        browser, home = self.launch(row, [self.url(token, 0, "/news.html")], token)
        try:
            arrived = beacons.wait(token, 0, LOAD_LIMIT_S)
            if arrived is None:
                return {"error": "no beacon within %d s" % LOAD_LIMIT_S}
            result = {"news_onload_ms": (arrived - browser.started) * 1000}
            time.sleep(SETTLE_S)
            memory = browser.memory(self.tool)
            result.update(news_footprint_kib=memory["footprint_kib"], news_pss_kib=memory["pss_kib"],
                          news_cpu_ms=memory["cpu_ms"], news_tracker_requests=tracker_hits[0] - before)
        finally:
            browser.stop(self.tool)
            shutil.rmtree(home, ignore_errors=True)
        return result

    def run_tabs(self, row, round_number, phase="quiet"):
        token = f"tabs-{phase}-{row.key}-{round_number}"
        urls = [self.url(token, 0)] if row.tabs == "commands" else [self.url(token, t) for t in range(TABS)]
        browser, home = self.launch(row, urls, token)
        try:
            last = None
            for tab in range(TABS):
                last = beacons.wait(token, tab, LOAD_LIMIT_S)
                if last is None:
                    return {"error": f"no beacon from tab {tab + 1} within {LOAD_LIMIT_S:.0f} s"}
                if row.tabs == "commands" and tab + 1 < TABS:
                    browser.send("tab " + self.url(token, tab + 1))
            if row.tabs == "argv":
                last = max(beacons.times[(token, t)] for t in range(TABS))
            result = {"tabs_ms": (last - browser.started) * 1000}
            time.sleep(SETTLE_S)
            memory = browser.memory(self.tool)
            result.update(tabs_pss_kib=memory["pss_kib"], tabs_footprint_kib=memory["footprint_kib"],
                          tabs_cpu_ms=memory["cpu_ms"], tabs_web_processes=web_processes(memory),
                          tabs_pss_by_process_kib=by_process(memory))
        finally:
            browser.stop(self.tool)
            shutil.rmtree(home, ignore_errors=True)
        return result

    def size_window(self, browser, size):
        """Gives the browser's first window `size` (WxH) as soon as it shows,
        before the page's run begins: the peers open windows of their own
        size, not ours."""
        width, height = size.split("x")
        env = dict(os.environ, DISPLAY=self.display)
        try:
            found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(browser.process.pid)],
                                   env=env, capture_output=True, text=True, timeout=30).stdout.split()
        except subprocess.TimeoutExpired:
            return  # no window of its own to be found: the run goes on at the browser's size
        for window in found:
            subprocess.run(["xdotool", "windowsize", window, width, height], env=env, timeout=10)

    def run_page(self, row, suite, round_number, phase="quiet"):
        """One run of a page benchmark in a fresh browser: its score, posted by page_report.js."""
        token = f"page-{phase}-{suite}-{row.key}-{round_number}"
        _, folder, entry = PAGE_SUITES[suite]
        only = ("&suites=" + urllib.parse.quote(self.args.speedometer_suites, safe=",")
                if self.args.speedometer_suites else "")
        query = {"speedometer": f"startAutomatically=true&iterationCount={self.args.speedometer_iterations}{only}",
                 "motionmark": f"seconds={self.args.motionmark_seconds}&fps={self.args.motionmark_fps}"}[suite]
        url = f"http://127.0.0.1:{self.port}/pages/{folder}/{entry}?{query}&run={token}"
        browser, home = self.launch(row, [url], token)
        if row.kind == "peer" and self.args.peer_window:
            self.size_window(browser, self.args.peer_window)
        try:
            report = scores.wait(token, PAGE_LIMIT_S, lambda: browser.process.poll() is None)
            took = time.monotonic() - browser.started
            if report is None:
                gone = browser.process.poll() is not None
                return {"error": ("browser exited without a score" if gone else
                                  "no score, stuck or past %d s" % PAGE_LIMIT_S) +
                        ", last at: " + scores.stages.get(token, "not started"), "run_s": took}
            if "error" in report:
                return {"error": str(report["error"]), "run_s": took}
            result = {"score": float(report["score"]), "run_s": took, "suites": report.get("suites", {})}
            for key in ("low", "high", "fps", "measured_fps", "configuration", "page"):
                if report.get(key) is not None:
                    result[key] = report[key]
            return result
        finally:
            browser.stop(self.tool)
            shutil.rmtree(home, ignore_errors=True)


# ------------------------------------------------------------- the figures

def summary(values):
    values = [v for v in values if isinstance(v, (int, float))]
    if not values:
        return None
    return {"median": statistics.median(values), "min": min(values), "max": max(values), "n": len(values)}


def collect(results, key):
    return summary([r.get(key) for r in results])


def fmt(s, scale=1.0, digits=0):
    if not s:
        return "—"
    f = "%%.%df" % digits
    return f"{f % (s['median'] / scale)} [{f % (s['min'] / scale)}–{f % (s['max'] / scale)}]"


def ratio(s, floor):
    if not s or not floor or not floor["median"]:
        return None
    return s["median"] / floor["median"]


def fmt_ratio(r):
    return "—" if r is None else "%.2f×" % r


def verdict(ok):
    return "" if ok is None else ("met" if ok else "MISSED")


def figure_table(out, time_heading, label_width, rows, figures, results, floor_of, keys):
    """One row per browser: time, PSS, footprint (each with its ratio to the
    floor floor_of(row) gives) and tree CPU."""
    time, pss, footprint, cpu = keys
    line = "%-" + str(label_width) + "s %-22s %-7s %-22s %-7s %-22s %-7s %s"
    out(line % ("", time_heading, "×", "PSS, MiB", "×", "footprint, MiB", "×", "tree CPU, ms"))
    for row in rows:
        s = figures[row.key]
        floor = floor_of(row)
        errors = [r["error"] for r in results[row.key] if "error" in r]
        out((line + "%s") % (
            row.label, fmt(s[time]), fmt_ratio(ratio(s[time], floor.get(time))),
            fmt(s[pss], MIB), fmt_ratio(ratio(s[pss], floor.get(pss))),
            fmt(s[footprint], MIB), fmt_ratio(ratio(s[footprint], floor.get(footprint))),
            fmt(s[cpu]), ("  errors: " + "; ".join(errors)) if errors else ""))


def build_report(start_rows, tab_rows, start_results, tab_results, skipped, meta, busy_loops=0):
    """The report of one phase: quiet rounds, or rounds with busy_loops
    spinning beside every row (those measure start and tabs only)."""
    figures = {"meta": meta, "targets": TARGETS, "skipped": skipped, "start": {}, "tabs": {}, "ours": {},
               "busy_loops": busy_loops}
    lines = []
    out = lines.append
    if busy_loops:
        out(f"LOADED: {busy_loops} busy loop(s) spinning through every row of these rounds")
    else:
        out(f"Тальвира benchmark: {meta['rounds']} interleaved rounds, WebKitGTK {meta['webkit']}, "
            f"{meta['cpus']} CPUs, network: {meta['network']}, browsers run as {meta['browsers_run_as']}")
        out(f"Engine choice on this machine: {meta['engine_choice']}")
        out(f"Load average (other work on the machine) before/after: {meta['load_before']} / {meta['load_after']}")
        out("Figures: median [min–max]; × = ratio of medians to the default-settings floor of this run "
            "(for twelve addresses at start, to the floor given them the same way).")
    out("")
    if not start_rows and not tab_rows:
        figures["checks"] = []
        return "\n".join(lines), figures

    # Time, PSS, footprint and tree CPU of each kind of run.
    start_keys = ("start_ms", "pss_kib", "footprint_kib", "cpu_ms")
    tab_keys = ("tabs_ms", "tabs_pss_kib", "tabs_footprint_kib", "tabs_cpu_ms")
    start = {row.key: {k: collect(start_results[row.key], k) for k in start_keys} for row in start_rows}
    tabs = {row.key: {k: collect(tab_results[row.key], k) for k in tab_keys} for row in tab_rows}
    floor, floor12 = start.get("floor", {}), tabs.get("floor", {})
    floor12_all = tabs.get("floor_all", {})

    out("1-2. Start to loaded, and memory 2 s after (whole process tree)")
    figure_table(out, "start to loaded, ms", 36, start_rows, start, start_results, lambda row: floor, start_keys)
    for row in start_rows:
        figures["start"][row.key] = dict(start[row.key], label=row.label, raw=start_results[row.key])
    split = [(row.label, collect(start_results[row.key], "exec_to_main_ms"),
              collect(start_results[row.key], "main_to_window_ms")) for row in start_rows]
    for label, to_main, to_window in split:
        if to_window:
            out("   %-33s exec to main() %s ms, main() to window made %s ms" % (label, fmt(to_main), fmt(to_window)))
    out("")

    out("3. Twelve tabs: time to the twelfth beacon, memory 2 s after")
    figure_table(out, "12 tabs loaded, ms", 50, tab_rows, tabs, tab_results,
                 lambda row: floor12_all if row.tabs == "argv" else floor12, tab_keys)
    for row in tab_rows:
        figures["tabs"][row.key] = dict(tabs[row.key], label=row.label, raw=tab_results[row.key])
    if "surf" in start and "surf" not in tabs:
        out("  (surf has no tabs: no twelve-tab figure)")
    out("")

    ours_results = start_results.get("talvira", [])
    blank, history = {"blank": {}, "blank2": {}}, {}
    if not busy_loops:
        out("4. A blank tab in Тальвира (one make_tab, nothing loaded in it)")
        for prefix, what in (("blank", "first, leaving the loaded page"), ("blank2", "second, leaving a blank tab")):
            b = {k[len(prefix) + 1:]: collect(ours_results, k) for k in
                 [prefix + "_" + n for n in ("handler_ms", "handler_cpu_ms", "loop_ms", "footprint_kib", "ui_rss_kib",
                                             "web_processes", "ui_rss_in_process_kib", "heap_kib")]}
            blank[prefix] = b
            out("   %s:" % what)
            out("     make_tab %s ms CPU (%s ms wall); loop CPU with what follows in 500 ms %s ms" % (
                fmt(b["handler_cpu_ms"], digits=2), fmt(b["handler_ms"], digits=2), fmt(b["loop_ms"], digits=2)))
            out("     UI process RSS %s KiB over those 500 ms (malloc heap %s KiB); whole tree 1 s later: "
                "footprint %s KiB, UI RSS %s KiB; engine web processes started: %s" % (
                    fmt(b["ui_rss_in_process_kib"]), fmt(b["heap_kib"]), fmt(b["footprint_kib"]), fmt(b["ui_rss_kib"]),
                    fmt(b["web_processes"])))
        figures["ours"]["blank"] = blank
        out("")

        out("5. Address history at 100 000 entries (main-loop time)")
        history_keys = ("history_enter_new_ms", "history_enter_new_cpu_ms", "history_enter_new_busy_ms",
                        "history_enter_existing_ms", "history_enter_existing_cpu_ms", "history_enter_existing_busy_ms",
                        "history_completion_ms", "history_completion_busy_ms", "history_fill_ms")
        history = {k: collect(ours_results, k) for k in history_keys}
        if not history["history_enter_new_ms"]:
            out("   not measured: the address box keeps no history yet (or --no-history)")
        else:
            out("   Enter, new address:      %s ms CPU (%s ms wall); with the load it starts, %s ms CPU in 300 ms" % (
                fmt(history["history_enter_new_cpu_ms"], digits=2), fmt(history["history_enter_new_ms"], digits=2),
                fmt(history["history_enter_new_busy_ms"], digits=2)))
            out("   Enter, existing address: %s ms CPU (%s ms wall); with the load, %s ms CPU in 300 ms" % (
                fmt(history["history_enter_existing_cpu_ms"], digits=2),
                fmt(history["history_enter_existing_ms"], digits=2),
                fmt(history["history_enter_existing_busy_ms"], digits=2)))
            out("   completion keystroke:    %s ms CPU until completed, beyond the idle loop's %s ms "
                "(key handler %s ms wall)" % (
                    fmt(history["history_completion_busy_ms"], digits=2),
                    fmt(collect(ours_results, "history_completion_idle_ms"), digits=2),
                    fmt(history["history_completion_ms"], digits=2)))
            completed = [r.get("history_completed") for r in ours_results if "history_completed" in r]
            reached = collect(ours_results, "history_entries")
            out("   at %s entries (filling took %s ms, the last 1000 of them %s ms); inline completion "
                "happened in %d of %d rounds" % (
                    fmt(reached), fmt(history["history_fill_ms"]), fmt(collect(ours_results, "history_fill_last_1000_ms")),
                    sum(1 for c in completed if c == 1), len(completed)))
            if reached and reached["min"] < 100000:
                out("   FILL STOPPED EARLY: the history grows too slowly to reach 100 000 entries in 60 s")
        figures["ours"]["history"] = history
        out("")

    # The targets, each with the figure that decides it.
    out("Targets")
    checks = []

    def check(name, target, figure, ok):
        checks.append({"name": name, "target": target, "figure": figure, "met": ok})
        out("  %-44s %-44s %-28s %s" % (name, target, figure, verdict(ok)))

    def ahead_of_peers(name, ours_s, rows, table, key, scale=1.0, unit="ms", want="ahead of all"):
        peers = [row for row in rows if row.kind == "peer" and table[row.key].get(key)]
        if ours_s and peers:
            best = min(peers, key=lambda row: table[row.key][key]["median"])
            best_value = table[best.key][key]["median"]
            check(name, want, "%.0f %s vs %s %.0f %s" % (ours_s["median"] / scale, unit, best.key,
                                                           best_value / scale, unit),
                  ours_s["median"] < best_value)

    ours, same = start.get("talvira", {}), start.get("floor_same", {})
    r = ratio(ours.get("start_ms"), same.get("start_ms"))
    # No longer a target: one binary's runs spread wider than the gap it asked about.
    check("start to loaded vs floor, same settings", "(for reference)", fmt_ratio(r), None)
    r = ratio(ours.get("start_ms"), floor.get("start_ms"))
    check("start to loaded vs floor, default settings", "(for reference)", fmt_ratio(r), None)
    ahead_of_peers("start to loaded vs every peer", ours.get("start_ms"), start_rows, start, "start_ms")
    ours12, same12 = tabs.get("talvira", {}), tabs.get("floor_same", {})
    ours12_all, same12_all = tabs.get("talvira_all", {}), tabs.get("floor_same_all", {})
    # The peers get their twelve addresses at start: the like-for-like row is ours given them so.
    ahead_of_peers("twelve tabs vs every peer (all at start)", ours12_all.get("tabs_ms"), tab_rows, tabs, "tabs_ms")
    ahead_of_peers("twelve tabs vs every peer (ours one by one)", ours12.get("tabs_ms"), tab_rows, tabs, "tabs_ms")
    if not busy_loops:
        r = ratio(ours.get("footprint_kib"), floor.get("footprint_kib"))
        check("footprint, one tab, vs floor", "(for reference)", fmt_ratio(r), None)
        ahead_of_peers("footprint, one tab, vs every peer", ours.get("footprint_kib"), start_rows, start,
                       "footprint_kib", scale=MIB, unit="MiB", want="below all")
        for name, a, b in (("footprint, twelve tabs, vs floor", ours12, floor12),
                           ("footprint, twelve at start, vs floor", ours12_all, floor12_all)):
            r = ratio(a.get("tabs_footprint_kib"), b.get("tabs_footprint_kib"))
            if r is not None:
                check(name, "≤0.50×", fmt_ratio(r), r <= 0.50)
        ahead_of_peers("footprint, twelve at start, vs every peer", ours12_all.get("tabs_footprint_kib"), tab_rows,
                       tabs, "tabs_footprint_kib", scale=MIB, unit="MiB", want="below all")
    for name, a, b in (("shell cost: start time", ours.get("start_ms"), same.get("start_ms")),
                       ("shell cost: footprint, one tab", ours.get("footprint_kib"), same.get("footprint_kib")),
                       ("shell cost: twelve tabs time", ours12.get("tabs_ms"), same12.get("tabs_ms")),
                       ("shell cost: twelve at start time", ours12_all.get("tabs_ms"), same12_all.get("tabs_ms")),
                       ("shell cost: footprint, twelve tabs", ours12.get("tabs_footprint_kib"),
                        same12.get("tabs_footprint_kib"))):
        r = ratio(a, b)
        if r is not None or not busy_loops:
            check(name, "≤1.05× floor, never + sandbox", fmt_ratio(r), None if r is None else r <= 1.05)
    first, second = blank["blank"], blank["blank2"]
    if first.get("handler_cpu_ms"):
        check("blank tab: engine processes", "0", fmt(first["web_processes"]),
              first["web_processes"]["max"] == 0 and (second["web_processes"] or first["web_processes"])["max"] == 0)
        worst = max((b for b in (first, second) if b["handler_cpu_ms"]), key=lambda b: b["handler_cpu_ms"]["median"])
        check("blank tab: make_tab CPU time", "<2 ms", fmt(worst["handler_cpu_ms"], digits=2),
              worst["handler_cpu_ms"]["median"] < 2)
        own = second if second["ui_rss_in_process_kib"] else first
        check("blank tab: memory (UI RSS, second tab)", "<1 MB", fmt(own["ui_rss_in_process_kib"]) + " KiB",
              own["ui_rss_in_process_kib"]["median"] < 1024)
    for key, name, worst_too in (("history_enter_new_cpu_ms", "history: Enter, new address", False),
                                 ("history_enter_existing_cpu_ms", "history: Enter, existing address", False),
                                 ("history_completion_busy_ms", "history: completion keystroke", True)):
        if busy_loops:
            break
        s = history.get(key)
        check(name, "<2 ms, median and max" if worst_too else "<2 ms", fmt(s, digits=2) if s else "not measured",
              None if not s else s["median"] < 2 and (not worst_too or s["max"] < 2))
    for key, why in skipped.items():
        out(f"  skipped: {why}")
    figures["checks"] = checks
    return "\n".join(lines), figures


def paired_ratios(results, row_key, floor_key="floor", key="score"):
    """Per round, the row's figure over the floor's of the same round."""
    ratios = []
    for ours, floor in zip(results.get(row_key, []), results.get(floor_key, [])):
        if isinstance(ours.get(key), float) and isinstance(floor.get(key), float) and floor[key] > 0:
            ratios.append(ours[key] / floor[key])
    return summary(ratios)


def build_page_report(page_rows, page_results, args, busy_loops=0):
    """The page benchmarks' table and their targets (scores: higher is better)."""
    lines, figures, checks = [], {}, []
    out = lines.append
    out("6. Page speed (score, higher is better): median [min–max]; paired × = median [min–max] of each "
        "round's score over the default floor's in the same round")
    for suite, results in page_results.items():
        label = PAGE_SUITES[suite][0]
        extra = ""
        if suite == "speedometer":
            extra = f" ({args.speedometer_iterations} iteration(s) a run" + \
                (f"; only {args.speedometer_suites}, so not the suite's score" if args.speedometer_suites else "") + ")"
        if suite == "motionmark":
            seen = {(r.get("fps"), r.get("configuration")) for rs in results.values() for r in rs if "score" in r}
            measured = summary([r.get("measured_fps") for rs in results.values() for r in rs])
            extra = " (" + ", ".join(f"{c or '?'} stage, target {f or '?'} fps" for f, c in sorted(seen, key=str)) + \
                (f"; the browsers measured {fmt(measured)} fps" if measured else "") + ")"
        out(f"   {label}{extra}")
        line = "     %-54s %-24s %-24s %s"
        out(line % ("", "score", "paired ×", "run, s"))
        table = {}
        for row in page_rows:
            rs = results[row.key]
            s = collect(rs, "score")
            paired = paired_ratios(results, row.key)
            errors = [r["error"] for r in rs if "error" in r]
            table[row.key] = {"label": row.label, "score": s, "paired_ratio": paired, "env": row.env, "raw": rs}
            out((line + "%s") % (row.label, fmt(s, digits=2), fmt(paired, digits=2), fmt(collect(rs, "run_s")),
                                 ("  errors: " + "; ".join(errors)) if errors else ""))
        figures[suite] = table
        ours = table.get("talvira", {}).get("score")
        if not ours:
            continue
        rivals = [(key, t["score"]) for key, t in table.items()
                  if t["score"] and (key == "floor" or any(r.key == key and r.kind == "peer" for r in page_rows))]
        for key, s in rivals:
            # The floor is there to read the peers by, no longer a target.
            reference = key == "floor"
            checks.append({"name": f"{label} vs {key}", "target": "(for reference)" if reference else "median ≥",
                           "met": None if reference else ours["median"] >= s["median"],
                           "figure": "%.2f vs %.2f" % (ours["median"], s["median"])})
    out("")
    out("Targets, page speed" + (f" ({busy_loops} busy loop(s))" if busy_loops else ""))
    for c in checks:
        out("  %-44s %-44s %-28s %s" % (c["name"], c["target"], c["figure"], verdict(c["met"])))
    return "\n".join(lines), figures, checks


# ------------------------------------------------------------------ main

beacons = Beacons()
scores = Scores()


def news_report(rows, results):
    """The news page's table: onload, tree CPU and footprint, each with its
    ratio to the best peer's."""
    keys = ("news_onload_ms", "news_cpu_ms", "news_footprint_kib", "news_tracker_requests")
    figures = {row.key: dict({k: collect(results[row.key], k) for k in keys}, label=row.label,
                             raw=results[row.key]) for row in rows}
    peers = [row.key for row in rows if row.kind == "peer"]

    def best_peer(key):
        values = [figures[p][key]["median"] for p in peers if figures[p][key]]
        return min(values) if values else None

    lines = ["News page with 17 ad and tracker hosts (each answering after %d ms): median [min–max]"
             % (news_page.DELAY_S * 1000),
             f"{'':52} {'onload ms':>20} {'tree CPU ms':>20} {'footprint MiB':>20} {'tracker reqs':>13}"]
    for row in rows:
        f = figures[row.key]
        cells = []
        for key, scale in (("news_onload_ms", 1.0), ("news_cpu_ms", 1.0), ("news_footprint_kib", MIB)):
            text = fmt(f[key], scale)
            best = best_peer(key)
            if row.kind != "peer" and f[key] and best:
                text += " " + fmt_ratio(f[key]["median"] / best)
            cells.append(f"{text:>20}")
        requests = f["news_tracker_requests"]["median"] if f["news_tracker_requests"] else None
        lines.append(f"{row.label:52} " + " ".join(cells) + f" {('—' if requests is None else '%d' % requests):>13}")
        errors = [r["error"] for r in results[row.key] if "error" in r]
        if errors:
            lines.append(f"{'':52} errors: {'; '.join(errors)}")
    lines.append("ratios: to the best peer's median; targets: onload " + TARGETS["news_onload"] +
                 ", footprint " + TARGETS["news_footprint"])
    return "\n".join(lines), figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="build folder holding bench/ programs")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--only", default="", help="comma-separated row keys (talvira,floor,floor_never,floor_same,...)")
    parser.add_argument("--no-tabs", action="store_true", help="leave out the twelve-tab row")
    parser.add_argument("--no-history", action="store_true", help="leave out the history row")
    parser.add_argument("--no-news", action="store_true", help="leave out the news page's rows")
    parser.add_argument("--load", type=int, default=0, metavar="N",
                        help="also run every round with N busy loops spinning beside each row")
    parser.add_argument("--pages", default=None,
                        help="page benchmarks to run on the start rows (speedometer,motionmark; none: neither);"
                             " none unless --pages-only, which runs both")
    parser.add_argument("--pages-only", action="store_true",
                        help="run only the page benchmarks (they take minutes a row)")
    parser.add_argument("--suites", default=os.path.join(HERE, "..", "..", "shared", "bench"),
                        help="folder holding the suites' unchanged copies (speedometer-3.1/, motionmark/)")
    parser.add_argument("--speedometer-iterations", type=int, default=1, metavar="N",
                        help="Speedometer iterations in each run (default 1: the rounds repeat it)")
    parser.add_argument("--speedometer-suites", metavar="LIST",
                        help="only these of Speedometer's suites, by name (e.g. NewsSite-Next,Editor-TipTap): "
                             "to find which of them a gap is in; its score is then not the suite's")
    parser.add_argument("--motionmark-seconds", type=int, default=30, metavar="S",
                        help="seconds each MotionMark test runs (default 30, the suite's own)")
    parser.add_argument("--peer-window", metavar="WxH",
                        help="size each peer's window to this before a page benchmark runs in it")
    parser.add_argument("--motionmark-fps", type=int, default=60, metavar="F",
                        help="MotionMark's target frame rate for every row (default 60, the display's; "
                             "0: what each browser measures)")
    args = parser.parse_args()
    # They take minutes a row: a plain run leaves them out.
    if args.pages is None:
        args.pages = "speedometer,motionmark" if args.pages_only else "none"
    suites = [] if args.pages == "none" else [p for p in args.pages.split(",") if p]
    unknown = [p for p in suites if p not in PAGE_SUITES]
    if unknown:
        parser.error("no such page benchmark: " + ",".join(unknown))
    args.build = os.path.abspath(args.build)
    args.out_dir = os.path.join(args.build, "bench")

    no_namespace = enter_namespace()  # returns only when not re-executed
    network = "own namespace, loopback only" if in_loopback_namespace() else \
        "NO namespace (" + (no_namespace or "?") + ")"

    start_rows, tab_rows, news_rows, trial_rows, skipped = rows_for(args.build)
    if args.no_news:
        news_rows = []
    page_rows = list(start_rows) if suites else []
    if args.only:
        wanted = set(args.only.split(","))
        news_rows = [r for r in news_rows if r.key in wanted or r.key.startswith("talvira") and "talvira" in wanted]
        # "talvira" picks both of its twelve-tab rows, "floor" both of the floor's.
        start_rows = [r for r in start_rows if r.key in wanted]
        tab_rows = [r for r in tab_rows if r.key in wanted or r.key.removesuffix("_all") in wanted]
        page_rows = [r for r in page_rows + trial_rows if r.key in wanted] if suites else []
    if args.no_tabs:
        tab_rows = []
    if args.pages_only:
        start_rows, tab_rows, news_rows = [], [], []
    if not in_loopback_namespace():
        # Peers may call out; without a namespace of our own they do not run.
        for rows in (start_rows, tab_rows, news_rows, page_rows):
            for row in [r for r in rows if r.kind == "peer"]:
                skipped[row.key] = f"{row.label}: skipped, no loopback-only network namespace ({no_namespace})"
                rows.remove(row)

    user = browsing_user()
    xvfb, display = start_display()
    cookie_folder = tempfile.mkdtemp(prefix="talvira-bench-cookie-")
    cookie = hand_over_cookie(display, user, cookie_folder) if not xvfb else None
    bus, bus_address = start_bus(args.out_dir, user)
    pages_root = prepare_pages(args.suites, suites) if page_rows else None
    server = start_server(beacons, scores, pages_root)
    bench = Bench(args, display, bus_address, server.server_address[1], user, cookie)
    webkit = subprocess.run(["pkg-config", "--modversion", "webkit2gtk-4.1"], capture_output=True,
                            text=True).stdout.strip()
    meta = {
        "rounds": args.rounds, "webkit": webkit, "cpus": os.cpu_count(), "network": network,
        "host": platform.node(), "kernel": platform.release(), "display": display,
        "browsers_run_as": user.pw_name if user else pwd.getpwuid(os.geteuid()).pw_name,
        "engine_choice": engine_choice(),
        "started": time.strftime("%Y-%m-%d %H:%M:%S"),
        "load_before": load_average(),
    }
    # Quiet and loaded rounds alternate, so both see the same machine.
    phases = [("quiet", 0)] + ([("loaded", args.load)] if args.load > 0 else [])
    start_results = {phase: {row.key: [] for row in start_rows} for phase, _ in phases}
    news_results = {row.key: [] for row in news_rows}
    if any(r.kept for r in start_rows + news_rows + page_rows):
        if bench.keep_filters(os.path.join(args.build, "bench", "talvira-bench")) is None:
            skipped["talvira_kept"] = "filters kept: no filter lists on this system (webext-ublock-origin-firefox)"
            start_rows = [r for r in start_rows if not r.kept]
            news_rows = [r for r in news_rows if not r.kept]
            page_rows = [r for r in page_rows if not r.kept]
            news_results = {row.key: [] for row in news_rows}
            start_results = {phase: {row.key: [] for row in start_rows} for phase, _ in phases}
    tab_results = {phase: {row.key: [] for row in tab_rows} for phase, _ in phases}
    page_results = {phase: {suite: {row.key: [] for row in page_rows} for suite in suites} for phase, _ in phases}

    def show(n, phase, kind, row, result):
        print(f"round {n + 1}/{args.rounds} {phase} {kind} {row.key}: "
              + ", ".join(f"{k}={v:.1f}" if isinstance(v, float) else f"{k}={v}" for k, v in result.items()
                          if not isinstance(v, (dict, list))),
              file=sys.stderr, flush=True)

    try:
        for n in range(args.rounds):
            for phase, loops in phases:
                with BusyLoops(loops):
                    for row in start_rows:
                        result = bench.run_start(row, n, phase)
                        start_results[phase][row.key].append(result)
                        show(n, phase, "start", row, result)
                    for row in tab_rows:
                        result = bench.run_tabs(row, n, phase)
                        tab_results[phase][row.key].append(result)
                        show(n, phase, "tabs", row, result)
                    for suite in suites if page_rows else []:
                        # Each round starts one row further on: no row always runs first, after the pause.
                        shift = n % len(page_rows)
                        for row in page_rows[shift:] + page_rows[:shift]:
                            result = bench.run_page(row, suite, n, phase)
                            page_results[phase][suite][row.key].append(result)
                            show(n, phase, suite, row, result)
            for row in news_rows:
                result = bench.run_news(row, n)
                news_results[row.key].append(result)
                show(n, "quiet", "news", row, result)
    finally:
        meta["load_after"] = load_average()
        server.shutdown()
        bus.terminate()
        if xvfb:
            xvfb.terminate()
        shutil.rmtree(cookie_folder, ignore_errors=True)
        if pages_root:
            shutil.rmtree(pages_root, ignore_errors=True)

    table, figures = build_report(start_rows, tab_rows, start_results["quiet"], tab_results["quiet"], skipped, meta)
    if page_rows:
        page_table, figures["pages"], checks = build_page_report(page_rows, page_results["quiet"], args)
        table += "\n" + page_table
        figures["checks"] += checks
    if args.load > 0:
        loaded_table, figures["loaded"] = build_report(start_rows, tab_rows, start_results["loaded"],
                                                       tab_results["loaded"], {}, meta, busy_loops=args.load)
        table += "\n\n" + loaded_table
        if page_rows:
            page_table, figures["loaded"]["pages"], checks = build_page_report(
                page_rows, page_results["loaded"], args, busy_loops=args.load)
            table += "\n" + page_table
            figures["loaded"]["checks"] += checks
    if news_rows:
        news_table, figures["news"] = news_report(news_rows, news_results)
        table += "\n\n" + news_table
    print(table)
    path = os.path.join(args.out_dir, "results.json")
    with open(path, "w") as out:
        json.dump(figures, out, ensure_ascii=False, indent=1)
    print(f"\nJSON: {path}")


if __name__ == "__main__":
    main()
