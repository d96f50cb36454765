"""The live soak's folder-mode rounds (livesoak.py): between file rounds,
with the client running, a further folder is added through the window as a
user adds one (the add-folder dialog, its mode chosen there) and both sides
work on it while the client syncs. Which of them a seed has, and after
which file round, is drawn from a stream of the seed's own, so that its
file and set-up rounds stay what they were. Kinds:

  upload    an upload-only folder: the other device rewrites a synced file
            and the disk saves it 0.5 s or a few seconds later (in some
            rounds twice). The disk keeps its names and bytes; the cloud
            holds the disk's file under its name and the other device's
            version under a conflict name. In some rounds the service
            refuses (500) the client's first rename of a document -- the
            other version's step aside, the chain's first request -- and
            the disk saves again before the client tries once more.
  download  a download-only folder: the same rewrite on both sides (the
            cloud's version comes down, the disk's edit is kept: on the
            disk under a conflict name or in the trash); then the cloud
            removes keep.txt (which the folder keeps), renames mover.txt
            onto its name and rewrites it (before or after the rename): the
            kept file steps aside on the disk under a conflict name, the
            renamed file's new bytes take the name and mover.txt is gone.
            The cloud stays as the other device left it.
  stream    a two-way folder of more than one listing page: for a minute
            the other device changes files about five times a second while
            the disk edits others about once a second, then quiet. No
            conflict copy (no file was changed on both sides), every file's
            last version on both sides, the client's rows of the folder as
            the disk holds it.

Each ends with a quiet period that must converge (both sides unchanged
for a few seconds and as the mode says) and the default folder's round
checks (nothing lost, the trash counting; nothing written outside); then
the folder is removed through its tile's menu, its files staying on both
sides.
"""
import os
import re
import threading
import time

from otherdevice import CLIENT_ID, GoneMeanwhile
from roundlog import RoundLog
from setuprounds import SetupFailure, documents_of
from userhands import md5, save_over
from windowdriver import WindowGone

MODE_KINDS = ("upload", "download", "stream")
# The share of seeds that draw each kind (scripts/soak-live's default run).
MODE_SHARES = {"upload": 0.3, "download": 0.3, "stream": 0.2}
# The folder mode the client records for each button of the dialog.
UPLOAD_ONLY, DOWNLOAD_ONLY, TWO_WAY = 0, 1, 2
BUTTONS = {UPLOAD_ONLY: "Upload only", DOWNLOAD_ONLY: "Download only", TWO_WAY: "Bidirectional"}
CONFLICT = " (Conflicted from "
# The share of upload-only rounds whose chain's first request is refused.
REFUSED_CHAIN_SHARE = 0.3
# How long a new pair, and a mode round's quiet period, may take.
FIRST_SYNC_LIMIT = 300
CONVERGE_LIMIT = 120
# The stream: more documents than the client's listing page (1,000), the
# other device's changes a second, the disk's pause between edits, seconds.
STREAM_FILES = 1200
STREAM_RATE = 5
STREAM_DISK_PAUSE = 1.0
STREAM_SECONDS = 60
# A level's listing asks for its subfolders once ("folders", "folderpath")
# and for its documents a page at a time ("queryFolder", which also answers
# the question for one name an upload asks first).
LISTING_LEVEL = re.compile(rb"^quorvel-emulator: (folders|folderpath) -> ", re.M)
LISTING_PAGE = re.compile(rb"^quorvel-emulator: queryFolder -> ", re.M)


def is_conflict_copy(path):
    return CONFLICT in path


def without_conflict_copies(view):
    return {p: v for p, v in view.items() if not is_conflict_copy(p)}


def differences(label_a, a, label_b, b, most=10):
    """The paths where two views differ, at most `most` of them."""
    out = [f"{p}: {label_a} {a.get(p)}, {label_b} {b.get(p)}" for p in sorted(set(a) | set(b)) if a.get(p) != b.get(p)]
    return out[:most] + ([f"... and {len(out) - most} more"] if len(out) > most else [])


