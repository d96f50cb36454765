"""The live soak's hands on the client's windows: it finds a button, a
field, a tree row or a menu entry by what the window shows (read through
the accessibility bus by uiagent.py) and presses, clicks or types there with
xdotool, as a user does. Nothing is called inside the program."""
import json
import os
import re
import select
import subprocess
import sys
import time
from collections import namedtuple

Item = namedtuple("Item", "window role name x y w h states")

# The window title under which uiagent.py tells an open popup menu's entries.
POPUP_MENU = "popup menu"


class WindowGone(Exception):
    """What was waited for did not show."""


class WindowDriver:
    def __init__(self, env, run_dir):
        self.env = dict(env)
        self.run_dir = run_dir
        self.agent = None

    # ---- reading the screen ----

    def start_agent(self):
        self.stop()
        self.agent = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(os.path.dirname(os.path.abspath(__file__)), "uiagent.py")],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=open(os.path.join(self.run_dir, "uiagent.log"), "a"),
            env=self.env, text=True)
        # A menu shown before the agent listens is never told to it.
        ready, _, _ = select.select([self.agent.stdout], [], [], 30)
        if ready:
            self.agent.stdout.readline()

    def stop(self):
        if self.agent and self.agent.poll() is None:
            try:
                self.agent.stdin.write("quit\n")
                self.agent.stdin.flush()
                self.agent.wait(5)
            except (OSError, subprocess.TimeoutExpired):
                self.agent.kill()
                self.agent.wait(5)
        self.agent = None

    def items(self):
        """Every showing item of the client's windows."""
        for _ in range(3):
            if self.agent is None or self.agent.poll() is not None:
                self.start_agent()
            try:
                self.agent.stdin.write("dump\n")
                self.agent.stdin.flush()
                # A window that does not answer the bus must not hold the
                # soak: the agent is started again.
                ready, _, _ = select.select([self.agent.stdout], [], [], 30)
                answer = json.loads(self.agent.stdout.readline() or "null") if ready else None
            except (OSError, ValueError):
                answer = None
            if isinstance(answer, list):
                return [Item(*a) for a in answer]
            self.start_agent()
            time.sleep(0.3)
        return []

    def find_all(self, role=None, name=None, window=None):
        """Items by role, name and window title; a name or title given as a
        compiled pattern is searched, a string must be equal."""
        def fits(value, want):
            if want is None:
                return True
            if isinstance(want, re.Pattern):
                return want.search(value) is not None
            return value == want
        return [i for i in self.items() if fits(i.role, role) and fits(i.name, name) and fits(i.window, window)
                and i.w > 0 and i.h > 0]

    def wait_for(self, timeout=30, **kw):
        end = time.time() + timeout
        while True:
            found = self.find_all(**kw)
            if found:
                return found[0]
            if time.time() > end:
                raise WindowGone(f"nothing showed as {kw} within {timeout} s; showing: {self.summary()}")
            time.sleep(0.4)

    def windows(self):
        """The titles of the windows showing (a tool tip is none)."""
        return sorted({i.window for i in self.items() if i.role != "tool tip"})

    def summary(self):
        """The windows and their named buttons and texts, for a report."""
        items = self.items()
        shown = []
        for w in sorted({i.window for i in items}):
            names = [f"{i.role} {i.name!r}" for i in items if i.window == w and i.name
                     and i.role in ("push button", "label", "check box", "page tab", "menu item", "dialog")]
            shown.append(f"[{w}: {', '.join(names[:25])}]")
        return " ".join(shown) or "no window"

    # ---- acting ----

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, timeout=20).stdout.decode()

    def bring_up(self, title):
        """Raises the window of that title above the others and gives it the
        keyboard: there is no window manager to do it on a click, and a
        window under another one takes no click."""
        for window in self.xdotool("search", "--onlyvisible", "--name", "^" + re.escape(title) + "$").split():
            self.xdotool("windowraise", window)
            self.xdotool("windowfocus", window)

    def click(self, item, button=1, double=False):
        # An open popup menu is above the rest already, and a raise of its
        # window would close it.
        if item.window != POPUP_MENU:
            self.bring_up(item.window)
        x, y = item.x + item.w // 2, item.y + item.h // 2
        self.xdotool("mousemove", str(x), str(y))
        time.sleep(0.15)
        self.xdotool("click", *(["--repeat", "2", "--delay", "80"] if double else []), str(button))
        time.sleep(0.3)

    def press(self, timeout=30, **kw):
        """Clicks the first item that shows as asked; returns it."""
        item = self.wait_for(timeout=timeout, **kw)
        self.click(item)
        return item

    def choose(self, item, entry, timeout=10):
        """Opens the item's menu with a right click and clicks the entry of
        that text (its mnemonic left out), wherever it stands in the menu.
        A menu that shows without the entry is closed again. A menu is
        known to the agent only by the events that it shows, and a program
        started again after the agent (a kill, a restart) may not send them
        to it: the program learns who listens when a listener comes, so
        each try starts a new agent, then looks the item up again through
        it (a bar that comes or goes above a table moves its cells)."""
        seen = []
        for attempt in range(3):
            self.start_agent()
            again = self.find_all(role=item.role, name=item.name, window=item.window)
            if again:
                item = again[0]
            self.click(item, button=3)
            try:
                found = self.wait_for(timeout=timeout, window=POPUP_MENU, role="menu item", name=entry)
            except WindowGone:
                try:
                    seen.append(self.under_pointer())
                except (ValueError, OSError, subprocess.SubprocessError) as e:
                    seen.append(f"pointer not read: {e}")
                self.key("Escape")
                time.sleep(0.5)
                continue
            if "enabled" not in found.states:
                self.key("Escape")
                raise WindowGone(f"the menu's entry {entry!r} is disabled")
            if seen:
                print(f"livesoak: the menu with {entry!r} showed at try {attempt + 1}; before: {seen}",
                      file=sys.stderr, flush=True)
            self.click(found)
            return found
        where = self.xdotool("getdisplaygeometry").strip()
        raise WindowGone(f"no menu with the entry {entry!r} showed for the {item.role} {item.name!r} at "
                         f"{item.x},{item.y} ({item.w}x{item.h}) on a screen of {where}; at each try {seen}; "
                         f"showing: {self.summary()}")

    def under_pointer(self):
        """Where the pointer is, the window under it and every shown window
        that covers that place: what a click that opened nothing met."""
        fields = self.shell_fields("getmouselocation")
        x, y = int(fields.get("X", -1)), int(fields.get("Y", -1))
        covering = []
        for window in self.xdotool("search", "--onlyvisible", "--name", "").split():
            geometry = self.shell_fields("getwindowgeometry", window)
            try:
                left, top = int(geometry["X"]), int(geometry["Y"])
                right, bottom = left + int(geometry["WIDTH"]), top + int(geometry["HEIGHT"])
            except (KeyError, ValueError):
                continue
            if left <= x < right and top <= y < bottom:
                covering.append(f"{window} {self.xdotool('getwindowname', window).strip()!r} "
                                f"{left},{top} {right - left}x{bottom - top}")
        return f"pointer {x},{y} over window {fields.get('WINDOW')}, covered by {covering}"

    def shell_fields(self, command, *args):
        """What an xdotool command tells with --shell, by name."""
        told = self.xdotool(command, "--shell", *args)
        return dict(line.split("=", 1) for line in told.split() if "=" in line)

    def type_into(self, item, text):
        """Clicks into a field, selects what it holds and types over it."""
        self.click(item)
        self.xdotool("key", "ctrl+a")
        self.xdotool("type", "--delay", "15", text)
        time.sleep(0.2)

    def key(self, *keys):
        for k in keys:
            self.xdotool("key", k)
            time.sleep(0.15)

    def wait_gone(self, timeout=30, **kw):
        end = time.time() + timeout
        while self.find_all(**kw):
            if time.time() > end:
                raise WindowGone(f"{kw} still showing after {timeout} s")
            time.sleep(0.4)
