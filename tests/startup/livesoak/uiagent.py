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
              (the client is the only program there that shows any)
  quit
"""
import json
import sys
import time

import pyatspi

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


def states_of(node):
    try:
        present = node.getState()
    except Exception:  # noqa: BLE001 - an item that went meanwhile
        return []
    return [name for state, name in WANTED_STATES.items() if present.contains(state)]


def walk(node, window, out, depth=0):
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
    if depth == 1:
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
            walk(child, window, out, depth + 1)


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
    return out


def main():
    for line in sys.stdin:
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
