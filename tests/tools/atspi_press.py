#!/usr/bin/python3
"""Presses buttons of a running Qt program from outside, over the accessibility bus.

usage: atspi_press.py APPLICATION STEP...
Each STEP is "WINDOW|BUTTON": waits (up to 30 s) until the application shows a window
whose accessible name starts with WINDOW (a dialog's title, a message box's text) holding
a push button named BUTTON, then presses it. Prints one line per press; on a time-out,
prints the windows the application shows and exits with 1.

A STEP "WINDOW|ROLE#N=TEXT|BUTTON" first puts TEXT into the N-th (from 0) showing field
of that role in the window ("password text", "text"), then presses BUTTON. A program busy
with earlier work ignores the press and leaves TEXT in place: while the field still holds
text, the button is pressed again each second (up to 30 s). Meant for a program that
empties the field once it took the text.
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


def find_field(window, role, index):
    fields = pyatspi.findAllDescendants(window, lambda a: a is not None and a.getRoleName() == role and showing(a))
    return fields[index] if index < len(fields) else None


def click(button):
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "Press":
            action.doAction(i)
            return True
    return False


def field_empty(field):
    try:
        return field.queryText().characterCount == 0
    except Exception:  # the field went away with its window: the program took the text
        return True


def press_until_taken(button, field):
    end = time.monotonic() + STEP_TIMEOUT
    while time.monotonic() < end:
        click(button)
        for _ in range(10):
            if field_empty(field):
                return True
            time.sleep(0.1)
    return False


def press(app_name, window_start, button_name, typing=None):
    end = time.monotonic() + STEP_TIMEOUT
    while time.monotonic() < end:
        app = application(app_name)
        for window in windows(app) if app else []:
            if not window.name.startswith(window_start):
                continue
            button = find_button(window, button_name)
            if button is None:
                continue
            if typing is None:
                if not click(button):
                    continue
                print(f"pressed '{button_name}' in {window.getRoleName()} '{window.name}'", flush=True)
                return True
            role, index, text = typing
            field = find_field(window, role, index)
            if field is None:
                continue
            field.queryEditableText().setTextContents(text)
            if not press_until_taken(button, field):
                print(f"'{button_name}' in '{window.name}' left the {role} field untouched", file=sys.stderr)
                return False
            print(f"typed into {role} #{index} and pressed '{button_name}' in '{window.name}'", flush=True)
            return True
        time.sleep(0.2)
    app = application(app_name)
    shown = [f"{w.getRoleName()} '{w.name}'" for w in windows(app)] if app else ["no such application"]
    print(f"no button '{button_name}' in a window '{window_start}...' of {app_name}; shown: {shown}",
          file=sys.stderr)
    return False


def main(argv):
    steps = [parse_step(step) for step in argv[2:]]
    if len(argv) < 3 or None in steps:
        print(__doc__, file=sys.stderr)
        return 2
    for window_start, button_name, typing in steps:
        if not press(argv[1], window_start, button_name, typing):
            return 1
    return 0


def parse_step(step):
    """(WINDOW, BUTTON, None) or (WINDOW, BUTTON, (ROLE, N, TEXT)); None when malformed."""
    parts = step.split("|")
    if len(parts) == 2:
        return parts[0], parts[1], None
    if len(parts) != 3 or "=" not in parts[1]:
        return None
    field, text = parts[1].split("=", 1)
    role, _, index = field.rpartition("#")
    if not role or not index.isdigit():
        return None
    return parts[0], parts[2], (role, int(index), text)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
