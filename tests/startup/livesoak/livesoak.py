#!/usr/bin/env python3
"""The live soak: the real quorvel-sync program against the real
quorvel-emulator program, with another device changing the cloud at the
same time.

Each seed gets a private home, session bus and keyring, an emulator with
its own data, and the client signed in through its window (typed with
xdotool on this process's own Xvfb). Then random rounds: operations on the
disk and, through OtherDevice, in the cloud -- one after the other, at the
same time, or on the same file within the watcher's delay -- with the
client killed (-9) and started again, or the emulator restarted, in the
middle of some rounds. After each round, once both sides stay unchanged,
the round is checked:

  * the disk and the cloud hold the same tree (names, sizes, MD5);
  * every version last written on either side is on the disk, in the
    cloud (a conflict copy counts) or in the desktop trash;
  * nothing was written in the home outside the sync folder, the data,
    config and trash folders; no staging file is left;
  * the client is alive and its own memory (resident anonymous pages: its
    heap and stacks) has not grown.

Between file rounds come set-up rounds (setuprounds.py): ~/Documents
appearing and vanishing, a second folder, a followed share, a second
account, a folder's root replaced by a link to ~/.ssh, each step followed
by a restart of the client and further checks. In some seeds the default
folder is a link to a folder outside the home, made before the first
sign-in. After some file rounds come mode rounds (moderounds.py): a folder
added through the window as upload-only, download-only or two-way, where
both sides rewrite the same file, or stream changes into a folder of more
than one listing page, while the client runs. After some come share rounds
(sharerounds.py): the second account shares a folder at an access level
(read, create, update), this one follows it through the window, and the
owner changes its cloud while the follower removes and saves on the disk.

Usage: livesoak.py --build BUILD --seeds 1,2,5-9 [--rounds N] [--setup N]
       [--setup-kinds documents,folder,share,account,link,settings] [--mode-kinds upload,download,stream]
       [--share-kinds read,create,update]
Prints "livesoak: seed N ..." per seed and a closing sum.
"""
import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from faultrounds import FaultRounds  # noqa: E402
from moderounds import MODE_KINDS, ModeRounds, plan_mode_rounds  # noqa: E402
from otherdevice import CLIENT_ID, GoneMeanwhile, OtherDevice, TakenMeanwhile, ha1  # noqa: E402
from roundlog import RoundLog  # noqa: E402
from setuprounds import KINDS, SeedFailure, SetupRounds  # noqa: E402
from sharerounds import SHARE_KINDS, ShareRounds, plan_share_rounds  # noqa: E402
from userhands import md5, remove_file, save_over  # noqa: E402
from windowdriver import WindowDriver  # noqa: E402

USER = "soak"
PASSWORD = "soak-password"
# The second account that signs in on the same computer and shares a folder.
USER2 = "soak2"
PASSWORD2 = "soak2-password"
REALM = "Quorvel"
CLOUD_ROOT = "vmos/Documents/Quorvel"
STAGING = ".parts_downloading_qvs"
# The emulator's line for each change: action, item id, folder id, the
# version's MD5, the versions the change took away, the client, and then
# the evidence of the request's arrival and of each version taken (see
# service_window_proof).
EMULATOR_CHANGE = re.compile(r"^quorvel-emulator: change (\S+) (\S+) in (\S+) md5 (\S+) took (\S+) by (\S+)(.*)$")
# One version taken, as the emulator's change line gives it: MD5, document,
# stored (time, by, announcing change), the taker's last look before its
# request (time, kind, item, what it showed), when the taker was told.
TAKEN_EVIDENCE = re.compile(r"^taken (\S+) of (\S+) stored (\S+) by (\S+) seq (\d+) look (\S+) (\S+) (\S+) "
                            r"showed (\S+) told (\S+)$")
# A client acts on a fresh look when its taking request arrives within this
# many seconds of it.
WINDOW_SECONDS = 2.0
QUIET_SECONDS = 4
SETTLE_LIMIT = 120
FILE_NAMES = ["a.txt", "b.bin", "Report 2.txt", "Ünïcode é.txt", "notes.md", "data.dat"]
FOLDER_NAMES = ["x", "y", "Sub folder", "Ärger"]


# ---- the service's window ---------------------------------------------

def parse_stamp(text):
    """An emulator time "<ms>#<order>" as (ms, order); None for "-"."""
    if text == "-":
        return None
    ms, _, order = text.partition("#")
    return int(ms), int(order)


def service_window_proof(digest, lines, other_device=CLIENT_ID):
    """The proof, as text, that the version was lost in the window the
    service leaves open (no conditional upload or removal), or None.

    The emulator's record must show, for the one change that took the
    version: the change was the client's (not the other device's), the
    version was the other device's, stored after the client's last look
    that could have shown it (the document, its folder's items, or its
    name) before the taking request arrived; the client had not read the
    change channel's announcement of that version before the request
    arrived (a client polls again only once it has read an answer, so an
    answer it had not come back from may have crossed its request); and
    the request arrived within WINDOW_SECONDS of that look.
    No record, a record missing a part, or more than one change taking the
    version: None -- the loss stays a failure."""
    takings = [m for m in map(EMULATOR_CHANGE.match, lines) if m and digest in m[5].split(",")]
    if len(takings) != 1:
        return None
    change = takings[0]
    taker = change[6]
    if taker in ("-", other_device):
        return None
    parts = [p.strip() for p in change[7].split(" | ")]
    head = re.match(r"^arrived (\S+)$", parts[0])
    arrived = parse_stamp(head[1]) if head else None
    evidence = [t for t in map(TAKEN_EVIDENCE.match, parts[1:]) if t and t[1] == digest]
    if arrived is None or len(evidence) != 1:
        return None
    t = evidence[0]
    stored, look, told = parse_stamp(t[3]), parse_stamp(t[6]), parse_stamp(t[10])
    if t[4] != other_device or stored is None or look is None or t[9] == digest:
        return None
    if not look[1] < stored[1] or not look[1] < arrived[1]:
        return None
    if told is not None and told[1] < arrived[1]:
        return None
    if arrived[0] - look[0] > WINDOW_SECONDS * 1000:
        return None
    showed = "nothing" if t[9] == "-" else t[9]
    return (f"{digest} ({change[1]} of {change[2]} by the client {taker}): its last look ({t[7]} {t[8]}, "
            f"showing {showed}) at {look[0]} ms; the other device stored the version at {stored[0]} ms "
            f"(+{stored[0] - look[0]} ms, change {t[5]}); the client's request arrived at {arrived[0]} ms "
            f"(+{arrived[0] - look[0]} ms after the look); it had not read the change channel's announcement "
            f"(orders: look {look[1]} < store {stored[1]}, look < request {arrived[1]})")


# ---- the desktop: Xvfb, bus, keyring -------------------------------------

class Display:
    def __init__(self, workdir):
        r, w = os.pipe()
        # No key repeats itself: on a busy machine the typing tool may be
        # held between a key's press and its release longer than the
        # repeat's delay, and "soak2" was typed "soakkk2".
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-nolisten", "tcp", "-r", "-screen", "0",
                                      "1280x1024x24"], pass_fds=(w,), stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(workdir, "xvfb.log"), "w"))
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(r)
        self.name = ":" + number.decode().strip()
        # A tray, as a desktop has: a client that signs in by itself after a
        # restart stays in it until the user opens its window from there.
        self.tray = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                                      "--width", "96", "--heighttype", "pixel", "--height", "24"],
                                     env=dict(os.environ, DISPLAY=self.name), stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(workdir, "trayer.log"), "w"))
        for _ in range(100):
            if subprocess.run(["xdotool", "search", "--class", "trayer"], env=dict(os.environ, DISPLAY=self.name),
                              capture_output=True).stdout.strip():
                break
            time.sleep(0.1)

    def stop(self):
        stop_process(self.tray)
        self.proc.terminate()
        self.proc.wait(10)


