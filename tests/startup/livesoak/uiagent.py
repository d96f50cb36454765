#!/usr/bin/env python3
"""What the client's windows show, read through the desktop's accessibility
bus (AT-SPI), for the live soak's set-up rounds.

It only reads: the soak acts on what it finds as a user does, with the
pointer and the keyboard (xdotool) at the places this reports. One process
per seed (pyatspi keeps the bus it first met), started with the seed's
environment; one request per line on the standard input, one JSON answer
per line on the standard output:

  dump     -> [[window title, role, name, x, y, width, height, states], ...]
              for every showing item of every window on the seed's desktop
              (the client is the only program there that shows any), and
              the entries of an open popup menu under the window title
              "popup menu"
  quit

A popup menu is no child of its application on the bus: it is known only
by the event that tells it shows, which the agent listens for from its
start and reads before each answer. It says "ready" once it listens.

The bus's client library keeps what it learnt of an item (its role, name,
children) by the item's path, and the program gives a new item the path of
one that went: read from that store, a new menu could pass for the label
that had its path before, and its showing was dropped. What the events
name, and every menu walked, is read afresh.
"""
import json
import select
import sys
import time

import pyatspi
from gi.repository import GLib

WANTED_STATES = {
    pyatspi.STATE_SHOWING: "showing",
    pyatspi.STATE_ENABLED: "enabled",
    pyatspi.STATE_CHECKED: "checked",
    pyatspi.STATE_SELECTED: "selected",
    pyatspi.STATE_FOCUSED: "focused",
    pyatspi.STATE_EXPANDED: "expanded",
    pyatspi.STATE_EXPANDABLE: "expandable",
}
# A folder tree or grid may be long; what lies past this many items of one
# parent is not shown on the screen anyway.
MOST_CHILDREN = 400
# The title under which an open popup menu's entries are told.
POPUP_WINDOW = "popup menu"
# The popup menus showing now, as their show and hide events told.
popups = []


def states_of(node):
    try:
        present = node.getState()
    except Exception:  # noqa: BLE001 - an item that went meanwhile
        return []
    return [name for state, name in WANTED_STATES.items() if present.contains(state)]


def walk(node, window, out, depth=0, titled=False):
    """Adds the node and its showing items; the first level below an
    application gives the window title of what lies under it, unless the
    title is given already."""
    if depth > 40:
        return
    try:
        role = node.getRoleName()
        name = node.name or ""
    except Exception:  # noqa: BLE001 - an item that went meanwhile
        return
    states = states_of(node)
    # A tool tip never says it shows; the soak reads its last text.
    if depth > 0 and "showing" not in states and role != "tool tip":
        return
    try:
        x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except Exception:  # noqa: BLE001 - no place on the screen
        x = y = w = h = -1
    if depth == 1 and not titled:
        window = name
    if depth > 0:
        out.append([window, role, name, x, y, w, h, states])
    try:
        count = min(node.childCount, MOST_CHILDREN)
    except Exception:  # noqa: BLE001
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:  # noqa: BLE001
            continue
        if child is not None:
            walk(child, window, out, depth + 1, titled)


def role_now(node):
    """The item's role as the program tells it now, not as remembered."""
    try:
        node.clearCache()
        return node.getRoleName()
    except Exception:  # noqa: BLE001 - an item that went meanwhile
        return None


def on_showing(event):
    """Keeps the popup menus that show, drops those that hide."""
    if role_now(event.source) != "popup menu":
        return
    popups[:] = [p for p in popups if p != event.source]
    if event.detail1:
        popups.append(event.source)


def read_events():
    """Takes in the events the bus holds for the agent."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def dump():
    desktop = pyatspi.Registry.getDesktop(0)
    out = []
    # The first look at the desktop may find it not yet filled in.
    count = desktop.childCount
    for _ in range(10):
        if count:
            break
        time.sleep(0.1)
        count = desktop.childCount
    for i in range(count):
        try:
            app = desktop.getChildAtIndex(i)
            if app is None:
                continue
        except Exception:  # noqa: BLE001 - an application that ended
            continue
        walk(app, "", out)
    read_events()
    for popup in list(popups):
        try:
            popup.clearCache()
        except Exception:  # noqa: BLE001 - a menu that went meanwhile
            continue
        walk(popup, POPUP_WINDOW, out, 1, titled=True)
    return out


def main():
    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    sys.stdout.write(json.dumps("ready") + "\n")
    sys.stdout.flush()
    while True:
        # Events are read while the soak has nothing to ask, too.
        ready, _, _ = select.select([sys.stdin], [], [], 0.2)
        read_events()
        if not ready:
            continue
        line = sys.stdin.readline()
        if not line:
            break
        request = line.strip()
        if request == "quit":
            break
        try:
            answer = dump() if request == "dump" else {"error": f"unknown request {request!r}"}
        except Exception as e:  # noqa: BLE001 - told to the soak, which tries again
            answer = {"error": repr(e)}
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
