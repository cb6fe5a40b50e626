#!/usr/bin/python3
"""Presses buttons of a running Qt program from outside, over the accessibility bus.

usage: atspi_press.py APPLICATION STEP...
Each STEP is "WINDOW|BUTTON": waits (up to 30 s) until the application shows a window
whose accessible name starts with WINDOW (a dialog's title, a message box's text) holding
a push button named BUTTON, then presses it; a first such step waits up to 90 s more for
the application to join the bus (a program just started on a busy machine). Prints one line per press; on a time-out,
prints the windows the application shows and exits with 1.

A STEP "WINDOW|ROLE#N=TEXT|BUTTON" first puts TEXT into the N-th (from 0) showing field
of that role in the window ("password text", "text"), then presses BUTTON. A program busy
with earlier work ignores the press and leaves TEXT in place: while the field still holds
text, the button is pressed again each second (up to 30 s). Meant for a program that
empties the field once it took the text. With "!" after BUTTON it is pressed once (a
program that keeps the text and asks a question next); with no BUTTON at all nothing is
pressed and the field keeps the focus (for a key step next).

A STEP "WINDOW|key:Return" presses the key on the keyboard (through the X server) once
the window shows: what a person's Enter does in the window that has the focus.

A STEP "gone:WINDOW" waits (up to 30 s) until the application shows no window whose
name starts with WINDOW.

A STEP "answer:BUTTON" presses BUTTON in every message box (role "alert") the application
shows, printing "box: TEXT" for each, until the application has left the bus (up to
ATSPI_ANSWER_TIMEOUT seconds, default 120). TEXT is the box's caption and the texts it
shows. With ATSPI_ANSWER_QUIET=N it also ends once no box came for N seconds while the
application still runs, printing "quiet: ..."; while it does not answer the bus, or a
window shows a push button named ATSPI_BUSY_BUTTON, it counts as working, never quiet. Always the last step.
"""

import os
import sys
import time

import pyatspi

STEP_TIMEOUT = 30.0
# A program just started on a busy machine may take a while to join the bus at all.
APPEAR_TIMEOUT = 90.0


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
        try:
            if app is not None and app.name == name:
                return app
        except Exception:  # an application too busy to tell its name
            pass
    return None


def application_gone(name):
    """True only when no application on the bus is, or may be, the one named: a program
    busy on its GUI thread does not answer for its name, and is not gone."""
    desktop = pyatspi.Registry.getDesktop(0)
    try:
        apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
    except Exception:
        return False
    for app in apps:
        try:
            if app is not None and app.name == name:
                return False
        except Exception:
            return False
    return True


def windows(app):
    return [w for w in children(app) if w is not None and showing(w)]


def title(window):
    """The name a step finds a window by: its accessible name, or for a box whose caption
    is blank, the text it shows."""
    try:
        name = window.name
        if name.strip() or window.getRoleName() != "alert":
            return name
        labels = pyatspi.findAllDescendants(window, lambda a: a is not None and a.getRoleName() == "label")
        return next((label.name for label in labels if label.name.strip()), name)
    except Exception:  # gone while we looked
        return ""


def find_button(window, name):
    try:
        return pyatspi.findDescendant(
            window, lambda a: a is not None and a.getRoleName() == "push button" and a.name == name and showing(a))
    except Exception:  # the window went away, or the program was too busy to answer
        return None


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


# Keycodes of the X server's default keymap (Xvfb).
KEYCODES = {"Return": 36, "Escape": 9, "Tab": 23}


def press_key(app_name, window_start, key):
    end = time.monotonic() + STEP_TIMEOUT
    while time.monotonic() < end:
        app = application(app_name)
        for window in windows(app) if app else []:
            if title(window).startswith(window_start):
                shown = f"{window.getRoleName()} '{title(window)}'"  # gone once the key took effect
                time.sleep(0.3)  # the window takes the focus once shown
                pyatspi.Registry.generateKeyboardEvent(KEYCODES[key], None, pyatspi.KEY_PRESSRELEASE)
                print(f"pressed key {key} in {shown}", flush=True)
                return True
        time.sleep(0.2)
    print(f"no window '{window_start}...' of {app_name} to press {key} in", file=sys.stderr)
    return False


def answers(app):
    """Whether the application answers the bus now (a program busy on its GUI thread does not)."""
    try:
        app.getChildAtIndex(0).name
        return True
    except Exception:
        return False


def box_text(window):
    """A box's caption (its accessible name, which is its text when it has no caption)
    and the texts it shows, on one line."""
    labels = pyatspi.findAllDescendants(window, lambda a: a is not None and a.getRoleName() == "label")
    texts = [window.name.strip()] + [label.name for label in labels if label.name and label.name != window.name]
    return " | ".join(t.replace("\n", " ") for t in texts if t)


