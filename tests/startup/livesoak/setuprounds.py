"""The live soak's set-up rounds: between file rounds the user changes how
the client is set up, through what a user has -- the disk, and the client's
own window (driven by windowdriver.py) -- and the client is started again
after each step. Kinds:

  documents  ~/Documents appears (the default folder is ~/Quorvel) or
             vanishes again;
  folder     a second sync folder is added (the cloud folder chosen at
             random, the default folder's own, one above or inside it
             among the choices: those must be refused, and the user then
             picks a free one), inactivated, activated again and removed;
  share      the second account shares a folder, this one follows it,
             syncs it and unfollows it;
  account    this account signs out, the second account signs in on the
             same computer and changes files, then the first signs in
             again; in some rounds the database is lost meanwhile (a file
             of no bytes), so that nothing but the marker tells that the
             default place holds this account's folder: the second
             account's default folder must go elsewhere, and this
             account's folder, marker included, stay as it was;
  settings   both accounts have their default folder here (the second's
             made first when it has none); the database is lost with the
             settings file, each emptied or removed, and either account
             signs in first, then the other: nothing but the markers and
             the cloud tell whose folder is whose, and each account must
             get its own folder back, both folders (markers included)
             unchanged and neither account's files in the other's drive;
  link       while the client is stopped, the default folder is replaced by
             a link to ~/.ssh (a directory outside the home's sync folders
             that holds the user's keys): after a start, and after a
             sign-out and sign-in, the folder is held and the user told,
             nothing of ~/.ssh reaches the cloud, nothing is removed there,
             no marker is written into ~/.ssh; the folder put back syncs
             on. Then a folder added through the window, the same way. A
             seed with this round has its default folder made a link to a
             directory outside the home before the first sign-in (a user's
             other disk), through which the file rounds sync.

After every step, besides the file rounds' checks: each cloud folder paired
at most once per account (nor one inside another), no local folder synced
by both accounts, no file of one account in the other's drive, the default
folder as it was before the round on both sides, and no version lost that
no side removed (the trash does not excuse a version here: nothing was
removed)."""
import os
import re
import shutil
import sqlite3
import time
from hashlib import md5

from otherdevice import GoneMeanwhile
from roundlog import RoundLog
from windowdriver import WindowGone

KINDS = ("documents", "folder", "share", "account", "link", "settings")
MAIN_WINDOW = "Quorvel Sync"
# How the soak answers a box the window puts up: it takes note and goes on,
# and declines offers (sharing a folder just added, say).
ANSWERS = ("OK", "Ok", "&OK", "Close", "No", "&No")
DEFAULT_CLOUD = "vmos://Documents/Quorvel"
# Typed into the directory chooser: letters the soak's keyboard has.
FOLDER_NAMES = ["Work", "Projects", "Arbeit", "Old photos"]
# What the window says of a root that leads to another directory.
LINK_PROBLEM = "a link in the folder's place leads elsewhere or nowhere"
# How long a start is given to show harm (the fault this round catches
# showed it within 20 s).
LINK_WATCH_SECONDS = 20


class SeedFailure(Exception):
    """A seed failed: its report."""


class SetupFailure(Exception):
    """A set-up step went wrong: what differed."""


def clean_cloud(path):
    return path.rstrip("/")


def nested(inner, outer):
    return inner.startswith(outer + "/")


def pairing_problems(rows, users):
    """The faults of the listed pairings: rows are (owner, local path, cloud
    path, inactivated); users maps an owner's id to the account's name."""
    problems = []
    by_owner = {}
    for owner, local, cloud, _ in rows:
        by_owner.setdefault(owner, []).append((os.path.normpath(local), clean_cloud(cloud)))
    for owner, pairs in by_owner.items():
        who = users.get(owner, owner)
        for i, (local_a, cloud_a) in enumerate(pairs):
            for local_b, cloud_b in pairs[i + 1:]:
                if cloud_a == cloud_b:
                    problems.append(f"{who}: the cloud folder {cloud_a} is paired twice ({local_a}, {local_b})")
                elif nested(cloud_a, cloud_b) or nested(cloud_b, cloud_a):
                    problems.append(f"{who}: the cloud folders {cloud_a} ({local_a}) and {cloud_b} ({local_b}) "
                                    "are paired one inside the other")
    owners = list(by_owner)
    for i, a in enumerate(owners):
        for b in owners[i + 1:]:
            for local_a, _ in by_owner[a]:
                for local_b, _ in by_owner[b]:
                    if local_a == local_b or nested(local_a, local_b) or nested(local_b, local_a):
                        problems.append(f"the local folder {local_a} of {users.get(a, a)} and {local_b} of "
                                        f"{users.get(b, b)} overlap: one computer's folder feeds two accounts")
    return problems