def make_workroot(prefix):
    """The run's folder, made directly under /tmp rather than under $TMPDIR:
    each seed's run folder in it holds the seed's session bus and keyring
    sockets, and a Unix socket's path holds at most 107 bytes, however deep
    the temporary folder of whoever runs the soak lies."""
    return tempfile.mkdtemp(prefix=prefix, dir="/tmp")


def stop_process(proc, grace=10):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(10)


# ---- one seed -----------------------------------------------------------

class Seed(SetupRounds, FaultRounds, ModeRounds, ShareRounds):
    def __init__(self, number, build, display, certs, tls, workroot, rounds, setup_kinds=None, setup_count=0,
                 mode_kinds=None, share_kinds=None):
        self.number = number
        self.rng = random.Random(number)
        # The set-up rounds draw from their own stream, so that a seed's file
        # rounds stay what they were.
        self.setup_rng = random.Random(f"set-up {number}")
        # So do the rounds with an unreadable folder or a refused chain.
        self.fault_rng = random.Random(f"faults {number}")
        # So do the rounds of a further folder in a mode (moderounds.py):
        # which ones and after which file round.
        self.mode_rng = random.Random(f"modes {number}")
        self.mode_plan = plan_mode_rounds(self.mode_rng, rounds, mode_kinds)
        # So do the rounds in a followed share (sharerounds.py).
        self.share_rng = random.Random(f"shares {number}")
        self.share_plan = plan_share_rounds(self.share_rng, rounds, share_kinds)
        self.locked = None              # the folder made unreadable in this round
        self.chain_refusals_before = None
        self.build = build
        self.display = display
        self.certs = certs
        self.tls = tls
        self.rounds = rounds
        self.dir = tempfile.mkdtemp(prefix=f"seed{number}-", dir=workroot)
        self.home = os.path.join(self.dir, "home")
        self.run = os.path.join(self.dir, "run")
        self.data = os.path.join(self.dir, "emulator")
        for d in (self.home, self.run, self.data):
            os.makedirs(d)
        # Without ~/Documents the default folder is ~/Quorvel; a set-up
        # round may then make ~/Documents appear.
        if setup_kinds is None:
            setup_kinds = [self.setup_rng.choice(KINDS) for _ in range(min(setup_count, rounds - 1))]
        self.documents_at_start = "documents" not in setup_kinds and self.setup_rng.random() < 0.4
        self.sync = os.path.join(self.home, "Documents", "Quorvel") if self.documents_at_start else \
            os.path.join(self.home, "Quorvel")
        self.setup_kinds = list(setup_kinds)
        # The user made the default folder a link to another disk's folder
        # before the first sign-in: always in a seed with a link round, in
        # some others (drawn from a stream of its own).
        self.root_link_target = os.path.join(self.dir, "other disk", "Quorvel") \
            if "link" in setup_kinds or random.Random(f"linked root {number}").random() < 0.2 else None
        self.user, self.user2 = USER, USER2
        self.password, self.password2 = PASSWORD, PASSWORD2
        self.versions_of = {USER: set(), USER2: set()}   # every version written for each account
        self.outside_files = set()      # the user's own files outside every sync folder, relative to the home
        self.allowed_outside = []       # folders outside the default one that the client may write into
        self.extra_clouds = []          # cloud folders of this account made for them, paired or not
        self.folder_serial = 0
        self.trash = os.path.join(self.home, ".local", "share", "Trash")
        self.aside = os.path.join(self.dir, "removed")   # where the disk's removals pass, out of every folder
        self.log_path = os.path.join(self.run, "client.log")
        self.client = self.emulator = self.bus = self.keyring = None
        self.counts = dict(rounds=0, operations=0, races=0, kills=0, restarts=0, windows=0, locks=0, chains=0, setup=0,
                           restarts_setup=0, refusals=0, lost_databases=0, **{k: 0 for k in KINDS},
                           **{"mode_" + k: 0 for k in MODE_KINDS}, **{"share_" + k: 0 for k in SHARE_KINDS})
        self.window_proofs = []     # (round, proofs, the round's lines) of rounds lost in the service's window
        self.round_windows = []     # the proofs of the round being checked
        self.round_number = 0       # 0: before the first round
        self.live_versions = {}     # md5 -> what wrote it
        self.serial = 0
        self.env = dict(os.environ)
        self.env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                        XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                        XDG_RUNTIME_DIR=self.run, TMPDIR=self.run, DISPLAY=display,
                        QT_QPA_PLATFORM="xcb", USER="soak",
                        # The set-up rounds find the window's buttons through
                        # the desktop's accessibility bus, as a screen reader does.
                        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.env.pop("XAUTHORITY", None)
        self.env.pop("QT_LOGGING_RULES", None)

    # ---- processes ----

    def start_desktop(self):
        """The seed's session bus and keyring. A start that does not give a
        keyring that stores is taken down and made again (a few times, each
        bounded); after that the seed fails at once, saying so, instead of
        signing in against a keyring that will not answer."""
        problem = None
        for _ in range(3):
            problem = self.start_desktop_once()
            if problem is None:
                return
            self.stop_desktop()
            shutil.rmtree(os.path.join(self.home, ".local", "share", "keyrings"), ignore_errors=True)
            shutil.rmtree(os.path.join(self.run, "keyring"), ignore_errors=True)
        raise SeedFailure(f"the keyring did not start: {problem}")

    def start_desktop_once(self):
        bus_path = os.path.join(self.run, "bus")
        if os.path.exists(bus_path):
            os.remove(bus_path)
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                     "--address=unix:path=" + bus_path],
                                    stdout=subprocess.PIPE, stderr=open(os.path.join(self.run, "bus.log"), "a"),
                                    env=self.env)
        address = self.bus.stdout.readline().decode().strip()
        if not address:
            return "no session bus"
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock",
                                         "--components=secrets"], stdin=subprocess.PIPE,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env)
        self.keyring.stdin.write(b"soak")
        self.keyring.stdin.close()
        # Nothing may ask for the secret service before this daemon holds its
        # name: the bus would start a second daemon for the asker, which
        # under load finds no control socket of the first, reads the login
        # keyring the first is still writing as broken, and puts up an
        # unlock prompt on the display -- every store then waits, and the
        # prompt takes the keyboard that the sign-in types on.
        end = time.time() + 30
        while not self.secrets_owned():
            if self.keyring.poll() is not None:
                return f"the keyring daemon ended (status {self.keyring.returncode})"
            if time.time() > end:
                return "the keyring daemon did not take the secret service's name within 30 s"
            time.sleep(0.1)
        # The default keyring is made by the first store: made here, before
        # the client asks for it.
        end = time.time() + 30
        while time.time() < end:
            try:
                ok = subprocess.run(["secret-tool", "store", "--label=probe", "livesoak-probe", "1"], input=b"x",
                                    env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    timeout=10).returncode == 0
            except subprocess.TimeoutExpired:
                ok = False
            if ok:
                subprocess.run(["secret-tool", "clear", "livesoak-probe", "1"], env=self.env, timeout=10,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                return None
            time.sleep(0.2)
        return "a probe secret could not be stored within 30 s"

    def secrets_owned(self):
        """Whether a process holds the secret service's name on the seed's
        bus; asked of the bus itself, which starts nothing for the question."""
        try:
            reply = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                    "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                    "string:org.freedesktop.secrets"], env=self.env, capture_output=True,
                                   timeout=10)
        except subprocess.TimeoutExpired:
            return False
        return b"boolean true" in reply.stdout

    def stop_desktop(self):
        for proc in (self.keyring, self.bus):
            stop_process(proc)
        self.keyring = self.bus = None

    def start_emulator(self, ports=None):
        info = os.path.join(self.run, "emulator.info")
        if os.path.exists(info):
            os.remove(info)
        # LIVESOAK_EMULATOR_WRAP runs the emulator under a tool, e.g.
        # "valgrind --log-file=/tmp/vg-%p.log": a crash of the service shows
        # up as the service unreachable, the tool says where it began.
        args = os.environ.get("LIVESOAK_EMULATOR_WRAP", "").split() + [
            os.path.join(self.build, "emulator", "quorvel-emulator"), "--data", self.data,
            "--account", f"{USER}:{PASSWORD}", "--account", f"{USER2}:{PASSWORD2}", "--info-out", info,
            "--faults", self.fault_file()]
        if ports:
            args += ["--port", str(ports[0]), "--web-port", str(ports[1])]
        self.emulator = subprocess.Popen(args, stdout=subprocess.DEVNULL,
                                         stderr=open(os.path.join(self.run, "emulator.log"), "a"),
                                         env=self.env)
        for _ in range(1200):
            if os.path.exists(info):
                break
            if self.emulator.poll() is not None:
                raise RuntimeError("the emulator ended at start")
            time.sleep(0.05)
        values = dict(line.split("=", 1) for line in open(info).read().split("\n") if "=" in line)
        self.base = values["base"]
        self.ports = (int(self.base.split(":")[2].split("/")[0]), int(values["web"].split(":")[2].split("/")[0]))

    def restart_emulator(self):
        stop_process(self.emulator)
        for _ in range(100):
            try:
                self.start_emulator(self.ports)
                return
            except (RuntimeError, FileNotFoundError, KeyError):
                time.sleep(0.2)
        raise RuntimeError("the emulator did not start again")

    def start_client(self):
        self.log_mark = os.path.getsize(self.log_path) if os.path.exists(self.log_path) else 0
        log = open(self.log_path, "ab")
        # The client trusts the system's authorities only: the emulator's CA
        # is added for it alone, in a mount namespace of its own. Then it
        # runs with no capability at all: still the owner of every file of
        # the seed, but bound by their modes as any user is (a folder made
        # unreadable is unreadable to it, as it is not to the superuser).
        self.client = subprocess.Popen(
            ["unshare", "-m", "sh", "-c", 'mount --bind "$1" /etc/ssl/certs && shift && exec "$@"', "sh",
             self.certs, "setpriv", "--inh-caps=-all", "--bounding-set=-all", "--",
             os.path.join(self.build, "quorvel-sync"), "-host", self.base],
            stdout=log, stderr=subprocess.STDOUT, env=self.env)

    def log_since_start(self):
        with open(self.log_path, "rb") as f:
            f.seek(self.log_mark)
            return f.read()

    def wait_log(self, text, timeout):
        end = time.time() + timeout
        while time.time() < end:
            if text in self.log_since_start():
                return True
            if self.client.poll() is not None:
                raise SeedFailure(f"the client ended (status {self.client.returncode}) waiting for {text!r}")
            time.sleep(0.2)
        return False

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, timeout=20).stdout.decode()

    def visible_windows(self):
        names = []
        for window in self.xdotool("search", "--onlyvisible", "--name", "").split():
            names.append(self.xdotool("getwindowname", window).strip() or "#" + window)
        return names

    def desktop_state(self):
        """What the display shows, for a sign-in that went nowhere: a window
        other than the client's (a system prompt) may hold the keyboard."""
        focused = self.xdotool("getwindowfocus").strip()
        name = self.xdotool("getwindowname", focused).strip() if focused else ""
        return f"(visible windows: {self.visible_windows()}; keyboard focus: {name or focused or 'none'})"

    def focus(self, window):
        # Bounded: a window that does not take the focus is typed on all the
        # same, and a sign-in that goes nowhere then says what had it.
        for _ in range(10):
            self.xdotool("windowfocus", "--sync", window)
            if self.xdotool("getwindowfocus").strip() == window:
                return
            time.sleep(0.3)

    def last_page(self):
        log = self.log_since_start()
        at = log.rfind(b"Main window: page ")
        return log[at:].split(b"\n")[0].strip() if at >= 0 else b""

    def press_for_page(self, window, key, page, failure):
        """Presses the key until the page is shown: once more if the client
        is still on the page it was on (the press was lost), never after
        the client has moved on."""
        before = self.last_page()
        for _ in range(2):
            self.focus(window)
            self.xdotool("key", key)
            if self.wait_log(b"Main window: page " + page, 30):
                return
            if self.last_page() != before:
                break
        raise SeedFailure(f"{failure} {self.desktop_state()}")

    def sign_in(self, user=USER, password=PASSWORD, again=False, device_name=None):
        """Signs in through the window; again: after a sign-out, in the
        window that is up already; device_name: typed on the device name
        page in place of the name proposed."""
        if not again and not self.wait_log(b"SyncManager: main window built", 60):
            raise SeedFailure("the window was not built")
        window = ""
        end = time.time() + 30
        while not window and time.time() < end:
            window = self.xdotool("search", "--onlyvisible", "--name", "^Quorvel Sync$").split("\n")[0]
            time.sleep(0.3)
        if not window:
            raise SeedFailure(f"no window to sign in with {self.desktop_state()}")
        # Only what this sign-in brings counts (an earlier one showed the
        # same pages).
        self.mark_log()
        # The name and the password are typed again (each field's text
        # selected first) when no sign-in request followed: the keys went
        # elsewhere or were lost.
        for _ in range(2):
            self.focus(window)
            self.xdotool("key", "ctrl+a")
            self.xdotool("type", "--delay", "20", user)
            self.xdotool("key", "Tab")
            self.xdotool("key", "ctrl+a")
            self.xdotool("type", "--delay", "20", password)
            self.xdotool("key", "Return")
            if self.wait_log(b'QuorvelRequest:  "login"', 30):
                break
        end = time.time() + 60
        while self.last_page() not in (b"Main window: page 3", b"Main window: page 5"):
            if time.time() > end:
                raise SeedFailure(f"the sign-in did not reach the device name page {self.desktop_state()}")
            time.sleep(0.2)
        if self.last_page() == b"Main window: page 3":
            if device_name:
                self.focus(window)
                self.xdotool("key", "ctrl+a")
                self.xdotool("type", "--delay", "20", device_name)
            self.press_for_page(window, "Return", b"4", "no finished page after the device name")
            self.press_for_page(window, "space", b"5", "no main page after the first-run pages")
        # The keyring takes the password a moment after the sign-in; a
        # restart before that would find none (a user does not end the
        # program within that second).
        if again and not self.wait_log(b"password saved successfully!", 30):
            raise SeedFailure(f"{user}'s password was not stored in the keyring within 30 s of the sign-in")

    def sign_in_first(self, device_class):
        """The client's first start and sign-in, with the default folder made
        first; then the other device and the default folder's cloud id."""
        if self.root_link_target:
            os.makedirs(self.root_link_target)
            os.makedirs(os.path.dirname(self.sync), exist_ok=True)
            os.symlink(self.root_link_target, self.sync)
        else:
            os.makedirs(self.sync)
        self.start_client()
        self.sign_in()
        self.device = device_class(self.base, os.path.join(self.data, "tls", "ca.pem"), USER,
                                   ha1(USER, REALM, PASSWORD))
        end = time.time() + 60
        self.root_id = None
        while self.root_id is None and time.time() < end:
            self.root_id = self.device.folder_id(CLOUD_ROOT)
            time.sleep(0.5)
        if self.root_id is None:
            raise SeedFailure("the default folder never reached the cloud")

    def mark_log(self):
        self.log_mark = os.path.getsize(self.log_path)

    def stop_client(self):
        """Ends the client as the system ends a program (SIGTERM)."""
        self.client.terminate()
        try:
            self.client.wait(30)
        except subprocess.TimeoutExpired:
            raise SeedFailure("the client did not end within 30 s of being told to")

    def kill_client(self):
        os.kill(self.client.pid, signal.SIGKILL)
        self.client.wait(10)
        self.counts["kills"] += 1

    def restart_client(self):
        self.start_client()
        # Signed in by itself with what the keyring holds.
        if not self.wait_log(b"Main window: page 5", 60):
            raise SeedFailure("the client did not sign in by itself after a restart")

    def stop_all(self):
        if getattr(self, "ui", None):
            self.ui.stop()
        if self.client and self.client.poll() is None:
            self.client.terminate()
            try:
                self.client.wait(20)
            except subprocess.TimeoutExpired:
                self.client.kill()
                self.client.wait(10)
        stop_process(self.emulator)
        self.stop_desktop()

    # ---- the two sides ----

    def unique_bytes(self, size, rng=None):
        """Bytes no other version has; the rest drawn from rng (the file
        rounds' stream unless another is given)."""
        self.serial += 1
        head = f"seed {self.number} version {self.serial}\n".encode()
        if size <= len(head):
            return head
        return head + (rng or self.rng).randbytes(size - len(head))

    def pick_size(self):
        roll = self.rng.random()
        if roll < 0.08:
            return 0
        if roll < 0.75:
            return self.rng.randint(1, 4000)
        if roll < 0.95:
            return self.rng.randint(4000, 400 * 1024)
        return self.rng.randint(400 * 1024, 4 * 1024 * 1024)

    def note_written(self, data, who, account=USER):
        """A version written for an account. This account's versions are
        checked after every round; the second account's by the set-up round
        that wrote them."""
        if data:
            if account == USER:
                self.live_versions[md5(data)] = who
            self.versions_of[account].add(md5(data))

    def note_gone(self, digest):
        self.live_versions.pop(digest, None)

    def other_device_took(self, action, fallback, version=None, item=None):
        """The MD5s of the versions that the other device's change just
        took away, as the service recorded them: the change is found by its
        action and client and by the new version's MD5 (an upload) or the
        item's id (a removal). The service has no conditional upload or
        removal: a version the client stored between this device's listing
        and its change is taken by this device's hand, and the listing
        could not show it. When no such line comes within a few seconds,
        what the listing showed (fallback)."""
        end = time.time() + 5
        while True:
            try:
                with open(os.path.join(self.run, "emulator.log"), "rb") as f:
                    lines = f.read().decode("utf-8", "replace").splitlines()
            except OSError:
                lines = []
            for line in reversed(lines):
                m = EMULATOR_CHANGE.match(line)
                if m and m[1] == action and m[6] == CLIENT_ID and (version is None or m[4] == version) \
                        and (item is None or m[2] == item):
                    return [] if m[5] == "-" else m[5].split(",")
            if time.time() > end:
                return fallback
            time.sleep(0.05)

    def taken_by(self, digest):
        """Which changes took the version in the cloud, as the service
        recorded them, for the report of a lost version."""
        try:
            with open(os.path.join(self.run, "emulator.log"), "rb") as f:
                lines = f.read().decode("utf-8", "replace").splitlines()
        except OSError:
            return ""
        takers = [f"{m[1]} of {m[2]} by {'the other device' if m[6] == CLIENT_ID else 'the client ' + m[6]}"
                  + (f" (storing {m[4]})" if m[4] != "-" and m[1] == "addEntry" else "")
                  for m in map(EMULATOR_CHANGE.match, lines) if m and digest in m[5].split(",")]
        return f"; in the cloud it was taken by: {', '.join(takers)}" if takers else ""

    def local_files(self):
        """The files of the disk that the round's operations may take (none
        inside a folder made unreadable)."""
        out = []
        for base, dirs, files in os.walk(self.sync):
            dirs[:] = [d for d in dirs if not d.startswith(".")]
            for f in files:
                if not f.startswith(".") and not f.endswith(STAGING):
                    out.append(os.path.relpath(os.path.join(base, f), self.sync))
        return [f for f in out if self.outside_locked(f)]

    def local_dirs(self):
        out = []
        for base, dirs, _ in os.walk(self.sync):
            dirs[:] = [d for d in dirs if not d.startswith(".")]
            out += [os.path.relpath(os.path.join(base, d), self.sync) for d in dirs]
        return [d for d in out if self.outside_locked(d)]

    def read_local(self, rel):
        try:
            with open(os.path.join(self.sync, rel), "rb") as f:
                return f.read()
        except OSError:
            return None

    def local_op(self):
        """One random change of the disk; returns its description."""
        files, dirs = self.local_files(), self.local_dirs()
        kind = self.rng.choice(["create", "create", "edit", "append", "rename", "move", "mkdir",
                                "folder-rename", "remove", "remove-folder"])
        if kind in ("edit", "append", "rename", "move", "remove") and not files:
            kind = "create"
        if kind in ("folder-rename", "remove-folder") and not dirs:
            kind = "mkdir"
        if kind == "create":
            folder = self.rng.choice([""] + dirs)
            rel = os.path.join(folder, self.rng.choice(FILE_NAMES))
            data = self.unique_bytes(self.pick_size())
            old, _ = save_over(os.path.join(self.sync, rel), lambda _old: data)
            self.note_gone(md5(old))
            self.note_written(data, "disk " + rel)
            return f"disk: write {rel} ({len(data)} B)"
        if kind in ("edit", "append"):
            rel = self.rng.choice(files)

            def edited(old):
                if kind == "append":
                    return old + self.unique_bytes(self.rng.randint(1, 3000))
                same = self.rng.random() < 0.5
                return self.unique_bytes(len(old) if same and len(old) > 40 else self.pick_size())

            old, data = save_over(os.path.join(self.sync, rel), edited, create=False)
            if old is None:
                return f"disk: {kind} {rel} (gone)"
            self.note_gone(md5(old))
            self.note_written(data, "disk " + rel)
            return f"disk: {kind} {rel} ({len(old)} -> {len(data)} B)"
        if kind in ("rename", "move"):
            rel = self.rng.choice(files)
            name = os.path.basename(rel)
            if kind == "rename":
                new_name = name.upper() if self.rng.random() < 0.3 and name.upper() != name else \
                    self.rng.choice(FILE_NAMES)
                target = os.path.join(os.path.dirname(rel), new_name)
            else:
                target = os.path.join(self.rng.choice([""] + dirs), name)
            if os.path.exists(os.path.join(self.sync, target)):
                return f"disk: {kind} {rel} -> {target} (taken, skipped)"
            try:
                os.rename(os.path.join(self.sync, rel), os.path.join(self.sync, target))
            except OSError as e:
                return f"disk: {kind} {rel} -> {target} failed: {e}"
            return f"disk: {kind} {rel} -> {target}"
        if kind == "mkdir":
            rel = os.path.join(self.rng.choice([""] + [d for d in dirs if d.count("/") < 1]),
                               self.rng.choice(FOLDER_NAMES))
            if not self.outside_locked(rel):
                return f"disk: mkdir {rel} (the unreadable folder, skipped)"
            os.makedirs(os.path.join(self.sync, rel), exist_ok=True)
            inner = os.path.join(rel, self.rng.choice(FILE_NAMES))
            data = self.unique_bytes(self.rng.randint(0, 3000))
            try:
                # Only a new file: one the client brought down meanwhile stays.
                with open(os.path.join(self.sync, inner), "xb") as f:
                    f.write(data)
                self.note_written(data, "disk " + inner)
            except FileExistsError:
                pass
            return f"disk: mkdir {rel} with {inner}"
        if kind == "folder-rename":
            rel = self.rng.choice(dirs)
            target = os.path.join(os.path.dirname(rel), self.rng.choice(FOLDER_NAMES) + str(self.rng.randint(1, 9)))
            if os.path.exists(os.path.join(self.sync, target)):
                return f"disk: folder rename {rel} (taken, skipped)"
            os.rename(os.path.join(self.sync, rel), os.path.join(self.sync, target))
            steps = [f"disk: folder rename {rel} -> {target}"]
            # In the same burst: a file moved in and a new one made inside.
            top = [f for f in self.local_files() if "/" not in f]
            if top and self.rng.random() < 0.6:
                moved = self.rng.choice(top)
                if not os.path.exists(os.path.join(self.sync, target, moved)):
                    os.rename(os.path.join(self.sync, moved), os.path.join(self.sync, target, moved))
                    steps.append(f"move {moved} into it")
            inner = os.path.join(target, "new " + str(self.serial) + ".txt")
            data = self.unique_bytes(self.rng.randint(1, 2000))
            with open(os.path.join(self.sync, inner), "wb") as f:
                f.write(data)
            self.note_written(data, "disk " + inner)
            steps.append(f"write {inner}")
            return "; ".join(steps)
        if kind == "remove":
            rel = self.rng.choice(files)
            old = remove_file(os.path.join(self.sync, rel), self.aside)
            if old is None:
                return f"disk: remove {rel} (gone)"
            self.note_gone(md5(old))
            return f"disk: remove {rel}"
        rel = self.rng.choice(dirs)
        for f in self.local_files():
            if f.startswith(rel + "/"):
                old = remove_file(os.path.join(self.sync, f), self.aside)
                if old is not None:
                    self.note_gone(md5(old))
        shutil.rmtree(os.path.join(self.sync, rel), ignore_errors=True)
        return f"disk: remove folder {rel}"

    def cloud_op(self):
        """One random change in the cloud by the other device."""
        dev = self.device
        view = self.without_locked(dev.tree(self.root_id))
        files = [p for p, v in view.items() if v[0] != "dir"]
        dirs = [p for p, v in view.items() if v[0] == "dir"]
        kind = self.rng.choice(["create", "create", "edit", "rename", "move", "mkdir", "folder-rename",
                                "remove", "remove-folder"])
        if kind in ("edit", "rename", "move", "remove") and not files:
            kind = "create"
        if kind in ("folder-rename", "remove-folder") and not dirs:
            kind = "mkdir"

        def located(rel):
            folder, name = dev.resolve(self.root_id, rel)
            if folder is None:
                return None, None, None
            doc = dev.documents(folder).get(name)
            return folder, name, doc

        if kind in ("create", "edit"):
            rel = (os.path.join(self.rng.choice([""] + dirs), self.rng.choice(FILE_NAMES))
                   if kind == "create" else self.rng.choice(files))
            folder, name = dev.resolve(self.root_id, rel)
            if folder is None:
                return f"cloud: {kind} {rel} (folder gone)"
            old = dev.documents(folder).get(name)
            data = self.unique_bytes(self.pick_size())
            self.cloud_save(folder, name, data, "cloud " + rel, [old["md5"]] if old else [])
            return f"cloud: {kind} {rel} ({len(data)} B)"
        if kind in ("rename", "move"):
            rel = self.rng.choice(files)
            folder, name, doc = located(rel)
            if not doc:
                return f"cloud: {kind} {rel} (gone)"
            if kind == "rename":
                new_name = name.upper() if self.rng.random() < 0.3 and name.upper() != name else \
                    self.rng.choice(FILE_NAMES)
                if new_name in dev.documents(folder):
                    return f"cloud: rename {rel} -> {new_name} (taken, skipped)"
                dev.rename_document(folder, doc["id"], new_name)
                return f"cloud: rename {rel} -> {new_name}"
            target_rel = self.rng.choice([""] + dirs)
            target = self.root_id if not target_rel else dev.resolve(self.root_id, target_rel + "/x")[0]
            if target is None or target == folder or name in dev.documents(target):
                return f"cloud: move {rel} -> {target_rel}/ (skipped)"
            dev.move_document(folder, doc["id"], target, name)
            return f"cloud: move {rel} -> {target_rel}/{name}"
        if kind == "mkdir":
            parent_rel = self.rng.choice([""] + [d for d in dirs if d.count("/") < 1])
            parent = self.root_id if not parent_rel else dev.resolve(self.root_id, parent_rel + "/x")[0]
            if parent is None:
                return f"cloud: mkdir in {parent_rel} (gone)"
            name = self.rng.choice(FOLDER_NAMES)
            sub = dev.subfolders(parent).get(name)
            made_here = False
            if sub is None:
                try:
                    sub, made_here = dev.new_folder(parent, name), True
                except TakenMeanwhile:
                    # The client made it from the disk a moment before.
                    sub = dev.subfolders(parent).get(name)
                    if sub is None:
                        raise
            data = self.unique_bytes(self.rng.randint(0, 3000))
            fname = self.rng.choice(FILE_NAMES)
            # Only into a folder this device made: into one the client made
            # from the disk a moment before, the upload could replace what
            # the client is putting there, which the service cannot refuse
            # (no conditional upload) and which would be this device's loss.
            if not made_here:
                return f"cloud: mkdir {os.path.join(parent_rel, name)} (there already, nothing added)"
            self.cloud_save(sub, fname, data, "cloud " + os.path.join(parent_rel, name, fname), [])
            return f"cloud: mkdir {os.path.join(parent_rel, name)} with {fname}"
        if kind == "folder-rename":
            rel = self.rng.choice(dirs)
            parent = self.root_id if "/" not in rel else dev.resolve(self.root_id, rel)[0]
            folder = dev.resolve(self.root_id, rel + "/x")[0]
            new_name = self.rng.choice(FOLDER_NAMES) + str(self.rng.randint(1, 9))
            if parent is None or folder is None or new_name in dev.subfolders(parent):
                return f"cloud: folder rename {rel} (skipped)"
            dev.rename_folder(parent, folder, new_name)
            return f"cloud: folder rename {rel} -> {new_name}"
        if kind == "remove":
            rel = self.rng.choice(files)
            folder, name, doc = located(rel)
            if not doc:
                return f"cloud: remove {rel} (gone)"
            self.cloud_remove(folder, doc)
            return f"cloud: remove {rel}"
        rel = self.rng.choice(dirs)
        parent = self.root_id if "/" not in rel else dev.resolve(self.root_id, rel)[0]
        folder = dev.resolve(self.root_id, rel + "/x")[0]
        if parent is None or folder is None:
            return f"cloud: remove folder {rel} (gone)"
        listed = [v[1] for v in dev.tree(folder, rel + "/").values() if v[0] != "dir"]
        dev.delete_folder(parent, folder)
        for digest in self.other_device_took("removeFolder", listed, item=folder):
            self.note_gone(digest)
        return f"cloud: remove folder {rel}"

    def cloud_save(self, folder, name, data, who, listed):
        """The other device's upload, and what it took: listed holds the
        MD5s its listing showed under the name, the fallback."""
        self.device.upload(folder, name, data)
        for digest in self.other_device_took("addEntry", listed, version=md5(data)):
            self.note_gone(digest)
        self.note_written(data, who)

    def cloud_remove(self, folder, doc):
        """The other device's removal of a document it listed, and what it took."""
        self.device.delete_document(folder, doc["id"])
        for digest in self.other_device_took("removeEntry", [doc["md5"]], item=doc["id"]):
            self.note_gone(digest)

    def race_op(self, log):
        """The same file on both sides within the watcher's delay."""
        files = [f for f in self.local_files() if "/" not in f]
        cloud = self.device.documents(self.root_id)
        both = [f for f in files if f in cloud]
        if not both:
            log("race: no file on both sides")
            return
        rel = self.rng.choice(both)
        old = self.read_local(rel)
        if old is None:
            return
        local_data = old + self.unique_bytes(self.rng.randint(1, 2000))
        cloud_data = self.unique_bytes(self.pick_size())
        gap = self.rng.uniform(0.0, 0.9)
        disk_first = self.rng.random() < 0.5
        replaced = []

        def disk():
            # What the write replaces is read at the last moment: when the
            # cloud's version came down in the gap, the disk's save is made
            # over it (as a user's editor saves over whatever the file holds),
            # and that version is gone by the user's hand, not the client's.
            replaced.append(save_over(os.path.join(self.sync, rel), lambda _old: local_data)[0])

        def cloud_side():
            self.device.upload(self.root_id, rel, cloud_data)

        first, second = (disk, cloud_side) if disk_first else (cloud_side, disk)
        first()
        time.sleep(gap)
        second()
        # Another device's save goes over whatever the cloud holds: the
        # disk's version too, when the client sent it up in the gap.
        taken = self.other_device_took("addEntry", [cloud[rel]["md5"]], version=md5(cloud_data))
        self.note_gone(md5(old))
        self.note_gone(cloud[rel]["md5"])
        self.note_written(cloud_data, "cloud (race) " + rel)
        if replaced[0] is not None:
            self.note_gone(md5(replaced[0]))
        self.note_written(local_data, "disk (race) " + rel)
        for digest in taken:
            if digest != md5(cloud_data):
                self.note_gone(digest)
        self.counts["races"] += 1
        over = " (the disk saved over the cloud's version)" if replaced[0] == cloud_data else ""
        log(f"race: {rel}: {'disk' if disk_first else 'cloud'} first, the other {gap:.2f} s later "
            f"(disk {len(local_data)} B, cloud {len(cloud_data)} B){over}")

    # ---- views and checks ----

    def disk_view(self, root=None):
        root = root or self.sync
        view = {}
        for base, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith(".")]
            for d in dirs:
                view[os.path.relpath(os.path.join(base, d), root)] = ("dir", None)
            for f in files:
                if f.startswith("."):
                    continue
                path = os.path.join(base, f)
                try:
                    with open(path, "rb") as h:
                        data = h.read()
                except OSError:
                    continue
                view[os.path.relpath(path, root)] = (len(data), md5(data))
        return view

    def trash_digests(self):
        found = set()
        for base, _, files in os.walk(os.path.join(self.trash, "files")):
            for f in files:
                try:
                    with open(os.path.join(base, f), "rb") as h:
                        found.add(md5(h.read()))
                except OSError:
                    pass
        return found

    def settle(self, look=None, agree=lambda disk, cloud: disk == cloud, limit=SETTLE_LIMIT):
        """Waits until both sides stay unchanged for a few seconds and
        agree, or the time is up; returns the last two views. look gives
        the two views (the default folder's unless another is given)."""
        end = time.time() + limit
        last, since = None, time.time()
        while True:
            try:
                # A folder the client cannot read stays out of the comparison
                # until it can (check_locked holds it meanwhile).
                views = look() if look else (self.without_locked(self.disk_view()),
                                             self.without_locked(self.device.tree(self.root_id)))
            except GoneMeanwhile:
                # A folder went between two listings of the walk: the
                # client is still at work; the walk is made again.
                if time.time() > end and last is not None:
                    return last
                last, since = None, time.time()
                time.sleep(0.5)
                continue
            if views != last:
                last, since = views, time.time()
            elif time.time() - since >= QUIET_SECONDS and agree(*views):
                return views
            if time.time() > end:
                return views
            time.sleep(0.5)

    def strays(self):
        allowed = [self.sync] + self.allowed_outside + [
            os.path.join(self.home, p) for p in
            (".local/share/Quorvel", ".local/share/Trash", ".local/share/keyrings", ".config", ".cache")]
        found = []
        for base, dirs, files in os.walk(self.home):
            for f in files:
                path = os.path.join(base, f)
                if os.path.relpath(path, self.home) in self.outside_files:
                    continue
                if not any(path.startswith(a + "/") for a in allowed):
                    found.append(os.path.relpath(path, self.home))
        return found

    def staging_files(self):
        return [os.path.relpath(os.path.join(b, f), self.home) for b, _, fs in os.walk(self.home)
                for f in fs if f.endswith(STAGING)]

    def rss_kib(self):
        """The client's resident anonymous memory (RssAnon): what a leak
        grows. The whole resident size (VmRSS) also counts the pages of the
        libraries it maps from files, and it doubled once in a client's life
        for that alone: when the client first makes a window (a restarted
        client may live in the tray for a while), Qt loads the GL driver
        (under Xvfb Mesa's software renderer with LLVM), about 45 MB of
        mapped library pages and 12 MB of its own, and 55 MB became 110."""
        try:
            for line in open(f"/proc/{self.client.pid}/status"):
                if line.startswith("RssAnon:"):
                    return int(line.split()[1])
        except OSError:
            return None
        return None

    def check(self, disk, cloud, trash_counts=True):
        """The round's checks. In a set-up round nothing was removed: a
        version that went to the trash during it is lost (trash_counts off:
        only what the trash held before the round counts)."""
        problems = []
        if self.locked is not None:
            # What is in the unreadable folder counts as present (held by
            # check_locked); the two sides are compared outside it.
            present_locked = {v[1] for v in self.disk_view().values()} | \
                {v[1] for v in self.device.tree(self.root_id).values()}
            disk, cloud = self.without_locked(disk), self.without_locked(cloud)
        else:
            present_locked = set()
        if disk != cloud:
            for path in sorted(set(disk) | set(cloud)):
                if disk.get(path) != cloud.get(path):
                    problems.append(f"differs: {path}: disk {disk.get(path)} cloud {cloud.get(path)}")
        present = {v[1] for v in disk.values()} | {v[1] for v in cloud.values()} | present_locked
        present |= self.trash_digests() if trash_counts else self.trash_before_setup
        for local in self.allowed_outside:
            present |= {v[1] for v in self.disk_view(local).values()}
        for cloud_id in self.extra_clouds:
            try:
                present |= {v[1] for v in self.device.tree(cloud_id).values()}
            except GoneMeanwhile:
                pass
        lost, self.round_windows = self.judge_lost(present)
        problems += lost
        problems += [f"written outside: {p}" for p in self.strays()]
        problems += [f"staging file left: {p}" for p in self.staging_files()]
        if self.client.poll() is not None:
            problems.append(f"the client ended (status {self.client.returncode})")
        return problems

    def judge_lost(self, present):
        """The versions noted live that are in none of the present MD5s:
        (problems, proofs). A version the emulator's record proves lost in
        the service's window (service_window_proof) gives a proof; every
        other one is a problem."""
        problems, proofs = [], []
        lost = [(d, who) for d, who in sorted(self.live_versions.items()) if d not in present]
        if not lost:
            return problems, proofs
        try:
            with open(os.path.join(self.run, "emulator.log"), "rb") as f:
                lines = f.read().decode("utf-8", "replace").splitlines()
        except OSError:
            lines = []
        for digest, who in lost:
            proof = service_window_proof(digest, lines)
            if proof is None:
                problems.append(f"lost: the version {digest} ({who}) is nowhere{self.taken_by(digest)}")
            else:
                proofs.append(f"{who}: {proof}")
        return problems, proofs

    # ---- the seed ----

    def run_seed(self):
        self.start_desktop()
        self.ui = WindowDriver(self.env, self.run)
        shutil.copytree(self.tls, os.path.join(self.data, "tls"))
        self.start_emulator()
        self.sign_in_first(OtherDevice)
        self.device2 = OtherDevice(self.base, os.path.join(self.data, "tls", "ca.pem"), USER2,
                                   ha1(USER2, REALM, PASSWORD2))
        rss_first = None
        # The set-up rounds go after file rounds drawn at random (never after
        # the last), one a gap at most.
        gaps = sorted(self.setup_rng.sample(range(1, self.rounds), min(len(self.setup_kinds), self.rounds - 1)))
        planned = dict(zip(gaps, self.setup_kinds))
        for number in range(1, self.rounds + 1):
            self.round(number)
            rss = self.rss_kib()
            # The mark is what the client holds after the first whole round
            # it lived through: one started in the middle of a round (a kill)
            # has not yet grown to its working size.
            if self.restarted_this_round:
                rss_first = None
            elif rss_first is None:
                rss_first = rss
            elif rss and rss_first and rss > rss_first * 1.5 + 20000:
                raise SeedFailure(f"round {number}: resident anonymous memory grew from {rss_first} to {rss} KiB")
            for kind in self.mode_plan.get(number, []):
                self.mode_round(kind)
                # The client holds one more folder: the next file round
                # sets the mark.
                rss_first = None
            for kind in self.share_plan.get(number, []):
                self.share_round(kind)
                rss_first = None
            if number in planned:
                self.setup_round(planned[number])
                # A client started again: the next file round sets the mark.
                rss_first = None

    def round(self, number):
        self.round_number = number
        log = RoundLog()
        lines, started = log.lines, log.started

        mode = self.rng.choice(["sequential", "concurrent", "concurrent", "race"])
        locking, chaining = self.draw_fault_rounds()
        kill = self.rng.random() < 0.2
        restart = not kill and self.rng.random() < 0.15
        self.restarted_this_round = kill
        local_count, cloud_count = self.rng.randint(1, 4), self.rng.randint(1, 4)
        log(f"round {number}: {mode}, {local_count} disk and {cloud_count} cloud operations"
            + (", client killed" if kill else "") + (", emulator restarted" if restart else ""))
        errors = []
        if locking and self.lock_folder(log):
            self.write_into_locked(log)
        if chaining:
            self.chain_refused(log)

        def disk_side():
            for _ in range(local_count):
                log(self.local_op())
                time.sleep(self.rng.uniform(0, 0.6))

        def cloud_side():
            try:
                for _ in range(cloud_count):
                    try:
                        log(self.cloud_op())
                    except GoneMeanwhile as e:
                        # Nothing was changed: no version is noted.
                        log(f"cloud: {e} (the item went meanwhile, skipped)")
                    except TakenMeanwhile as e:
                        log(f"cloud: {e} (the name was taken meanwhile, skipped)")
                    time.sleep(self.rng.uniform(0, 0.6))
            except Exception as e:  # noqa: BLE001 - reported with the round
                errors.append(f"other device: {e}")

        def disruption():
            try:
                disrupt()
            except Exception as e:  # noqa: BLE001 - reported with the round
                errors.append(f"disruption: {e!r}")

        def disrupt():
            time.sleep(self.rng.uniform(0.2, 2.5))
            if kill:
                log("client killed (-9)")
                self.kill_client()
                time.sleep(self.rng.uniform(0.2, 1.5))
                log("client started again")
                self.start_client()
            elif restart:
                log("emulator stopped")
                self.restart_emulator()
                self.counts["restarts"] += 1
                log("emulator started again")

        if mode == "sequential":
            disk_side()
            time.sleep(2.5)
            cloud_side()
            if kill or restart:
                disruption()
        else:
            threads = [threading.Thread(target=disk_side), threading.Thread(target=cloud_side)]
            if mode == "race":
                self.race_op(log)
            if kill or restart:
                threads.append(threading.Thread(target=disruption))
            for t in threads:
                t.start()
            for t in threads:
                t.join()
        if kill and not self.wait_log(b"Main window: page 5", 60):
            errors.append("the client did not sign in by itself after the restart")
        self.counts["operations"] += local_count + cloud_count + (1 if mode == "race" else 0)
        try:
            disk, cloud = self.settle()
            log(f"settled after {time.time() - started:.1f} s")
            problems = errors + self.check(disk, cloud)
            if self.locked is not None:
                problems += self.check_locked()
                self.unlock_folder(log)
                disk, cloud = self.settle()
                log(f"settled again after {time.time() - started:.1f} s")
                problems += self.check(disk, cloud)
            self.end_chain(log)
        except Exception:  # noqa: BLE001 - the round's steps go with it
            emulator = "running" if self.emulator.poll() is None else f"ended ({self.emulator.returncode})"
            problems = errors + [f"the round could not be checked (emulator {emulator}):",
                                 traceback.format_exc(limit=3)]
        self.counts["rounds"] += 1
        if problems:
            raise SeedFailure("\n".join(lines + ["  what differed:"] + ["    " + p for p in problems]))
        self.note_service_window(number, lines)

    def note_service_window(self, number, lines):
        """A round whose only loss the service's window explains passes and
        is counted; its proof and operations go with the seed's report."""
        proofs, self.round_windows = self.round_windows, []
        if proofs:
            self.counts["windows"] += 1
            self.window_proofs.append((number, proofs, list(lines)))