def answer_boxes(app_name, button_name):
    end = time.monotonic() + float(os.environ.get("ATSPI_ANSWER_TIMEOUT", "120"))
    quiet = float(os.environ.get("ATSPI_ANSWER_QUIET", "0"))
    busy = os.environ.get("ATSPI_BUSY_BUTTON", "")
    last = time.monotonic()
    while time.monotonic() < end:
        app = application(app_name)
        if app is None:
            if application_gone(app_name):
                print(f"gone: {app_name} left the bus", flush=True)
                return True
            last = time.monotonic()  # too busy to answer: working, not quiet
            time.sleep(0.2)
            continue
        if busy and (not answers(app) or any(find_button(w, busy) is not None for w in windows(app))):
            last = time.monotonic()  # still working (too busy to answer, or says so): not quiet
        if quiet > 0 and time.monotonic() - last >= quiet:
            print(f"quiet: {app_name} still runs, no box for {quiet:.0f} s", flush=True)
            return True
        for window in windows(app):
            if window.getRoleName() != "alert":
                continue
            button = find_button(window, button_name)
            if button is None:
                continue
            text = box_text(window)
            if click(button):
                last = time.monotonic()
                print(f"box: {text}", flush=True)
                # Until the box went: never a second press on the same one.
                for _ in range(50):
                    if not showing(window):
                        break
                    time.sleep(0.1)
            break
        time.sleep(0.2)
    print(f"{app_name} still runs after answering its boxes", file=sys.stderr)
    return False


def press(app_name, window_start, button_name, typing=None):
    once = button_name.endswith("!")
    button_name = button_name.rstrip("!")
    end = time.monotonic() + STEP_TIMEOUT
    while time.monotonic() < end:
        app = application(app_name)
        for window in windows(app) if app else []:
            name = title(window)
            if not name.startswith(window_start):
                continue
            button = find_button(window, button_name) if button_name else None
            if button is None and (button_name or typing is None):
                continue
            if typing is None:
                if not click(button):
                    continue
                print(f"pressed '{button_name}' in {window.getRoleName()} '{name}'", flush=True)
                return True
            role, index, text = typing
            field = find_field(window, role, index)
            if field is None:
                continue
            field.queryEditableText().setTextContents(text)
            if not button_name:
                field.queryComponent().grabFocus()
                print(f"typed into {role} #{index} in '{name}'", flush=True)
                return True
            if once:
                if not click(button):
                    continue
                print(f"typed into {role} #{index} and pressed '{button_name}' once in '{name}'", flush=True)
                return True
            if not press_until_taken(button, field):
                print(f"'{button_name}' in '{name}' left the {role} field untouched", file=sys.stderr)
                return False
            print(f"typed into {role} #{index} and pressed '{button_name}' in '{name}'", flush=True)
            return True
        time.sleep(0.2)
    app = application(app_name)
    shown = [f"{w.getRoleName()} '{title(w)}'" for w in windows(app)] if app else ["no such application"]
    print(f"no button '{button_name}' in a window '{window_start}...' of {app_name}; shown: {shown}",
          file=sys.stderr)
    return False


def wait_gone(app_name, window_start):
    end = time.monotonic() + STEP_TIMEOUT
    while time.monotonic() < end:
        app = application(app_name)
        if app is None or not any(title(w).startswith(window_start) for w in windows(app)):
            print(f"no window '{window_start}...' any more", flush=True)
            return True
        time.sleep(0.2)
    print(f"the window '{window_start}...' of {app_name} stays", file=sys.stderr)
    return False


def wait_appears(app_name):
    end = time.monotonic() + APPEAR_TIMEOUT
    while time.monotonic() < end:
        if application(app_name) is not None or not application_gone(app_name):
            return True
        time.sleep(0.2)
    return False


def main(argv):
    steps = [parse_step(step) for step in argv[2:]]
    if len(argv) < 3 or None in steps:
        print(__doc__, file=sys.stderr)
        return 2
    if steps[0][0] is not None and not wait_appears(argv[1]):
        print(f"no application '{argv[1]}' on the bus after {APPEAR_TIMEOUT:.0f} s", file=sys.stderr)
        return 1
    for window_start, button_name, typing in steps:
        if window_start is None and typing == "gone":
            done = wait_gone(argv[1], button_name)
        elif window_start is None:
            done = answer_boxes(argv[1], button_name)
        elif button_name.startswith("key:"):
            done = press_key(argv[1], window_start, button_name[4:])
        else:
            done = press(argv[1], window_start, button_name, typing)
        if not done:
            return 1
    return 0


def parse_step(step):
    """(WINDOW, BUTTON, None) or (WINDOW, BUTTON, (ROLE, N, TEXT)); (None, BUTTON, None)
    for answer:BUTTON; None when malformed."""
    if step.startswith("answer:"):
        return None, step[len("answer:"):], None
    if step.startswith("gone:"):
        return None, step[len("gone:"):], "gone"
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
