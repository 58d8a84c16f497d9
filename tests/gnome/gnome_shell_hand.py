#!/usr/bin/python3
"""The user's hand on a GNOME Shell, driven from outside through Mutter's own remote desktop
service (a session of its own for each act), finding what to press by what the desktop shows:
the shell's top bar through the accessibility bus (the shell gives its widgets' places on
screen), the portal's dialog through the accessibility bus (its widgets' places inside the
window) and a screenshot (where the window is on screen).

  gnome_shell_hand.py approve        the remote desktop dialog: turn "Allow remote
                                     interaction" on, then press Share
  gnome_shell_hand.py deny           the remote desktop dialog: press Cancel
  gnome_shell_hand.py stop-sharing   the top bar's orange indicator: press its ×
  gnome_shell_hand.py dialog-count   prints how many remote desktop dialogs are showing

Each act leaves the overview first (Escape, as GNOME starts in it), waits for what it is to
press (up to 60 s), clicks it, and waits until the desktop shows that the click took (the
switch on, the dialog or the indicator gone); a click the desktop did not take yet is given
again. It ends with status 0 once done, or says what it did not find and ends with status 1.
"""
import os
import shutil
import sys
import tempfile
import time

import dbus
import gi

gi.require_version("Atspi", "2.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Atspi, GdkPixbuf  # noqa: E402

BUS = dbus.SessionBus()
BTN_LEFT = 0x110
ESCAPE = 0xFF1B
DIALOG_TITLE = "Remote desktop"
PORTAL_APP = "xdg-desktop-portal-gnome"
STOP_SHARING = "Stop Screen Sharing"


def say(words):
    print("gnome_shell_hand.py: %.2f %s" % (time.monotonic(), words), file=sys.stderr, flush=True)


def fail(words):
    print("gnome_shell_hand.py: " + words, file=sys.stderr, flush=True)
    sys.exit(1)


def until(what, check, seconds=60.0, required=True):
    """What check returns once it is true; polls every 0.1 s, for up to seconds. Then nothing, or
    when required, the end."""
    end = time.monotonic() + seconds
    while True:
        found = check()
        if found:
            return found
        if time.monotonic() > end:
            if required:
                fail("gave up waiting for " + what)
            return None
        time.sleep(0.1)


class Hand:
    """A remote desktop session of Mutter's, and the shell's screenshot service to see by."""

    def __init__(self):
        # The shell serves screenshots only to its own tools; this is one by name.
        BUS.request_name("org.gnome.Screenshot")
        self.shots = dbus.Interface(BUS.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot"),
                                    "org.gnome.Shell.Screenshot")
        remote = dbus.Interface(BUS.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop"),
                                "org.gnome.Mutter.RemoteDesktop")
        self.session = dbus.Interface(BUS.get_object("org.gnome.Mutter.RemoteDesktop", remote.CreateSession()),
                                      "org.gnome.Mutter.RemoteDesktop.Session")
        self.session.Start()
        folder = tempfile.mkdtemp(prefix="tarnwick-hand.")
        self.shot_path = os.path.join(folder, "screen.png")

    def screenshot(self):
        """A screenshot's pixels; it also means the shell has drawn a frame since what came before."""
        ok, path = self.shots.Screenshot(True, False, self.shot_path)
        if not ok:
            fail("the shell took no screenshot")
        return GdkPixbuf.Pixbuf.new_from_file(str(path))

    def click(self, x, y):
        # Relative motion only (absolute needs a screen cast): first into the bottom right corner,
        # where the pointer stops and no hot corner waits, then to the spot. The shell finds what
        # is under the pointer when it draws, so the button waits for a frame drawn after the move.
        self.session.NotifyPointerMotionRelative(100000.0, 100000.0)
        screen = self.screenshot()
        self.session.NotifyPointerMotionRelative(float(x - (screen.get_width() - 1)),
                                                 float(y - (screen.get_height() - 1)))
        self.screenshot()
        say("click at %d,%d" % (x, y))
        self.session.NotifyPointerButton(BTN_LEFT, True)
        try:
            self.session.NotifyPointerButton(BTN_LEFT, False)
        except dbus.DBusException:
            return  # the press ended this session (the indicator's × ends them all)
        self.screenshot()

    def key(self, keysym):
        self.session.NotifyKeyboardKeysym(dbus.UInt32(keysym), True)
        self.session.NotifyKeyboardKeysym(dbus.UInt32(keysym), False)

    def stop(self):
        shutil.rmtree(os.path.dirname(self.shot_path), ignore_errors=True)
        try:
            self.session.Stop()
        except dbus.DBusException:
            pass  # the indicator's × ends this session too


def states(node):
    return {state.value_nick for state in node.get_state_set().get_states()}


def find(node, test, depth=0):
    """The accessible objects under node that pass test."""
    found = []
    try:
        if test(node):
            found.append(node)
        for i in range(node.get_child_count() if depth < 20 else 0):
            child = node.get_child_at_index(i)
            if child is not None:
                found += find(child, test, depth + 1)
    except gi.repository.GLib.Error:
        pass  # an object that went away while being read
    return found


def applications(name):
    desktop = Atspi.get_desktop(0)
    return [app for app in (desktop.get_child_at_index(i) for i in range(desktop.get_child_count()))
            if app is not None and app.get_name() == name]


def dialogs():
    """The portal's remote desktop dialogs that show."""
    return [frame for app in applications(PORTAL_APP) for frame in find(
        app, lambda n: n.get_role() == Atspi.Role.FRAME and n.get_name() == DIALOG_TITLE and "showing" in states(n))]


def in_dialog(dialog, role, name):
    found = find(dialog, lambda n: n.get_role() == role and name in n.get_name())
    if not found:
        fail("the dialog has no %s named %s" % (role.value_nick, name))
    return found[0]


def leave_overview(hand):
    shell = BUS.get_object("org.gnome.Shell", "/org/gnome/Shell")

    def overview():
        return bool(shell.Get("org.gnome.Shell", "OverviewActive", dbus_interface="org.freedesktop.DBus.Properties"))
    if overview():
        say("leaving the overview")
        hand.key(ESCAPE)
        until("the overview to close", lambda: not overview(), 10)


def window_on_screen(hand, dialog):
    """The dialog window's top left corner on screen: GTK tells places inside the window only,
    so the window is found in a screenshot as the light rectangle of the dialog's size."""
    width, height = dialog.get_extents(Atspi.CoordType.WINDOW).width, dialog.get_extents(Atspi.CoordType.WINDOW).height
    shot = hand.screenshot()
    pixels, stride, channels = shot.get_pixels(), shot.get_rowstride(), shot.get_n_channels()
    w, h = shot.get_width(), shot.get_height()

    def light(x, y):
        at = y * stride + x * channels
        return min(pixels[at], pixels[at + 1], pixels[at + 2]) >= 225
    rows = [y for y in range(h) if sum(light(x, y) for x in range(0, w, 2)) * 2 >= width * 0.6]
    columns = [x for x in range(w) if sum(light(x, y) for y in range(0, h, 2)) * 2 >= height * 0.6]
    if not rows or not columns:
        fail("no dialog window in the screenshot")
    left, top = columns[0], rows[0]
    seen_w, seen_h = columns[-1] - left + 1, rows[-1] - top + 1
    if abs(seen_w - width) > 4 or abs(seen_h - height) > 4:
        fail("the window seen (%dx%d at %d,%d) is not the dialog (%dx%d)" % (seen_w, seen_h, left, top, width, height))
    return left, top


def press_in_dialog(hand, dialog, widget):
    left, top = window_on_screen(hand, dialog)
    place = widget.get_extents(Atspi.CoordType.WINDOW)
    hand.click(left + place.x + place.width // 2, top + place.y + place.height // 2)


def answer(hand, approve):
    until("the remote desktop dialog", dialogs)
    leave_overview(hand)
    dialog = until("the remote desktop dialog", dialogs)[0]
    if approve:
        switch = in_dialog(dialog, Atspi.Role.CHECK_BOX, "Allow remote interaction")
        for _ in range(5):
            if "checked" in states(switch):
                break
            press_in_dialog(hand, dialog, switch)
            until("the switch to turn on", lambda: "checked" in states(switch), 2, required=False)
        if "checked" not in states(switch):
            fail("\"Allow remote interaction\" did not turn on")
    button = in_dialog(dialog, Atspi.Role.PUSH_BUTTON, "Share" if approve else "Cancel")
    until("the button to be enabled", lambda: "sensitive" in states(button), 10)
    for _ in range(5):
        press_in_dialog(hand, dialog, button)
        if until("the dialog to close", lambda: not dialogs(), 2, required=False):
            return
    fail("the dialog did not close")


def stop_buttons():
    return [button for app in applications("gnome-shell") for button in find(
        app, lambda n: n.get_role() == Atspi.Role.PUSH_BUTTON and n.get_name() == STOP_SHARING
        and "showing" in states(n))]


def stop_sharing(hand):
    leave_overview(hand)
    for _ in range(5):
        buttons = until("the top bar's remote desktop indicator", stop_buttons, 30)
        place = buttons[0].get_extents(Atspi.CoordType.SCREEN)
        hand.click(place.x + place.width // 2, place.y + place.height // 2)
        if until("the indicator to go", lambda: not stop_buttons(), 2, required=False):
            return
    fail("the indicator stayed")


def main():
    act = sys.argv[1] if len(sys.argv) == 2 else ""
    if act == "dialog-count":
        print(len(dialogs()))
        return
    if act not in ("approve", "deny", "stop-sharing"):
        fail("usage: gnome_shell_hand.py approve|deny|stop-sharing|dialog-count")
    hand = Hand()
    try:
        if act == "stop-sharing":
            stop_sharing(hand)
        else:
            answer(hand, act == "approve")
    finally:
        hand.stop()


if __name__ == "__main__":
    main()
