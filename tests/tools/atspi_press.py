#!/usr/bin/python3
"""Presses buttons of a running Qt program from outside, over the accessibility bus.

usage: atspi_press.py APPLICATION STEP...
Each STEP is "WINDOW|BUTTON": waits (up to 30 s) until the application shows a window
whose accessible name starts with WINDOW (a dialog's title, a message box's text) holding
a push button named BUTTON, then presses it. Prints one line per press; on a time-out,
prints the windows the application shows and exits with 1.
"""

import sys
import time

import pyatspi

STEP_TIMEOUT = 30.0


def showing(accessible):
    try:
        return accessible.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:  # the widget went away while we looked
        return False


def children(accessible):
    try:
        return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]
    except Exception:
        return []


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app is not None and app.name == name:
            return app
    return None


def windows(app):
    return [w for w in children(app) if w is not None and showing(w)]


def find_button(window, name):
    return pyatspi.findDescendant(
        window, lambda a: a is not None and a.getRoleName() == "push button" and a.name == name and showing(a))


def press(app_name, window_start, button_name):
    end = time.monotonic() + STEP_TIMEOUT
    while time.monotonic() < end:
        app = application(app_name)
        for window in windows(app) if app else []:
            if not window.name.startswith(window_start):
                continue
            button = find_button(window, button_name)
            if button is None:
                continue
            action = button.queryAction()
            for i in range(action.nActions):
                if action.getName(i) == "Press":
                    action.doAction(i)
                    print(f"pressed '{button_name}' in {window.getRoleName()} '{window.name}'", flush=True)
                    return True
        time.sleep(0.2)
    app = application(app_name)
    shown = [f"{w.getRoleName()} '{w.name}'" for w in windows(app)] if app else ["no such application"]
    print(f"no button '{button_name}' in a window '{window_start}...' of {app_name}; shown: {shown}",
          file=sys.stderr)
    return False


def main(argv):
    if len(argv) < 3 or any("|" not in step for step in argv[2:]):
        print(__doc__, file=sys.stderr)
        return 2
    for step in argv[2:]:
        window_start, button_name = step.split("|", 1)
        if not press(argv[1], window_start, button_name):
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
