"""Two disruptions of a file round of the live soak (livesoak.py), each
drawn for some rounds from a stream of their own:

  lock   a folder synced on both sides (when there is none, one the other
         device makes with two files and a folder holding a third, as soon as
         the client has brought it down) is made unreadable on the disk
         (mode 000) for the round: the round's other operations keep out of
         it, and the other device writes one new file into it. Before it is
         made readable again: nothing that was in it is gone from the cloud,
         nothing came down into it, and the client's own log (its warnings)
         names it. Then it
         is made readable and the round settles and is checked as any other
         (the other device's file has come down).
         The client runs without the superuser's file rights (see
         Seed.start_client), so the mode binds it as it binds any user.
  chain  the service refuses (500) the next rename of a document, and then
         the disk renames a file onto a name that the other device has just
         given a new file of its own: the client's rename of that file aside
         under a conflict name -- the first request of the chain -- is the
         one refused. The round is checked as any other: both versions kept.

The faults reach the emulator program through its fault file (--faults).
"""
import hashlib
import os
import stat
import time

from otherdevice import CLIENT_ID

FAULT_FILE = "emulator.faults"
LOCK_SHARE = 0.25
CHAIN_SHARE = 0.2


def md5(data):
    return hashlib.md5(data).hexdigest()


class FaultRounds:
    """Mixed into the Seed: uses its sync folder, rng, device, views, log
    and checks."""

    # ---- the emulator's fault file ----

    def fault_file(self):
        return os.path.join(self.run, FAULT_FILE)

    def arm_fault(self, line):
        """Hands the line to the emulator program and waits until it says it
        took it; false when it did not within 10 s."""
        log = os.path.join(self.run, "emulator.log")
        mark = os.path.getsize(log) if os.path.exists(log) else 0
        staged = self.fault_file() + ".new"
        with open(staged, "w") as f:
            f.write(line + "\n")
        os.rename(staged, self.fault_file())
        confirmation = f"quorvel-emulator: fault {line}\n".encode()
        end = time.time() + 10
        while time.time() < end:
            with open(log, "rb") as f:
                f.seek(mark)
                if confirmation in f.read():
                    return True
            time.sleep(0.05)
        return False

    def refusals_of(self, operation):
        """How many times the emulator has answered the operation with 500."""
        try:
            with open(os.path.join(self.run, "emulator.log"), "rb") as f:
                return f.read().count(f"quorvel-emulator: {operation} -> 500\n".encode())
        except OSError:
            return 0

    # ---- which rounds ----

    def draw_fault_rounds(self):
        """(lock, chain) for the next round."""
        return self.fault_rng.random() < LOCK_SHARE, self.fault_rng.random() < CHAIN_SHARE

    def outside_locked(self, rel):
        return self.locked is None or (rel != self.locked and not rel.startswith(self.locked + "/"))

    def without_locked(self, view):
        return {p: v for p, v in view.items() if self.outside_locked(p)}

    # ---- lock: a folder the client cannot read ----

    def lock_folder(self, log):
        """Makes a folder that both sides hold unreadable; false when there
        is none."""
        cloud = self.device.tree(self.root_id)
        disk = self.disk_view()
        candidates = sorted(p for p, v in cloud.items()
                            if v[0] == "dir" and "/" not in p and disk.get(p) == ("dir", None))
        if not candidates:
            made = self.folder_to_lock(log)
            if made is None:
                return False
            candidates = [made]
            cloud, disk = self.device.tree(self.root_id), self.disk_view()
        rel = self.fault_rng.choice(candidates)
        self.locked = rel
        self.locked_cloud = {p: v for p, v in cloud.items() if p.startswith(rel + "/")}
        self.locked_disk = {p: v for p, v in disk.items() if p.startswith(rel + "/")}
        self.locked_named = self.warnings_naming(rel)
        path = os.path.join(self.sync, rel)
        self.locked_mode = stat.S_IMODE(os.stat(path).st_mode)
        os.chmod(path, 0)
        self.counts["locks"] += 1
        log(f"lock: {rel} made unreadable ({len(self.locked_cloud)} items below it in the cloud)")
        return True

    def folder_to_lock(self, log):
        """A folder made by the other device with two files and a folder
        holding a third, once the client has brought it all down; None when
        that did not happen within 60 s."""
        name = f"to lock {self.serial}"
        folder = self.device.new_folder(self.root_id, name)
        inner = self.device.new_folder(folder, "inner")
        expected = {name: ("dir", None), f"{name}/inner": ("dir", None)}
        for parent, rel in ((folder, f"{name}/one.txt"), (folder, f"{name}/two.txt"), (inner, f"{name}/inner/three.txt")):
            data = self.unique_bytes(self.fault_rng.randint(1, 3000))
            self.cloud_save(parent, os.path.basename(rel), data, "cloud " + rel, [])
            expected[rel] = (len(data), md5(data))
        end = time.time() + 60
        while time.time() < end:
            disk = self.disk_view()
            if all(disk.get(p) == v for p, v in expected.items()):
                log(f"lock: the other device made {name} with 3 files, now on the disk")
                return name
            time.sleep(0.3)
        log(f"lock: {name} did not come down within 60 s (no folder locked)")
        return None

    def write_into_locked(self, log):
        """The other device's new file inside the unreadable folder."""
        folder = self.device.resolve(self.root_id, self.locked + "/x")[0]
        if folder is None:
            log(f"cloud: write into {self.locked} (gone)")
            return
        name = f"while unreadable {self.serial}.txt"
        data = self.unique_bytes(self.fault_rng.randint(1, 3000))
        self.cloud_save(folder, name, data, f"cloud {self.locked}/{name}", [])
        self.locked_new = f"{self.locked}/{name}"
        log(f"cloud: write {self.locked_new} ({len(data)} B) into the unreadable folder")

    def check_locked(self):
        """What must hold while the folder is unreadable."""
        problems = []
        cloud = self.device.tree(self.root_id)
        for path, value in sorted(self.locked_cloud.items()):
            if cloud.get(path) != value:
                problems.append(f"unreadable folder: {path} {value} is no longer in the cloud "
                                f"(there: {cloud.get(path)})")
        disk = {p: v for p, v in self.disk_view().items() if p.startswith(self.locked + "/")}
        if disk != self.locked_disk:
            problems.append(f"unreadable folder: the disk changed inside it: before {self.locked_disk}, now {disk}")
        if self.warnings_naming(self.locked) <= self.locked_named:
            problems.append(f"unreadable folder: the client's log never says that {self.locked} cannot be read")
        return problems

    def warnings_naming(self, rel):
        """How many times the client's own log (where its warnings go, in its
        data folder) has said that the folder cannot be read."""
        # The log is written in ISO 8859-1, other characters as "?".
        named = f'cannot be read, left as it is on both sides: "{os.path.join(self.sync, rel)}"'.encode(
            "latin-1", errors="replace")
        count = 0
        for base, _, files in os.walk(os.path.join(self.home, ".local", "share")):
            if os.path.basename(base) != "logs":
                continue
            for f in files:
                try:
                    with open(os.path.join(base, f), "rb") as h:
                        count += h.read().count(named)
                except OSError:
                    pass
        return count

    def unlock_folder(self, log):
        os.chmod(os.path.join(self.sync, self.locked), self.locked_mode)
        log(f"lock: {self.locked} readable again")
        self.locked = None

    # ---- chain: the first request of a chain refused ----

    def chain_refused(self, log):
        """The disk renames a file onto a name the other device has just
        taken, with the next document rename refused by the service."""
        files = [f for f in self.local_files() if "/" not in f]
        cloud = self.device.documents(self.root_id)
        both = sorted(f for f in files if f in cloud)
        free = [n for n in ("chain target.txt", "Chain Ziel.txt") if n not in cloud and n not in files]
        if not both or not free:
            log("chain: no file on both sides or no free name")
            return
        orig, target = self.fault_rng.choice(both), self.fault_rng.choice(free)
        before = self.refusals_of("renameDocument")
        # The other device's own renames pass: the refusal is the client's.
        if not self.arm_fault(f"fail renameDocument 1 500 sparing {CLIENT_ID}"):
            raise RuntimeError("the emulator did not take the fault")
        data = self.unique_bytes(self.pick_size())
        self.cloud_save(self.root_id, target, data, "cloud (chain) " + target, [])
        # No replacing rename: a link, then the old name removed (what the
        # client brought down under the name meanwhile is not overwritten).
        try:
            os.link(os.path.join(self.sync, orig), os.path.join(self.sync, target))
        except FileExistsError:
            log(f"chain: {target} came down before the disk's rename (skipped)")
            return
        except FileNotFoundError:
            log(f"chain: {orig} went meanwhile (skipped)")
            return
        os.unlink(os.path.join(self.sync, orig))
        self.chain_refusals_before = before
        self.counts["chains"] += 1
        log(f"chain: cloud wrote {target} ({len(data)} B), then the disk renamed {orig} -> {target}; "
            "the next document rename is refused (500)")

    def end_chain(self, log):
        """Disarms what the round did not use; notes whether it was used."""
        if self.chain_refusals_before is None:
            return
        used = self.refusals_of("renameDocument") > self.chain_refusals_before
        self.arm_fault("clear")
        log("chain: the refusal " + ("met a rename" if used else "was not used (no rename sent)"))
        self.chain_refusals_before = None