def plan_mode_rounds(rng, rounds, kinds=None):
    """{file round: [kinds]}: the kinds given, or those drawn by their
    share, each after a file round drawn at random."""
    if kinds is None:
        kinds = [k for k in MODE_KINDS if rng.random() < MODE_SHARES[k]]
    plan = {}
    for kind in kinds:
        plan.setdefault(rng.randint(1, rounds), []).append(kind)
    return plan


class ModeRounds:
    """Mixed into the soak's Seed (with SetupRounds): needs its home,
    window, devices, views and checks."""

    def mode_round(self, kind):
        self.round_number = f"{self.round_number} and its {kind} round"
        log = RoundLog()
        lines, started = log.lines, log.started

        log(f"mode round: {kind}")
        try:
            folder, problems = getattr(self, "mode_" + kind)(log)
            log(f"checked after {time.time() - started:.1f} s")
            disk, cloud = self.settle()
            problems += self.check(disk, cloud)
            if not problems:
                self.remove_mode_folder(folder, log)
        except (SetupFailure, WindowGone, GoneMeanwhile) as e:
            problems = [str(e)]
        if problems:
            raise self.failure(lines, problems)
        self.counts["mode_" + kind] += 1
        self.note_service_window(self.round_number, lines)

    # ---- the folder ----

    def add_mode_folder(self, title, mode, log, disk_files=None, cloud_files=None, noted=True):
        """Makes ~/TITLE N holding disk_files and Documents/TITLE N holding
        cloud_files ({name: bytes}), adds the pair through the window in the
        mode, checks that the client recorded it so, and waits until the
        first sync brought both sides together. noted: each version is one
        the round checks keep (not the stream's, which it checks itself).
        Returns (name, local folder, cloud folder id)."""
        self.folder_serial += 1
        name = f"{title} {self.folder_serial}"
        local = os.path.join(self.home, name)
        os.makedirs(local)
        for file, data in (disk_files or {}).items():
            with open(os.path.join(local, file), "wb") as f:
                f.write(data)
            if noted:
                self.note_written(data, f"disk {name}/{file}")
        cloud_id = self.device.new_folder(documents_of(self.device), name)
        for file, data in (cloud_files or {}).items():
            if noted:
                self.cloud_save(cloud_id, file, data, f"cloud {name}/{file}", [])
            else:
                self.device.upload(cloud_id, file, data)
        self.allowed_outside.append(local)
        if noted:
            self.extra_clouds.append(cloud_id)
        log(f"made {local} ({len(disk_files or {})} files) and Documents/{name} ({len(cloud_files or {})} files)")
        outcome, messages = self.add_folder_through_window(local, ("Documents", name), log, mode=BUTTONS[mode])
        recorded = [(c, m) for lo, c, m in self.read_database(
            ("SELECT local_path, cloud_path, folder_mode FROM syncfolder_table", ()))[0]
            if os.path.normpath(lo) == local]
        if recorded != [("vmos://Documents/" + name, mode)]:
            raise SetupFailure(f"{local} was not paired with Documents/{name} as {BUTTONS[mode]}: {recorded} "
                               f"({outcome}, {messages})")
        log(f"added {local} as {BUTTONS[mode]}")
        began = time.time()
        disk, cloud = self.settle(self.pair_look(local, cloud_id), limit=FIRST_SYNC_LIMIT)
        if disk != cloud:
            raise SetupFailure(f"the first sync of {name} did not end within {FIRST_SYNC_LIMIT} s:\n    "
                               + "\n    ".join(differences("disk", disk, "cloud", cloud)))
        log(f"first sync of {len(disk)} files done after {time.time() - began:.0f} s")
        return name, local, cloud_id

    def pair_look(self, local, cloud_id):
        return lambda: (self.disk_view(local), self.device.tree(cloud_id))

    def converge(self, local, cloud_id, problems_of, log):
        """The quiet period: waits until both sides stay unchanged and
        problems_of(disk, cloud) finds nothing; returns what it still finds
        when the time is up."""
        began = time.time()
        disk, cloud = self.settle(self.pair_look(local, cloud_id), lambda d, c: not problems_of(d, c),
                                  limit=CONVERGE_LIMIT)
        problems = problems_of(disk, cloud)
        if problems:
            return [f"not converged within {CONVERGE_LIMIT} s:"] + problems
        log(f"converged after {time.time() - began:.1f} s")
        return []

    def remove_mode_folder(self, name, log):
        """The folder removed through its tile's menu; its files stay. A
        tile whose menu did not open (seen now and then after a folder was
        added without a restart since) is tried once more after the client
        was ended and started again, as the set-up rounds always do."""
        try:
            self.folder_setting(name, log, "remove")
        except WindowGone as e:
            log(f"{e}; the client ended and started again, and tried once more")
            self.stop_client()
            self.restart_client()
            self.folder_setting(name, log, "remove")
        end = time.time() + 20
        while any(os.path.basename(os.path.normpath(lo)) == name for lo, _, _ in self.folders_of(self.user)):
            if time.time() > end:
                raise SetupFailure(f"{name} is still paired after its removal")
            time.sleep(0.5)

    # ---- both sides rewrite a file ----

    def rewrite_on_both_sides(self, name, local, cloud_id, file, log, again=None):
        """The other device rewrites the file; the disk saves it 0.5 s or a
        few seconds later, once more a moment after when again is set
        (drawn when it is None). Returns (the other device's bytes, [(what
        each save replaced, what it wrote)])."""
        rng = self.mode_rng
        old = self.device.documents(cloud_id).get(file)
        theirs = self.unique_bytes(rng.randint(1, 6000), rng)
        self.cloud_save(cloud_id, file, theirs, f"cloud {name}/{file}", [old["md5"]] if old else [])
        log(f"cloud: rewrite {file} ({len(theirs)} B)")
        pauses = [0.5 if rng.random() < 0.5 else rng.uniform(2, 10)]
        if rng.random() < 0.5 if again is None else again:
            pauses.append(rng.uniform(0.3, 4))
        saves = []
        for pause in pauses:
            time.sleep(pause)
            mine = self.unique_bytes(rng.randint(1, 6000), rng)
            replaced, _ = save_over(os.path.join(local, file), lambda _old: mine)
            self.note_gone(md5(replaced))
            self.note_written(mine, f"disk {name}/{file}")
            saves.append((replaced, mine))
            over = " (over the cloud's version)" if replaced == theirs else ""
            log(f"disk: save {file} {pause:.1f} s later ({len(mine)} B){over}")
        return theirs, saves

    # ---- upload only ----

    def mode_upload(self, log):
        rng = self.mode_rng
        files = {f"draft {i}.txt": self.unique_bytes(rng.randint(1, 3000), rng) for i in (1, 2)}
        name, local, cloud_id = self.add_mode_folder("Upload only", UPLOAD_ONLY, log, disk_files=files)
        mine = {f: (len(d), md5(d)) for f, d in files.items()}
        theirs = []
        refused = rng.random() < REFUSED_CHAIN_SHARE
        if refused:
            # The other device's own renames pass: the refusal is the client's.
            if not self.arm_fault(f"fail renameDocument 1 500 sparing {CLIENT_ID}"):
                raise SetupFailure("the emulator did not take the fault")
            refusals = self.refusals_of("renameDocument")
            log("the service refuses the client's next document rename (500)")
        for file in rng.sample(sorted(files), rng.randint(1, 2)):
            cloud_bytes, saves = self.rewrite_on_both_sides(name, local, cloud_id, file, log,
                                                            again=True if refused else None)
            theirs.append(md5(cloud_bytes))
            mine[file] = (len(saves[-1][1]), md5(saves[-1][1]))

        def problems_of(disk, cloud):
            problems = []
            if disk != mine:
                problems += ["the upload-only folder's disk is not as the user left it:"] + \
                    differences("now", disk, "the user's", mine)
            if without_conflict_copies(cloud) != disk:
                problems += ["the cloud's files are not the disk's:"] + \
                    differences("cloud", without_conflict_copies(cloud), "disk", disk)
            aside = {v[1] for p, v in cloud.items() if is_conflict_copy(p)}
            problems += [f"the other device's version {d} is not in the cloud under a conflict name"
                         for d in theirs if d not in aside]
            return problems

        problems = self.converge(local, cloud_id, problems_of, log)
        if refused:
            used = self.refusals_of("renameDocument") > refusals
            self.arm_fault("clear")
            log("the refusal " + ("met the client's rename" if used else "was not used (no rename sent)"))
        return name, problems

    # ---- download only ----

    def mode_download(self, log):
        rng = self.mode_rng
        files = {f: self.unique_bytes(rng.randint(1, 3000), rng) for f in ("keep.txt", "mover.txt", "report.txt")}
        name, local, cloud_id = self.add_mode_folder("Download only", DOWNLOAD_ONLY, log, cloud_files=files)
        theirs, saves = self.rewrite_on_both_sides(name, local, cloud_id, "report.txt", log)
        # A save that went over the cloud's version (it had come down) is
        # the user's edit of it, which the folder keeps; otherwise the
        # cloud's version takes the name.
        over_theirs = any(replaced == theirs for replaced, _ in saves)
        report = saves[-1][1] if over_theirs else theirs

        docs = self.device.documents(cloud_id)
        kept = files["keep.txt"]
        renamed = self.unique_bytes(rng.randint(1, 3000), rng)
        rewrite_first = rng.random() < 0.5
        self.cloud_remove(cloud_id, docs["keep.txt"])
        if rewrite_first:
            self.cloud_save(cloud_id, "mover.txt", renamed, f"cloud {name}/mover.txt", [docs["mover.txt"]["md5"]])
        self.device.rename_document(cloud_id, docs["mover.txt"]["id"], "keep.txt")
        if not rewrite_first:
            self.cloud_save(cloud_id, "keep.txt", renamed, f"cloud {name}/keep.txt", [docs["mover.txt"]["md5"]])
        log("cloud: remove keep.txt, " + ("rewrite mover.txt, rename it onto keep.txt" if rewrite_first else
                                          "rename mover.txt onto keep.txt, rewrite it"))
        expected_cloud = {"keep.txt": (len(renamed), md5(renamed)), "report.txt": (len(theirs), md5(theirs))}

        def problems_of(disk, cloud):
            problems = []
            if cloud != expected_cloud:
                problems += ["the download-only folder's cloud is not as the other device left it:"] + \
                    differences("now", cloud, "left", expected_cloud)
            if disk.get("keep.txt") != expected_cloud["keep.txt"]:
                problems.append(f"keep.txt on the disk is {disk.get('keep.txt')}, not the renamed file's new "
                                f"version {expected_cloud['keep.txt']}")
            if "mover.txt" in disk:
                problems.append("mover.txt, renamed in the cloud, is still on the disk")
            if not any(is_conflict_copy(p) and v[1] == md5(kept) for p, v in disk.items()):
                problems.append(f"the kept keep.txt ({md5(kept)}) is not on the disk under a conflict name")
            if disk.get("report.txt") != (len(report), md5(report)):
                problems.append(f"report.txt on the disk is {disk.get('report.txt')}, not "
                                + ("the user's last save over the cloud's version" if over_theirs else
                                   "the cloud's version") + f" {md5(report)}")
            strays = sorted(set(without_conflict_copies(disk)) - set(cloud))
            problems += [f"{p} is on the disk alone" for p in strays]
            return problems

        return name, self.converge(local, cloud_id, problems_of, log)

    # ---- steady streams both ways in a large folder ----

    def mode_stream(self, log):
        rng = self.mode_rng
        names = [f"doc {i:04}.txt" for i in range(STREAM_FILES)]
        seeded = {n: f"seed {self.number}, {n}, as first stored\n".encode() for n in names}
        began = time.time()
        name, local, cloud_id = self.add_mode_folder("Stream", TWO_WAY, log, cloud_files=seeded, noted=False)
        log(f"{STREAM_FILES} documents stored and synced after {time.time() - began:.0f} s")
        # Each file is changed on one side only: the disk edits every fifth.
        disk_side = [n for i, n in enumerate(names) if i % 5 == 0]
        cloud_side = [n for i, n in enumerate(names) if i % 5]
        last = {n: md5(d) for n, d in seeded.items()}
        stop = threading.Event()
        counts = {"disk": 0, "cloud": 0}
        errors = []
        disk_rng, cloud_rng = (type(rng)(rng.random()) for _ in range(2))

        def disk_edits():
            while not stop.is_set():
                file = disk_rng.choice(disk_side)
                counts["disk"] += 1
                text = f"{file} edited on the disk, edit {counts['disk']}\n".encode()
                _, data = save_over(os.path.join(local, file), lambda old, text=text: old + text, create=False)
                if data is not None:
                    last[file] = md5(data)
                stop.wait(STREAM_DISK_PAUSE)

        def cloud_changes():
            start = time.time()
            while time.time() - start < STREAM_SECONDS:
                # Mostly rewrites of its files, now and then a new one.
                if cloud_rng.random() < 0.1:
                    file = f"new {counts['cloud']}.txt"
                    cloud_side.append(file)
                else:
                    file = cloud_rng.choice(cloud_side)
                counts["cloud"] += 1
                data = f"{file} stored by the other device, change {counts['cloud']}\n".encode()
                self.device.upload(cloud_id, file, data)
                last[file] = md5(data)
                pause = start + counts["cloud"] / STREAM_RATE - time.time()
                if pause > 0:
                    time.sleep(pause)

        emulator_log = os.path.join(self.run, "emulator.log")
        mark = os.path.getsize(emulator_log)
        disk = threading.Thread(target=disk_edits)
        disk.start()
        try:
            cloud_changes()
        except Exception as e:  # noqa: BLE001 - reported with the round
            errors.append(f"other device: {e!r}")
        finally:
            stop.set()
            disk.join()
        with open(emulator_log, "rb") as f:
            f.seek(mark)
            listed = f.read()
        log(f"stream: {counts['cloud']} changes by the other device, {counts['disk']} disk edits in "
            f"{STREAM_SECONDS} s; the client listed {len(LISTING_LEVEL.findall(listed))} levels and "
            f"{len(LISTING_PAGE.findall(listed))} document pages (name questions included) meanwhile")

        def problems_of(disk, cloud):
            problems = []
            copies = sorted(p for p in set(disk) | set(cloud) if is_conflict_copy(p))
            if copies:
                problems.append(f"{len(copies)} conflict copies of files no two sides changed: {copies[:10]}")
            for side, view in (("disk", disk), ("cloud", cloud)):
                behind = sorted(n for n, d in last.items() if view.get(n, (None, None))[1] != d)
                if behind:
                    problems.append(f"{len(behind)} files' last versions are not on the {side}: {behind[:10]}")
            if disk != cloud:
                problems += ["the disk and the cloud differ:"] + differences("disk", disk, "cloud", cloud)
            return problems

        problems = errors + self.converge(local, cloud_id, problems_of, log)
        if not problems:
            problems += self.rows_problems(local, cloud_id)
        return name, problems

    def rows_problems(self, local, cloud_id):
        """The client's rows of a folder without subfolders: each of the
        disk's files with its size, nothing else."""
        disk = {p: v[0] for p, v in self.disk_view(local).items()}
        folders, = self.read_database(("SELECT local_path, folder_id FROM syncfolder_table", ()))
        root = [fid for lo, fid in folders if os.path.normpath(lo) == local]
        if len(root) != 1:
            return [f"no single row of the folder {local}: {root}"]
        rows, = self.read_database(("SELECT name, size FROM syncfolder_document_table WHERE root_folder_id = ?",
                                    (root[0],)))
        found = {n: s for n, s in rows}
        if found != disk or len(rows) != len(found):
            return [f"the client's rows of {local} are not the disk's ({len(rows)} rows, {len(disk)} files):"] + \
                differences("rows", found, "disk", disk)
        return []