def print_service_windows(number, window_proofs):
    """Each round that lost a version only in the service's window, with
    its proof from the emulator's record and its operations."""
    for round_number, proofs, lines in window_proofs:
        print(f"livesoak: SERVICE WINDOW seed {number} round {round_number}:", flush=True)
        for proof in proofs:
            print(f"    lost in the service's window: {proof}", flush=True)
        print("\n".join(lines), flush=True)


def setup_figures(c):
    """The set-up and mode rounds' figures of a seed or a run, one word
    after each number (scripts/soak-live adds them up by those words)."""
    return (f"{c['setup']} set-up-rounds ({', '.join(f'{c[k]} {k}' for k in KINDS)}), "
            f"{c['refusals']} refusals, {c['restarts_setup']} set-up-restarts, "
            f"{c['lost_databases']} lost-databases, "
            + ", ".join(f"{c['mode_' + k]} {k}-mode-rounds" for k in MODE_KINDS) + ", "
            + ", ".join(f"{c['share_' + k]} {k}-share-rounds" for k in SHARE_KINDS))


def expand(spec):
    seeds = []
    for part in spec.split(","):
        if "-" in part:
            a, b = part.split("-")
            seeds += range(int(a), int(b) + 1)
        elif part:
            seeds.append(int(part))
    return seeds


