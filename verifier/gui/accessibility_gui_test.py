#!/usr/bin/python3
"""qlver as a screen reader reads it.

Starts its own X server (Xvfb), session bus and accessibility bus, runs the
real qlver in a world of its own (HOME, registry, temporary folders) and
reads the window's accessible tree through at-spi with pyatspi, as Orca
does: the report's document text and verdict for an Attention, a Trusted
and an error report of the bundled samples, every drawn button as a
pressable push button, Add pressed through at-spi, the focus ring as the
accessible focus, and no unnamed push button or unnamed toolbar tool.

usage: accessibility_gui_test.py QLVER QLCHECK SAMPLES_DIR
Exit 77 (skipped) when Xvfb, dbus-daemon or pyatspi are missing.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

SKIP = 77
TIMEOUT = 90  # seconds for any one condition, on a loaded machine


def fail(message):
    print("FAIL: " + message, flush=True)
    raise SystemExit(1)


def contrast(a, b):
    """WCAG 2 contrast ratio of two sRGB colours."""
    def luminance(c):
        def channel(v):
            v = v / 255.0
            return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
        r, g, b = (channel(v) for v in c)
        return 0.2126 * r + 0.7152 * g + 0.0722 * b
    hi, lo = sorted([luminance(a), luminance(b)], reverse=True)
    return (hi + 0.05) / (lo + 0.05)


def folded(text):
    return re.sub(r"\s+", " ", text).strip()


class World:
    """A temporary home, the X server and the buses; torn down in reverse."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="qlx-a11y-")
        self.processes = []
        env = dict(os.environ)
        for key, sub in [("HOME", "home"), ("XDG_CONFIG_HOME", "home/.config"),
                         ("XDG_DATA_HOME", "home/.local/share"), ("XDG_CACHE_HOME", "home/.cache"),
                         ("XDG_STATE_HOME", "home/.local/state"), ("XDG_DESKTOP_DIR", "home/Desktop"),
                         ("QLX_REGISTRY_DIR", "registry"), ("QLX_WINDOWS_DIR", "windows"),
                         ("TMPDIR", "tmp"), ("XDG_RUNTIME_DIR", "run")]:
            path = os.path.join(self.root, sub)
            os.makedirs(path, exist_ok=True)
            env[key] = path
        os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
        # The bridge must load; nothing of the caller's desktop may be reached.
        for key in ["NO_AT_BRIDGE", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY", "GTK_MODULES",
                    "DBUS_SESSION_BUS_ADDRESS", "QLX_MESSAGEBOX_ANSWERS"]:
            env.pop(key, None)
        env["GSETTINGS_BACKEND"] = "memory"
        env["GDK_BACKEND"] = "x11"
        self.env = env

    def start(self, args, env=None, **kwargs):
        p = subprocess.Popen(args, env=env or self.env, start_new_session=True, **kwargs)
        self.processes.append(p)
        return p

    def start_display(self):
        read_end, write_end = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                   pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + TIMEOUT
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            fail("Xvfb did not start")
        return ":" + number.decode().strip()

    def start_session_bus(self):
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = bus.stdout.readline().strip()
        if not address:
            fail("the session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def close(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for p in reversed(self.processes):
            try:
                p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 64
    qlver, qlcheck, samples = sys.argv[1:]
    for tool in ["Xvfb", "dbus-daemon", "xdotool", "import"]:
        if not shutil.which(tool):
            print("SKIP: %s is not installed (scripts/deps.sh installs it)" % tool)
            return SKIP
    world = World()
    try:
        world.env["DISPLAY"] = world.start_display()
        world.start_session_bus()
        # pyatspi finds the accessibility bus through the session bus.
        os.environ.update({k: world.env[k] for k in ["DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"]})
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        try:
            import pyatspi  # noqa: E402
            from gi.repository import GLib  # noqa: E402
        except ImportError as e:
            print("SKIP: pyatspi is not installed (%s; scripts/deps.sh installs python3-pyatspi)" % e)
            return SKIP
        Run(world, pyatspi, GLib, qlver, qlcheck, samples).all()
    finally:
        world.close()
    print("PASS", flush=True)
    return 0


class Run:
    def __init__(self, world, pyatspi, GLib, qlver, qlcheck, samples):
        self.world, self.pyatspi, self.GLib = world, pyatspi, GLib
        self.qlver, self.qlcheck = qlver, qlcheck
        self.files = os.path.join(world.root, "signed")
        os.makedirs(self.files)
        for name in ["hello.txt.sig", "tampered.txt.sig", "notarized.txt.sig"]:
            shutil.copy(os.path.join(samples, name), self.files)
        self.events = []
        self.pid = None
        self.listener = lambda event: self.events.append(
            (event.type, event.source, event.detail1, event.any_data))
        for kind in ["object:text-changed:insert", "object:state-changed:showing", "object:announcement",
                     "object:state-changed:focused", "object:children-changed"]:
            pyatspi.Registry.registerEventListener(self.listener, kind)

    # ---- waiting

    def pump(self):
        context = self.GLib.MainContext.default()
        while context.iteration(False):
            pass

    def wait_for(self, what, condition, seen=None):
        deadline = time.monotonic() + TIMEOUT
        while True:
            self.pump()
            try:
                value = condition()
            except Exception:  # the tree changes under the reader
                value = None
            if value:
                return value
            if time.monotonic() > deadline:
                if seen:
                    for item in seen():
                        print("   seen: %r" % (item,))
                fail("timed out waiting for " + what)
            time.sleep(0.05)

    # ---- the tree

    def application(self):
        """The verifier being read (by its process when more than one runs)."""
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "qlver" and (self.pid is None or app.get_process_id() == self.pid):
                return app
        return None

    def walk(self, node, depth=0):
        if node is None or depth > 40:
            return
        yield node
        for i in range(node.childCount):
            yield from self.walk(node.getChildAtIndex(i), depth + 1)

    def find(self, role_name, name=None):
        app = self.application()
        for node in self.walk(app):
            if node.getRoleName() == role_name and (name is None or node.name == name):
                return node
        return None

    def window_titled(self, prefix):
        app = self.application()
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            if w is not None and w.getRoleName() in ("dialog", "frame", "file chooser") and w.name.startswith(prefix):
                return w
        return None

    def document(self):
        return self.find("document frame", "Verification report")

    def text(self, doc):
        t = doc.queryText()
        return t.getText(0, t.characterCount)

    def buttons(self, doc):
        return [doc.getChildAtIndex(i) for i in range(doc.childCount)
                if doc.getChildAtIndex(i).getRoleName() == "push button"]

    def report_reads(self, doc, headline):
        return headline in self.text(doc)

    # ---- the checks

    def check_report(self, label, path, headline, first_sentence, button_names, verdict, as_qlcheck=True):
        doc = self.wait_for("the %s report" % label,
                            lambda: (lambda d: d if d and self.report_reads(d, headline) else None)(self.document()))
        text = self.text(doc)
        if not text.startswith(headline):
            fail("%s: the text does not begin with %r: %r" % (label, headline, text[:120]))
        if folded(first_sentence) not in folded(text):
            fail("%s: the first sentence %r is not in the text %r" % (label, first_sentence, text[:300]))
        # The same text as qlcheck prints for the file (and Copy Report Text
        # gives), while the Trusted List on disk is the one the window uses.
        if as_qlcheck:
            printed = subprocess.run([self.qlcheck, path], env=self.world.env, capture_output=True, text=True).stdout
            if text != printed:
                fail("%s: the document's text differs from qlcheck's:\n%r\n%r" % (label, text, printed))
        self.wait_for("%s: the verdict as the description" % label, lambda: doc.description == verdict)
        shown = self.wait_for("%s: the buttons %s" % (label, button_names),
                              lambda: (lambda b: b if [x.name for x in b] == button_names else None)(self.buttons(doc)))
        doc_box = doc.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        for b in shown:
            action = b.queryAction()
            if action.nActions < 1 or action.getName(0) != "click":
                fail("%s: %r has no click action" % (label, b.name))
            states = b.getState()
            for s in [self.pyatspi.STATE_ENABLED, self.pyatspi.STATE_SENSITIVE, self.pyatspi.STATE_FOCUSABLE]:
                if not states.contains(s):
                    fail("%s: %r lacks the state %s" % (label, b.name, s))
            if not b.description:
                fail("%s: %r has no description (its caption)" % (label, b.name))
            box = b.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
            if box.width <= 0 or box.height <= 0 or box.x < doc_box.x or box.y < doc_box.y:
                fail("%s: %r is placed at %s, outside the document at %s" % (label, b.name, box, doc_box))
            if states.contains(self.pyatspi.STATE_SHOWING) and box.x + box.width > doc_box.x + doc_box.width + 1:
                fail("%s: %r reaches past the document's right edge" % (label, b.name))
        # What a screen reader says, read from the tree.
        print("-- %s report" % label)
        print("   announced: %s" % verdict)
        print("   document %r, %d characters; its first lines:" % (doc.name, len(text)))
        for line in text.splitlines()[:4]:
            print("     " + line)
        for b in shown:
            print("   push button %r: %s" % (b.name, b.description))
        return doc

    def announced(self, since, verdict):
        """The verdict was told: as the document's new text, as a notification
        shown anew, and as an announcement."""
        seen = self.events[since:]
        inserted = any(t.startswith("object:text-changed:insert") and isinstance(data, str) and
                       folded(data).startswith(verdict) for t, _, _, data in seen)
        notified = any(t == "object:state-changed:showing" and d1 == 1 and src is not None and
                       src.getRoleName() == "notification" and src.name == verdict for t, src, d1, _ in seen)
        spoken = any(t == "object:announcement" and data == verdict for t, _, _, data in seen)
        return inserted and notified and spoken

    def label_of(self, node):
        """A control's name, or, as a screen reader reads it, its label's."""
        if node.name:
            return node.name
        for relation in node.getRelationSet():
            if relation.getRelationType() == self.pyatspi.RELATION_LABELLED_BY:
                for j in range(relation.getNTargets()):
                    if relation.getTarget(j).name:
                        return relation.getTarget(j).name
        return ""

    def no_unnamed_controls(self, where, top=None):
        # Every control on the screen; a toolkit's hidden parts (the file
        # chooser's unmount buttons of absent drives) are not read out.
        for node in self.walk(top or self.application()):
            role = node.getRoleName()
            if role not in ("push button", "toggle button", "check box", "text", "list", "status bar", "image"):
                continue
            if node.getState().contains(self.pyatspi.STATE_SHOWING) and not self.label_of(node):
                parent = node.parent
                fail("%s: an unnamed %s (in %s %r)" % (where, role, parent.getRoleName() if parent else "-",
                                                      parent.name if parent else ""))

    def check_dialog(self, title, open_with, close_name, named):
        """Opens a dialog with `open_with` (a report button, or keys), finds
        every control named (those of `named` by those names) and closes it
        with its button `close_name`."""
        if open_with.getRoleName() == "push button" and open_with.parent.getRoleName() != "document frame":
            # A toolkit's own button runs its modal dialog inside the
            # action's call, which would block this reader: a click instead,
            # where the tree says the button is.
            box = open_with.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
            subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 2), str(box.y + box.height // 2),
                            "click", "1"], env=self.world.env)
        else:
            open_with.queryAction().doAction(0)
        # A dialog window is a "frame" to ATK where no window manager runs.
        dialog = self.wait_for("the dialog %r" % title, lambda: self.window_titled(title), lambda: [
            (w.getRoleName(), w.name) for w in self.walk(self.application()) if w.getRoleName() in ("dialog", "frame")])
        controls = self.wait_for("the controls of %r" % title, lambda: [
            n for n in self.walk(dialog) if n.getRoleName() in ("push button", "text", "list", "check box", "image")
            and n.getState().contains(self.pyatspi.STATE_SHOWING)])
        self.no_unnamed_controls(title, dialog)
        names = [(n.getRoleName(), self.label_of(n)) for n in controls]
        for role, name in named:
            if (role, name) not in names:
                fail("%s: no %s named %r among %r" % (title, role, name, names))
        print("-- dialog %r: %s" % (title, ", ".join("%s %r" % rn for rn in names)))
        close = [n for n in controls if n.getRoleName() == "push button" and n.name == close_name]
        if not close:
            fail("%s: no push button %r" % (title, close_name))
        close[0].queryAction().doAction(0)
        self.wait_for("the dialog %r to close" % title, lambda: self.window_titled(title) is None)

    def focus_ring(self, doc, env, theme):
        """Tab and Shift+Tab move the accessible focus over the buttons, and
        the ring is seen on the screen of `env`: at least two pixels of one
        colour that stands out from the page (3:1, as WCAG asks of an outline)."""
        window = self.wait_for("the main window on the X server", lambda: self.x_window(env))
        subprocess.run(["xdotool", "windowactivate", "--sync", window], env=env, capture_output=True)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, capture_output=True)
        doc_box = doc.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        # A click on the empty page gives the report the keyboard focus.
        subprocess.run(["xdotool", "mousemove", "--sync", str(doc_box.x + doc_box.width - 8),
                        str(doc_box.y + doc_box.height - 8), "click", "1"], env=env)
        self.wait_for("the report's keyboard focus", lambda: doc.getState().contains(self.pyatspi.STATE_FOCUSED))
        since = len(self.events)
        subprocess.run(["xdotool", "key", "Tab"], env=env)
        first = self.buttons(doc)[0]
        self.wait_for("Tab to focus %r" % first.name,
                      lambda: first.getState().contains(self.pyatspi.STATE_FOCUSED) and any(
                          t == "object:state-changed:focused" and d1 == 1 and src is not None and src.name == first.name
                          for t, src, d1, _ in self.events[since:]))
        subprocess.run(["xdotool", "key", "shift+Tab"], env=env)
        last = self.buttons(doc)[-1]
        self.wait_for("Shift+Tab to focus %r" % last.name, lambda: last.getState().contains(self.pyatspi.STATE_FOCUSED))
        if first.getState().contains(self.pyatspi.STATE_FOCUSED):
            fail("two buttons are focused")
        # Just outside the focused button's extents (its left edge, halfway down).
        box = last.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)

        def ring_seen():
            rows = self.pixel_rows(env, box.x - 8, box.y + box.height // 2, 8, 1)
            if not rows:
                return None
            row = rows[0]
            page = row[0]
            inked = [c for c in row[1:] if c != page]
            if len(inked) >= 2 and len(set(inked)) == 1:
                return page, inked
            return None
        page, ring = self.wait_for("the focus ring on the screen (%s)" % theme, ring_seen)
        if contrast(page, ring[0]) < 3.0:
            fail("%s: the focus ring %s hardly stands out from the page %s" % (theme, ring[0], page))
        print("-- focus ring (%s) beside %r: %d pixels wide, colour %s on %s, contrast %.1f" % (
            theme, last.name, len(ring), ring[0], page, contrast(page, ring[0])))

    def x_window(self, env):
        out = subprocess.run(["xdotool", "search", "--name", "Quillseal"], env=env,
                             capture_output=True, text=True).stdout.split()
        return out[0] if out else None

    def pixel_rows(self, env, x, y, w, h):
        """The screen's pixels in a rectangle, as rows of (r, g, b)."""
        raw = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y),
                              "-depth", "8", "rgb:-"], env=env, capture_output=True).stdout
        if len(raw) < w * h * 3:
            return None
        return [[tuple(raw[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)] for r in range(h)]

    def all(self):
        hello = os.path.join(self.files, "hello.txt.sig")
        tampered = os.path.join(self.files, "tampered.txt.sig")
        verifier = self.world.start([self.qlver, hello], stdout=subprocess.DEVNULL, stderr=sys.stderr)
        # The ones started later only hand their file over to it.
        self.pid = verifier.pid

        # 1. Attention.
        attention_verdict = ('Attention! File "%s" is signed by a VALID digital signature, but the signature is '
                             'neither notarized nor found in the Trusted List.' % hello)
        doc = self.check_report(
            "Attention", hello, "Attention!",
            'File "%s" is signed by a VALID digital signature, but the signature is neither notarized nor found in '
            'the Trusted List.' % hello,
            ["Look up Signature in ID Server", "Add Signature to Trusted List", "Open or Run", "Recover",
             "Check Signature"], attention_verdict)
        # Made before anyone read the window, the first verdict is told
        # once a reader does.
        self.wait_for("the Attention verdict announced", lambda: self.announced(0, attention_verdict),
                      lambda: self.events)
        add = [b for b in self.buttons(doc) if b.name == "Add Signature to Trusted List"][0]
        if not add.description.startswith("If you want to trust all files signed by this signature"):
            fail("Add's description is not its caption: %r" % add.description)
        status = self.find("status bar")
        if status is None or status.name != "For Help, press F1":
            fail("the status bar does not tell its text: %r" % (status.name if status else None))
        tools = [b.name for b in self.walk(self.find("tool bar")) if b.getRoleName() == "push button"]
        if tools[:3] != ["Check Signature (Ctrl+C)", "Recover the original file signed (Ctrl+R)", "Open or Run(Ctrl+O)"]:
            fail("the toolbar's tools are not named by their short help: %r" % tools)
        self.no_unnamed_controls("Attention report")
        # A screen reader's mouse review (or a magnifier) finds each button
        # at its place on the screen.
        page = doc.queryComponent()
        for b in self.buttons(doc):
            box = b.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
            if not b.getState().contains(self.pyatspi.STATE_SHOWING):
                continue
            hit = page.getAccessibleAtPoint(box.x + box.width // 2, box.y + box.height // 2,
                                            self.pyatspi.DESKTOP_COORDS)
            if hit is None or hit.name != b.name:
                fail("the point in the middle of %r finds %r" % (b.name, hit.name if hit else None))
        # The status bar's text follows the prompt of the tool under the mouse.
        tool = self.find("push button", "Check Signature (Ctrl+C)")
        box = tool.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 2), str(box.y + box.height // 2)],
                       env=self.world.env)
        self.wait_for("the status bar to tell the tool's prompt", lambda: self.find("status bar").name ==
                      "Check a file for data integrity and verify the digital signature attached.")

        # 2. Add, pressed through at-spi: the report becomes Trusted, and says so.
        since = len(self.events)
        add.queryAction().doAction(0)
        trusted_verdict = 'File "%s" can be TRUSTED. The above file is signed by a TRUSTED digital signature.' % hello
        doc = self.check_report(
            "Trusted", hello, 'File "%s" can be TRUSTED.' % hello,
            "The above file is signed by a TRUSTED digital signature.",
            ["Delete Signature from Trusted List", "Open or Run", "Recover", "Check Signature"], trusted_verdict,
            as_qlcheck=False)  # the list is saved when the window closes
        self.wait_for("the Trusted verdict announced", lambda: self.announced(since, trusted_verdict),
                      lambda: self.events[since:])
        if not any(t.startswith("object:children-changed:remove") for t, _, _, _ in self.events[since:]):
            fail("the Add button left the tree without a children-changed event")

        # Recover's save dialog: the toolkit's file chooser with our check box
        # and Help button.
        recover = [b for b in self.buttons(doc) if b.name == "Recover"][0]
        self.check_dialog("Save the Recovered File As", recover, "Cancel",
                          [("check box", "Automatically Open or Run the File Recovered"), ("push button", "Help"),
                           ("text", "Name:")])

        # 3. The focus ring is the accessible focus, seen on the screen.
        self.focus_ring(doc, self.world.env, "light theme")

        # 4. An error report: a second qlver hands the file to this one.
        since = len(self.events)
        second = self.world.start([self.qlver, tampered], stdout=subprocess.DEVNULL, stderr=sys.stderr)
        error_verdict = ('WARNING! Signature verification has failed for file: "%s" The file data may be corrupted '
                         'or maliciously modified.' % tampered)
        self.check_report(
            "error", tampered, "WARNING!",
            'Signature verification has failed for file: "%s" The file data may be corrupted or maliciously '
            'modified.' % tampered,
            ["Open or Run", "Recover", "Check Signature"], error_verdict)
        self.wait_for("the error verdict announced", lambda: self.announced(since, error_verdict),
                      lambda: self.events[since:])
        self.wait_for("the second qlver to hand over and end", lambda: second.poll() is not None)
        if second.returncode != 0:
            fail("the qlver that handed the file over ended with %d" % second.returncode)
        self.no_unnamed_controls("error report")

        # 5. The dialogs: the Trusted List from the toolbar, the certificate
        # viewer from a notarized file's report.
        tool = self.find("push button", "List All Entries in Trusted List (Ctrl+L)")
        self.check_dialog("List of Trusted Digital Signatures", tool, "Cancel",
                          [("list", "List of Trusted Digital Signatures"), ("image", "the deletion mark"),
                           ("push button", "Delete"), ("push button", "Undelete")])
        notarized = os.path.join(self.files, "notarized.txt.sig")
        third = self.world.start([self.qlver, notarized], stdout=subprocess.DEVNULL, stderr=sys.stderr)
        doc = self.wait_for("the notarized file's report", lambda: (lambda d: d if d and notarized in self.text(d) and
                            "View Notary Certificates" in [b.name for b in self.buttons(d)] else None)(self.document()))
        view = [b for b in self.buttons(doc) if b.name == "View Notary Certificates"][0]
        self.check_dialog("Notary Certificate #1 for Signature", view, "Exit",
                          [("text", "Issued by:"), ("text", "Serial No:"), ("image", "Trust mark")])
        self.wait_for("the third qlver to hand over and end", lambda: third.poll() is not None)

        # An unsigned ZIP archive: its report offers Unzip, and the Unzip
        # dialog's fields are named by the texts above them.
        archive = os.path.join(self.files, "unsigned.zip")
        with zipfile.ZipFile(archive, "w") as z:
            z.writestr("readme.txt", "not signed\n")
        fourth = self.world.start([self.qlver, archive], stdout=subprocess.DEVNULL, stderr=sys.stderr)
        doc = self.wait_for("the archive's report", lambda: (lambda d: d if d and archive in self.text(d) and
                            "Unzip" in [b.name for b in self.buttons(d)] else None)(self.document()))
        unzip = [b for b in self.buttons(doc) if b.name == "Unzip"][0]
        self.check_dialog("Unzipping - [", unzip, "Exit",
                          [("text", "Unzip to the folder: (will be created if the folder does not exist.)"),
                           ("text", "Unzip output messages:"), ("push button", "Browse"), ("push button", "Unzip"),
                           ("check box", "Always overwrite existing file (even if it is newer)")])
        self.wait_for("the fourth qlver to hand over and end", lambda: fourth.poll() is not None)

        # A dark theme, on a second display (one verifier per display): the
        # ring is seen there too.
        dark_env = dict(self.world.env, DISPLAY=self.world.start_display(), GTK_THEME="Adwaita:dark")
        dark = self.world.start([self.qlver, hello], env=dark_env, stdout=subprocess.DEVNULL, stderr=sys.stderr)
        self.pid = dark.pid
        doc = self.wait_for("the dark verifier's report", lambda: (lambda d: d if d and hello in self.text(d) and
                            self.buttons(d) else None)(self.document()))
        self.focus_ring(doc, dark_env, "dark theme")
        self.pid = verifier.pid
        os.kill(dark.pid, signal.SIGTERM)
        self.wait_for("the dark verifier to end", lambda: dark.poll() is not None)
        if dark.returncode != 0:
            fail("the dark verifier ended with %d" % dark.returncode)

        # 6. The end of the session closes the window cleanly (and, in the
        # sanitizer build, without a leak or an error reported).
        os.kill(verifier.pid, signal.SIGTERM)
        self.wait_for("qlver to end", lambda: verifier.poll() is not None)
        if verifier.returncode != 0 or third.returncode != 0 or fourth.returncode != 0:
            fail("qlver ended with %d (those handing over with %d, %d)" % (
                verifier.returncode, third.returncode, fourth.returncode))


if __name__ == "__main__":
    sys.exit(main())