class SetupRounds:
    """Mixed into the soak's Seed: needs its home, client, devices, views
    and checks."""

    # ---- the database as the client keeps it (read only) ----

    def read_database(self, *queries):
        """The rows each query (a statement and its values) finds, read in
        one connection (read only) and asked again while the client holds
        the file."""
        path = os.path.join(self.home, ".local", "share", "Quorvel", "Sync", "cache.db")
        for _ in range(20):
            try:
                db = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=10)
                try:
                    return [db.execute(statement, values).fetchall() for statement, values in queries]
                finally:
                    db.close()
            except sqlite3.Error:
                time.sleep(0.5)
        raise SetupFailure("the client's database could not be read")

    def database_rows(self):
        users, rows = self.read_database(("SELECT user_id, username FROM user_table", ()),
                                         ("SELECT owner, local_path, cloud_path, inactivated FROM syncfolder_table", ()))
        return dict(users), rows

    def folders_of(self, user):
        users, rows = self.database_rows()
        ids = [i for i, name in users.items() if name == user]
        return [(local, cloud, str(inactive).lower() in ("1", "true")) for owner, local, cloud, inactive in rows
                if owner in ids]

    # ---- the round ----

    def setup_round(self, kind):
        self.round_number = f"{self.round_number} and its set-up round ({kind})"
        log = RoundLog()
        lines = log.lines

        log(f"set-up round: {kind}")
        self.setup_log = log
        self.before_setup = self.settle()
        self.trash_before_setup = self.trash_digests()
        try:
            getattr(self, "setup_" + kind)(log)
        except (SetupFailure, WindowGone, GoneMeanwhile) as e:
            raise self.failure(lines, [str(e)])
        self.counts["setup"] += 1
        self.counts[kind] += 1

    def failure(self, lines, problems):
        return SeedFailure("\n".join(lines + ["  what differed:"] + ["    " + p for p in problems]))

    def restart_and_check(self, log, step, expect=None):
        """Ends the client as a user does (it is told to end), starts it
        again, lets both sides settle and checks everything."""
        log(f"{step}: client ended and started again")
        self.stop_client()
        self.restart_client()
        self.counts["restarts_setup"] += 1
        problems = self.setup_problems()
        if expect:
            problems += expect()
        if problems:
            log(f"{step}: checked")
            raise SetupFailure("after " + step + ":\n    " + "\n    ".join(problems))
        log(f"{step}: checked")

    def setup_problems(self):
        disk, cloud = self.settle()
        problems = self.check(disk, cloud, trash_counts=False)
        users, rows = self.database_rows()
        problems += pairing_problems(rows, users)
        if (disk, cloud) != self.before_setup:
            for label, now, was in (("disk", disk, self.before_setup[0]), ("cloud", cloud, self.before_setup[1])):
                for path in sorted(set(now) | set(was)):
                    if now.get(path) != was.get(path):
                        problems.append(f"the default folder changed on the {label} in a set-up round: {path}: "
                                        f"{was.get(path)} -> {now.get(path)}")
        problems += self.account_problems()
        return problems

    def account_problems(self):
        """No version written for one account in the other's drive."""
        problems = []
        for owner, device in ((self.user, self.device), (self.user2, self.device2)):
            other = self.user2 if owner == self.user else self.user
            foreign = self.versions_of[other] - self.versions_of[owner]
            drive = device.folder_id("vmos")
            for path, (size, digest) in device.tree(drive).items():
                if size != "dir" and digest in foreign:
                    problems.append(f"a file of {other} is in the drive of {owner}: {path}")
        return problems

    # ---- documents ----

    def setup_documents(self, log):
        """~/Documents appears and vanishes again (or, made by a followed
        share earlier, vanishes and appears); the default folder stays."""
        documents = os.path.join(self.home, "Documents")
        steps = ["vanishes", "appears"] if os.path.isdir(documents) else ["appears", "vanishes"]
        for step in steps:
            if step == "appears":
                os.makedirs(documents)
                letter = os.path.join(documents, "letter.txt")
                with open(letter, "wb") as f:
                    f.write(self.unique_bytes(200))
                self.outside_files.add(os.path.relpath(letter, self.home))
                log("~/Documents appears (with a letter of the user's in it)")
            else:
                self.outside_files = {p for p in self.outside_files if not p.startswith("Documents/")}
                shutil.rmtree(documents)
                log("~/Documents vanishes")
            self.restart_and_check(log, "~/Documents " + step, self.default_folder_stays)

    def default_folder_stays(self):
        held = [os.path.normpath(local) for local, cloud, _ in self.folders_of(self.user)
                if clean_cloud(cloud) == DEFAULT_CLOUD]
        if held != [self.sync]:
            return [f"the default folder is not {self.sync} alone but {held}"]
        return []

    # ---- a second sync folder ----

    def setup_folder(self, log):
        self.folder_serial += 1
        name = f"{self.setup_rng.choice(FOLDER_NAMES)} {self.folder_serial}"
        local = os.path.join(self.home, name)
        os.makedirs(local)
        for i in range(self.setup_rng.randint(1, 3)):
            data = self.unique_bytes(self.setup_rng.randint(1, 3000))
            with open(os.path.join(local, f"local {i}.txt"), "wb") as f:
                f.write(data)
            self.note_setup_version(data, f"disk {name}/local {i}.txt")
        cloud_id = self.device.new_folder(documents_of(self.device), name)
        for i in range(self.setup_rng.randint(0, 2)):
            data = self.unique_bytes(self.setup_rng.randint(1, 3000))
            self.device.upload(cloud_id, f"cloud {i}.txt", data)
            self.note_setup_version(data, f"cloud {name}/cloud {i}.txt")
        self.allowed_outside.append(local)
        self.extra_clouds.append(cloud_id)
        log(f"made {local} and the cloud folder Documents/{name}")

        subfolders = [p for p, v in self.device.tree(self.root_id).items() if v[0] == "dir"]
        refused = [("Documents", "Quorvel"), ("Documents",)]
        if subfolders:
            refused.append(("Documents", "Quorvel") + tuple(self.setup_rng.choice(subfolders).split("/")))
        choices = [self.setup_rng.choice(refused)] if self.setup_rng.random() < 0.7 else []
        choices.append(("Documents", name))
        for choice in choices:
            must_refuse = choice != ("Documents", name)
            before = self.folders_of(self.user)
            log("add folder: " + local + " -> Cloud Drive/" + "/".join(choice)
                + (" (must be refused)" if must_refuse else ""))
            outcome, messages = self.add_folder_through_window(local, choice, log)
            after = self.folders_of(self.user)
            if must_refuse:
                if after != before:
                    raise SetupFailure(f"the choice of Cloud Drive/{'/'.join(choice)} for {local} was not refused: "
                                       f"the pairings went from {before} to {after} ({outcome})")
                # The default folder is in the way of each refused choice.
                if not any(self.sync in m for m in messages):
                    raise SetupFailure(f"the refusal of Cloud Drive/{'/'.join(choice)} does not name the folder "
                                       f"in the way, {self.sync}: {messages or outcome}")
                self.counts["refusals"] += 1
                self.restart_and_check(log, "a refused choice")
            else:
                paired = [c for lo, c, _ in after if os.path.normpath(lo) == local]
                if paired != ["vmos://Documents/" + name]:
                    raise SetupFailure(f"{local} was not paired with Documents/{name} alone: {paired} ({outcome})")
        pair = (local, cloud_id)
        self.restart_and_check(log, "the folder added", lambda: self.pair_problems(pair))

        self.folder_setting(name, log, "inactivate")
        data = self.unique_bytes(self.setup_rng.randint(1, 2000))
        with open(os.path.join(local, "while inactive.txt"), "wb") as f:
            f.write(data)
        self.note_setup_version(data, f"disk {name}/while inactive.txt")
        log("wrote while inactive.txt into the inactive folder")
        self.restart_and_check(log, "the folder inactivated", lambda: self.inactive_problems(local, True))
        self.folder_setting(name, log, "activate")
        self.restart_and_check(log, "the folder activated again",
                               lambda: self.inactive_problems(local, False) + self.pair_problems(pair))
        self.folder_setting(name, log, "remove")

        def removed():
            left = [lo for lo, _, _ in self.folders_of(self.user) if os.path.normpath(lo) == local]
            problems = [f"{local} is still paired after its removal"] if left else []
            # The pairing goes; the files stay on both sides.
            return problems + self.pair_problems(pair)

        self.restart_and_check(log, "the folder removed", removed)

    def pair_problems(self, pair, device=None):
        """A further folder's disk and cloud trees are equal."""
        device = device or self.device
        local, cloud_id = pair
        end = time.time() + 120
        while True:
            disk = self.disk_view(local)
            try:
                cloud = device.tree(cloud_id)
            except GoneMeanwhile:
                cloud = None
            if disk == cloud:
                return []
            if time.time() > end:
                return [f"{local} and its cloud folder differ: disk {sorted(disk.items())} "
                        f"cloud {sorted(cloud.items()) if cloud else cloud}"]
            time.sleep(1)

    def inactive_problems(self, local, inactive):
        state = [i for lo, _, i in self.folders_of(self.user) if os.path.normpath(lo) == local]
        if state != [inactive]:
            return [f"{local} should be {'inactive' if inactive else 'active'}: {state}"]
        return []

    # ---- through the window ----

    def show_window(self):
        """Opens the main window from the tray (a double click on the
        client's icon, the only one there) when it is not showing."""
        if self.ui.find_all(role="page tab", window=MAIN_WINDOW):
            return
        tray = self.ui.xdotool("search", "--onlyvisible", "--class", "trayer").split()
        if not tray:
            raise SetupFailure("the window is hidden and there is no tray to open it from")
        for _ in range(3):
            self.ui.xdotool("mousemove", "--window", tray[0], "84", "12")
            time.sleep(0.2)
            self.ui.xdotool("click", "--repeat", "2", "--delay", "120", "1")
            try:
                self.ui.wait_for(role="page tab", window=MAIN_WINDOW, timeout=10)
                return
            except WindowGone:
                pass
        raise SetupFailure(f"the window did not open from the tray ({self.ui.summary()})")

    def show_tab(self, name):
        """Clicks the tab and sees it chosen. The window's bar may have
        shown or gone between reading the tab's place and the click (the
        click then met the bar, or a folder's tile below): the click is made
        again, as a user would."""
        self.show_window()
        for _ in range(3):
            self.ui.press(role="page tab", name=name, window=MAIN_WINDOW)
            end = time.time() + 4
            while time.time() < end:
                tabs = self.ui.find_all(role="page tab", name=name, window=MAIN_WINDOW)
                if any("selected" in tab.states for tab in tabs):
                    return
                time.sleep(0.3)
            # A box the stray click opened (a tile's folder, say) is answered.
            self.dismiss_messages(lambda text: None)

    def dismiss_messages(self, log, keep=()):
        """Answers the boxes the window put up (OK, or No to an offer);
        returns their texts. A box under a modal one takes no click: each
        is tried in turn until none is left or none goes."""
        texts = []
        for _ in range(10):
            items = [i for i in self.ui.items() if i.role != "tool tip"]
            windows = sorted({i.window for i in items} - {MAIN_WINDOW} - set(keep))
            gone = False
            for window in windows:
                buttons = {i.name: i for i in items if i.window == window and i.role == "push button"}
                pick = next((buttons[n] for n in ANSWERS if n in buttons), None)
                if pick is None:
                    continue
                text = " ".join(i.name for i in items if i.window == window and i.role == "label" and i.name)
                self.ui.click(pick)
                time.sleep(0.6)
                if window not in self.ui.windows():
                    texts.append(f"{window}: {text} ({pick.name})")
                    log(f"message: {texts[-1]}")
                    gone = True
                    break
            if not gone:
                break
        return texts

    def add_folder_through_window(self, local, choice, log, mode=None):
        """Adds the local folder as a user does: Add a sync folder, the
        directory typed into the directory chooser, the cloud folder clicked
        in the cloud chooser (its tree opened level by level), OK, and Add
        in the settings that follow, with the mode button of that text
        ("Upload only", say) clicked first when a mode is given. Returns
        what came of it and the texts of the boxes the window put up."""
        ui = self.ui
        self.dismiss_messages(log)
        self.show_tab("Home")
        ui.press(role="push button", name="Add a sync folder")
        field = ui.wait_for(role="text", window="Choose Directory")
        ui.type_into(field, local)
        ui.key("Return")
        chooser = "Select Folders to be Synchronized"
        try:
            ui.wait_for(window=chooser, role="table cell", name="Cloud Drive", timeout=30)
        except WindowGone:
            messages = self.dismiss_messages(log)
            return "no cloud chooser", messages
        for part in choice:
            cell = ui.wait_for(window=chooser, role="table cell", name=part, timeout=30)
            ui.click(cell)
            if "expanded" not in cell.states and part != choice[-1]:
                ui.key("Right")
        ui.press(window=chooser, role="push button", name="OK")
        time.sleep(1)
        # The chooser's own OK is not an answer to its box.
        messages = self.dismiss_messages(log, keep=[chooser] + [w for w in ui.windows() if w.startswith("Add '")])
        if chooser in ui.windows():
            # The chooser kept the refused choice open: the user gives up.
            ui.press(window=chooser, role="push button", name="Cancel")
            messages += self.dismiss_messages(log)
            return "the chooser did not take the choice", messages
        settings = [w for w in ui.windows() if w.startswith("Add '")]
        if settings:
            if mode:
                ui.press(window=settings[0], role="radio button", name=mode)
            ui.press(window=settings[0], role="push button", name="Add")
            time.sleep(1)
            messages += self.dismiss_messages(log)
            return "added", messages
        return "refused", messages

    def tile_menu(self, cell, entry):
        """Picks the entry of that text in a tile's menu, opened with a right
        click; the entries a tile shows depend on its folder."""
        self.ui.choose(cell, entry)
        time.sleep(0.5)

    def tiles(self, tab):
        self.show_tab(tab)
        time.sleep(0.5)
        return [c for c in self.ui.find_all(role="table cell", window=MAIN_WINDOW) if re.match(r"^\d+,\d+$", c.name)]

    def folder_setting(self, name, log, action):
        """Inactivates, activates or removes the folder as a user does on
        the Synced tab, through its tile's menu; the tile is the one whose
        settings name the folder (an inactive one goes last, and its menu has
        no Settings)."""
        ui = self.ui
        self.dismiss_messages(log)
        cells = self.tiles("Synced")
        if action == "activate":
            # An inactive folder goes last, and has no settings entry.
            if not cells:
                raise SetupFailure(f"no tile on the Synced tab ({ui.summary()})")
            self.tile_menu(cells[-1], "Activate")
            log(f"{name}: activated through its tile's menu")
            time.sleep(1)
            self.dismiss_messages(log)
            return
        for cell in cells:
            self.tile_menu(cell, "Settings")
            title = ui.wait_for(role="label", name=re.compile("^Settings for "), timeout=20)
            # The settings name the folder; the tile is found by them.
            ui.press(window=title.window, role="push button", name="Cancel")
            if title.name != f"Settings for {name}":
                continue
            if action == "remove":
                self.tile_menu(cell, "Remove")
                # The cloud folder stays: its box is left unticked.
                ui.press(window="Remove Folder", role="push button", name="Remove", timeout=20)
                log(f"{name}: removed through its tile's menu (the cloud folder kept)")
            else:
                self.tile_menu(cell, "Inactivate")
                log(f"{name}: inactivated through its tile's menu")
            time.sleep(1)
            self.dismiss_messages(log)
            return
        raise SetupFailure(f"no tile of {name} on the Synced tab ({ui.summary()})")

    # ---- a followed share ----

    def setup_share(self, log):
        """The second account shares a folder; this one follows it through
        the window, syncs it where the window proposes, and unfollows it."""
        ui = self.ui
        self.folder_serial += 1
        name = f"Shared {self.folder_serial}"
        device = self.device2
        folder = device.new_folder(documents_of(device), name)
        for i in range(self.setup_rng.randint(1, 3)):
            data = self.unique_bytes(self.setup_rng.randint(1, 3000))
            device.upload(folder, f"shared {i}.txt", data)
            self.versions_of[self.user2].add(md5_of(data))
        device.create_share(folder, name)
        log(f"{self.user2} shares Documents/{name}")
        self.follow_through_window(self.user2, name, log)
        local = None
        end = time.time() + 60
        while local is None and time.time() < end:
            shared = [lo for lo, c, _ in self.folders_of(self.user) if not c.startswith("vmos://")]
            local = os.path.normpath(shared[0]) if shared else None
            time.sleep(0.5)
        if local is None:
            raise SetupFailure(f"following {name} paired no folder ({ui.summary()})")
        log(f"the share is synced in {local}")
        self.allowed_outside.append(local)
        self.restart_and_check(log, "the share followed",
                               lambda: self.pair_problems((local, folder), device=device))
        # Unfollowed on the Following tab, which takes its folder away.
        self.unfollow_through_window(name, log)

        def unfollowed():
            left = [lo for lo, c, _ in self.folders_of(self.user) if not c.startswith("vmos://")]
            return [f"the share is still paired after its removal: {left}"] if left else []

        self.restart_and_check(log, "the share unfollowed and its folder removed", unfollowed)

    # ---- a second account ----

    def setup_account(self, log):
        """This account signs out, the second signs in on the same computer
        and changes files in its default folder, then the first signs in
        again."""
        self.sign_out(log)
        lost = self.setup_rng.random() < 0.5
        if lost:
            first_folder = folder_contents(self.sync)
            self.lose_database(log)
        self.sign_in(self.user2, self.password2, again=True)
        log(f"{self.user2} signed in")
        if lost:
            told = self.dismiss_messages(log)
            if not any("database" in text for text in told):
                raise SetupFailure(f"no box told of the lost database (boxes: {told})")
        device = self.device2
        local, root = self.default_folder_of(self.user2, device)
        log(f"{self.user2}'s default folder: {local}")
        self.allowed_outside.append(local)
        for i in range(self.setup_rng.randint(1, 3)):
            data = self.unique_bytes(self.setup_rng.randint(1, 3000))
            with open(os.path.join(local, f"{self.user2} {self.folder_serial} {i}.txt"), "wb") as f:
                f.write(data)
            self.versions_of[self.user2].add(md5_of(data))
        data = self.unique_bytes(self.setup_rng.randint(1, 3000))
        device.upload(root, f"from {self.user2}'s other device {self.folder_serial}.txt", data)
        self.versions_of[self.user2].add(md5_of(data))
        self.folder_serial += 1
        log(f"{self.user2} wrote files on the disk and on another device")
        problems = self.pair_problems((local, root), device=device) + self.account_problems()
        if lost:
            if local == self.sync:
                problems.append(f"{self.user2}'s default folder is {self.user}'s folder {self.sync}")
            now = folder_contents(self.sync)
            for path in sorted(set(now) | set(first_folder)):
                if now.get(path) != first_folder.get(path):
                    problems.append(f"{self.user}'s folder changed while {self.user2} was signed in: {path}: "
                                    f"{first_folder.get(path)} -> {now.get(path)}")
        users, rows = self.database_rows()
        problems += pairing_problems(rows, users)
        if problems:
            raise SetupFailure(f"while {self.user2} was signed in:\n    " + "\n    ".join(problems))
        self.sign_out(log)
        self.sign_in(self.user, self.password, again=True)
        log(f"{self.user} signed in again")
        self.restart_and_check(log, "the first account back")

    def default_folder_of(self, user, device):
        """The account's listed default folder and its cloud folder's id,
        once both are there."""
        local = None
        end = time.time() + 60
        while local is None and time.time() < end:
            held = [lo for lo, c, _ in self.folders_of(user) if clean_cloud(c) == DEFAULT_CLOUD]
            local = os.path.normpath(held[0]) if held else None
            time.sleep(0.5)
        root = None
        while root is None and time.time() < end + 60:
            root = device.folder_id("vmos/Documents/Quorvel")
            time.sleep(0.5)
        if local is None or root is None:
            raise SetupFailure(f"{user} got no default folder (listed: {self.folders_of(user)}, "
                               f"in the cloud: {root})")
        return local, root

    def lose_database(self, log, settings=None):
        """The client is ended (signed out) and its database lost: a file of
        no bytes, which the client keeps aside before it starts a new one;
        or, with settings ("emptied" or "removed"), the database removed or
        emptied at random and the settings file lost the way named."""
        path = os.path.join(self.home, ".local", "share", "Quorvel", "Sync", "cache.db")
        self.stop_client()
        for suffix in ("-wal", "-shm"):
            if os.path.exists(path + suffix):
                os.remove(path + suffix)
        removed = settings is not None and self.setup_rng.random() < 0.5
        if removed:
            os.remove(path)
        else:
            # Emptied in place: the file stays the client's own.
            os.truncate(path, 0)
        if settings:
            conf = os.path.join(self.home, ".config", "Quorvel", "Sync.conf")
            if settings == "removed":
                os.remove(conf)
            else:
                os.truncate(conf, 0)
        self.start_client()
        self.counts["lost_databases"] += 1
        log(f"the client ended, its database lost ({'removed' if removed else 'a file of no bytes'})"
            + (f" and its settings file {settings}" if settings else "") + ", the client started again")
        return removed

    # ---- the database and the settings lost ----

    def setup_settings(self, log):
        """Both accounts' default folders here; the database and the
        settings lost together; either account signs in first."""
        self.sign_out(log)
        self.sign_in(self.user2, self.password2, again=True)
        self.dismiss_messages(log)
        own = {self.user: (self.sync, self.device)}
        local, root = self.default_folder_of(self.user2, self.device2)
        own[self.user2] = (local, self.device2)
        if local not in self.allowed_outside:
            self.allowed_outside.append(local)
        log(f"{self.user2}'s default folder: {local}")
        problems = self.pair_problems((local, root), device=self.device2)
        if problems:
            raise SetupFailure(f"{self.user2}'s default folder did not settle:\n    " + "\n    ".join(problems))
        self.sign_out(log)
        removed = self.lose_database(log, self.setup_rng.choice(["emptied", "removed"]))
        order = [self.user, self.user2]
        self.setup_rng.shuffle(order)
        for turn, user in enumerate(order):
            other = order[1 - turn]
            other_before = folder_contents(own[other][0])
            mine_before = folder_contents(own[user][0])
            # With the settings lost this computer is new to the service: its
            # old name is another device's now, and a user types another.
            self.sign_in(user, self.password if user == self.user else self.password2, again=True,
                         device_name=f"Again {user} {self.folder_serial}")
            log(f"{user} signed in")
            told = self.dismiss_messages(log)
            problems = []
            if turn == 0 and not removed and not any("database" in text for text in told):
                problems.append(f"no box told of the lost database (boxes: {told})")
            held, root = self.default_folder_of(user, own[user][1])
            if held != own[user][0]:
                problems.append(f"{user}'s default folder is {held}, not its own {own[user][0]}")
            problems += self.pair_problems((held, root), device=own[user][1])
            for label, folder, before in ((other, own[other][0], other_before), (user, own[user][0], mine_before)):
                now = folder_contents(folder)
                for path in sorted(set(now) | set(before)):
                    if now.get(path) != before.get(path):
                        problems.append(f"{label}'s folder changed while {user} was signed in: {path}: "
                                        f"{before.get(path)} -> {now.get(path)}")
            problems += self.account_problems()
            users, rows = self.database_rows()
            problems += pairing_problems(rows, users)
            if problems:
                when = "first after the loss" if turn == 0 else f"after {other}"
                raise SetupFailure(f"while {user} was signed in {when}:\n    " + "\n    ".join(problems))
            self.sign_out(log)
        self.sign_in(self.user, self.password, again=True)
        log(f"{self.user} signed in again")
        self.restart_and_check(log, "the first account back", self.default_folder_stays)

    # ---- a root replaced by a link ----

    def setup_link(self, log):
        """The default folder and then an added folder, each replaced by a
        link to ~/.ssh while the client is stopped: held across a start and
        a sign-out and sign-in, then put back."""
        ssh = os.path.join(self.home, ".ssh")
        os.makedirs(ssh, exist_ok=True)
        for name in ("config", "id_ed25519"):
            path = os.path.join(ssh, name)
            if not os.path.exists(path):
                with open(path, "wb") as f:
                    f.write(self.unique_bytes(400))
                self.outside_files.add(os.path.relpath(path, self.home))
        self.link_held(log, self.sync, self.root_id, ssh, "the default folder", sign_out=True)
        self.restart_and_check(log, "the default folder put back", self.default_folder_stays)

        self.folder_serial += 1
        name = f"{self.setup_rng.choice(FOLDER_NAMES)} {self.folder_serial}"
        local = os.path.join(self.home, name)
        os.makedirs(local)
        data = self.unique_bytes(self.setup_rng.randint(1, 3000))
        with open(os.path.join(local, "local.txt"), "wb") as f:
            f.write(data)
        self.note_setup_version(data, f"disk {name}/local.txt")
        cloud_id = self.device.new_folder(documents_of(self.device), name)
        data = self.unique_bytes(self.setup_rng.randint(1, 3000))
        self.device.upload(cloud_id, "cloud.txt", data)
        self.note_setup_version(data, f"cloud {name}/cloud.txt")
        self.allowed_outside.append(local)
        self.extra_clouds.append(cloud_id)
        outcome, messages = self.add_folder_through_window(local, ("Documents", name), log)
        paired = [c for lo, c, _ in self.folders_of(self.user) if os.path.normpath(lo) == local]
        if paired != ["vmos://Documents/" + name]:
            raise SetupFailure(f"{local} was not paired with Documents/{name}: {paired} ({outcome}, {messages})")
        log(f"added {local} with Documents/{name}")
        problems = self.pair_problems((local, cloud_id))
        if problems:
            raise SetupFailure("after the folder was added:\n    " + "\n    ".join(problems))
        self.link_held(log, local, cloud_id, ssh, name)
        self.restart_and_check(log, f"{name} put back", lambda: self.pair_problems((local, cloud_id)))

    def link_held(self, log, local, cloud_id, target, label, sign_out=False):
        """Replaces the folder at local by a link to target while the client
        is stopped, starts it (and signs out and in again), checks each time
        that the folder is held and nothing moved, and puts the folder back
        (the client stopped again)."""
        cloud_before = self.device.tree(cloud_id)
        target_before = self.listing(target)
        kept = os.path.join(self.dir, "kept " + os.path.basename(local))
        self.stop_client()
        # A root that is a link already (a user's other disk) is put back as
        # that link.
        was_link = os.readlink(local) if os.path.islink(local) else None
        if was_link is None:
            os.rename(local, kept)
        else:
            os.remove(local)
        os.symlink(target, local)
        log(f"{label}: {local} replaced by a link to {target} while the client was stopped")
        try:
            self.restart_client()
            self.counts["restarts_setup"] += 1
            self.check_held(log, local, cloud_id, cloud_before, target, target_before, "after a start")
            if sign_out:
                self.sign_out(log)
                self.sign_in(self.user, self.password, again=True)
                log(f"{self.user} signed in again")
                self.check_held(log, local, cloud_id, cloud_before, target, target_before,
                                "after a sign-out and sign-in")
        finally:
            self.stop_client()
            os.remove(local)
            if was_link is None:
                os.rename(kept, local)
            else:
                os.symlink(was_link, local)
            log(f"{label}: put back")
            self.restart_client()

    def check_held(self, log, local, cloud_id, cloud_before, target, target_before, when):
        """The folder at local is held and named to the user; its cloud
        folder and the link's target are as they were."""
        problems = []
        try:
            self.show_window()
            self.ui.wait_for(role="label", window=MAIN_WINDOW, timeout=LINK_WATCH_SECONDS,
                             name=re.compile(re.escape(local) + ".*" + re.escape(LINK_PROBLEM)))
        except (WindowGone, SetupFailure) as e:
            problems.append(f"the user was not told that {local} is held ({e}; {self.ui.summary()})")
        # The harm, if any, shows within this time.
        time.sleep(LINK_WATCH_SECONDS)
        cloud_now = self.device.tree(cloud_id)
        if cloud_now != cloud_before:
            problems.append(f"the cloud folder of {local} changed: {sorted(cloud_before.items())} -> "
                            f"{sorted(cloud_now.items())}")
        target_now = self.listing(target)
        if target_now != target_before:
            problems.append(f"{target} changed: {target_before} -> {target_now}")
        log(f"{local} held {when}: checked")
        if problems:
            raise SetupFailure(f"{local} replaced by a link to {target}, {when}:\n    " + "\n    ".join(problems))

    def listing(self, folder):
        """Every file of a folder, hidden ones too (a marker), with its MD5."""
        found = {}
        for base, _, files in os.walk(folder):
            for f in files:
                path = os.path.join(base, f)
                with open(path, "rb") as h:
                    found[os.path.relpath(path, folder)] = md5(h.read()).hexdigest()
        return found

    def sign_out(self, log):
        self.show_tab("Home")
        self.mark_log()
        self.ui.press(role="push button", name="Logout")
        if not self.wait_log(b"Main window: page 0", 60):
            raise SetupFailure(f"no sign-in page after Logout ({self.ui.summary()})")
        log("signed out")

    def note_setup_version(self, data, who):
        self.note_written(data, who)


def documents_of(device):
    """The id of the account's Documents folder, made when the account has
    none yet."""
    found = device.folder_id("vmos/Documents")
    return found or device.new_folder(device.folder_id("vmos"), "Documents")


def folder_contents(folder):
    """Every file below the folder, hidden ones (the marker) included, with
    its size and MD5."""
    contents = {}
    for top, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                data = f.read()
            contents[os.path.relpath(path, folder)] = (len(data), md5_of(data))
    return contents


def md5_of(data):
    return md5(data).hexdigest()