def prepare_trust(build, workroot):
    """One CA for every seed of this process: an emulator run once makes it;
    the client's certificate folder is the system's with that CA added."""
    data = os.path.join(workroot, "ca-emulator")
    info = os.path.join(workroot, "ca.info")
    proc = subprocess.Popen([os.path.join(build, "emulator", "quorvel-emulator"), "--data", data,
                             "--info-out", info], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(300):
        if os.path.exists(info):
            break
        time.sleep(0.05)
    stop_process(proc)
    tls = os.path.join(data, "tls")
    certs = os.path.join(workroot, "certs")
    shutil.copytree("/etc/ssl/certs", certs, symlinks=True)
    shutil.copy(os.path.join(tls, "ca.pem"), os.path.join(certs, "quorvel-emulator-ca.pem"))
    with open(os.path.join(certs, "ca-certificates.crt"), "ab") as bundle:
        bundle.write(open(os.path.join(tls, "ca.pem"), "rb").read())
    subprocess.run(["openssl", "rehash", certs], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return certs, tls


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--seeds", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--setup", type=int, default=1, help="set-up rounds a seed, kinds drawn at random")
    parser.add_argument("--setup-kinds", default="",
                        help="instead of drawn kinds: these (" + ",".join(KINDS) + "), each once, handed to the "
                             "seeds in turn, --setup at most a seed")
    parser.add_argument("--mode-kinds", default="",
                        help="instead of drawn mode rounds: these (" + ",".join(MODE_KINDS) + "), each once, handed "
                             "to the seeds in turn, one a seed")
    parser.add_argument("--share-kinds", default="",
                        help="instead of drawn share rounds: these access levels (" + ",".join(SHARE_KINDS)
                             + "), each once, handed to the seeds in turn, one a seed; none: no share rounds")
    parser.add_argument("--keep", action="store_true", help="keep the folders of failing seeds")
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("livesoak: needs root (the client trusts the emulator's CA through a private mount)")
        return 77
    workroot = make_workroot("quorvel-livesoak-")
    display = Display(workroot)
    totals = dict(seeds=0, rounds=0, operations=0, races=0, kills=0, restarts=0, windows=0, locks=0, chains=0,
                  failures=0, setup=0,
                  restarts_setup=0, refusals=0, lost_databases=0, **{k: 0 for k in KINDS},
                  **{"mode_" + k: 0 for k in MODE_KINDS}, **{"share_" + k: 0 for k in SHARE_KINDS})
    turn = [k for k in args.setup_kinds.split(",") if k]
    if any(k not in KINDS for k in turn):
        parser.error(f"--setup-kinds takes {','.join(KINDS)}")
    mode_turn = [k for k in args.mode_kinds.split(",") if k]
    if any(k not in MODE_KINDS for k in mode_turn):
        parser.error(f"--mode-kinds takes {','.join(MODE_KINDS)}")
    no_shares = args.share_kinds == "none"
    share_turn = [k for k in args.share_kinds.split(",") if k and not no_shares]
    if any(k not in SHARE_KINDS for k in share_turn):
        parser.error(f"--share-kinds takes {','.join(SHARE_KINDS)}")
    next_kind = 0
    try:
        certs, tls = prepare_trust(args.build, workroot)
        for number in expand(args.seeds):
            kinds = None
            if turn:
                count = min(args.setup, args.rounds - 1)
                kinds = turn[next_kind:next_kind + count]
                next_kind += count
            modes = None
            if mode_turn:
                modes, mode_turn = mode_turn[:1], mode_turn[1:]
            shares = [] if no_shares else None
            if share_turn:
                shares, share_turn = share_turn[:1], share_turn[1:]
            seed = Seed(number, args.build, display.name, certs, tls, workroot, args.rounds, kinds, args.setup, modes,
                        shares)
            began = time.time()
            failure = None
            try:
                seed.run_seed()
            except SeedFailure as e:
                failure = str(e)
            except Exception:  # noqa: BLE001 - a broken seed is a failing seed
                failure = traceback.format_exc()
            finally:
                seed.stop_all()
            c = seed.counts
            totals["seeds"] += 1
            for key in totals:
                if key not in ("seeds", "failures"):
                    totals[key] += c[key]
            status = "ok" if failure is None else "FAILED"
            print(f"livesoak: seed {number} {status}, {c['rounds']} rounds, {c['operations']} operations, "
                  f"{c['races']} races, {c['kills']} kills, {c['restarts']} restarts, "
                  f"{c['locks']} unreadable-folders, {c['chains']} refused-chains, "
                  f"{c['windows']} service windows, {setup_figures(c)}, {time.time() - began:.0f} s", flush=True)
            print_service_windows(number, seed.window_proofs)
            if failure is not None:
                totals["failures"] += 1
                print(f"livesoak: FAILURE seed {number} in round {seed.round_number}:\n{failure}\n"
                      f"  client log: {seed.log_path}", flush=True)
                if not args.keep and os.path.exists(seed.log_path):
                    # The client's log stays with the failure report; the
                    # rest of the seed is removed.
                    kept = os.path.join(workroot, f"seed{number}-client.log")
                    shutil.copy(seed.log_path, kept)
                    emulator_log = os.path.join(seed.run, "emulator.log")
                    if os.path.exists(emulator_log):
                        shutil.copy(emulator_log, os.path.join(workroot, f"seed{number}-emulator.log"))
                    print(f"  (kept as {kept}, with the emulator's log beside it)", flush=True)
            if failure is None or not args.keep:
                shutil.rmtree(seed.dir, ignore_errors=True)
    finally:
        display.stop()
    if totals["failures"] == 0:
        shutil.rmtree(workroot, ignore_errors=True)
    else:
        print(f"livesoak: the failing seeds' logs are in {workroot}", flush=True)
    t = totals
    print(f"livesoak: seeds {t['seeds']}, rounds {t['rounds']}, operations {t['operations']}, "
          f"races {t['races']}, kills {t['kills']}, restarts {t['restarts']}, service windows {t['windows']}, "
          f"unreadable folders {t['locks']}, refused chains {t['chains']}, "
          f"{setup_figures(t)}, failures {t['failures']}",
          flush=True)
    return 1 if t["failures"] else 0


if __name__ == "__main__":
    sys.exit(main())
