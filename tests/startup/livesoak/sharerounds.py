"""The live soak's share rounds (livesoak.py): between file rounds the
second account (the owner, through its own OtherDevice) shares a folder of
its own at one access level, the soak's user follows it through the window
and syncs it where the window proposes, and then both work on it: the owner
adds, changes, removes and renames files and folders in its cloud while the
follower removes and saves files on the disk. Which levels a seed has, and
after which file round, is drawn from a stream of the seed's own. Every
round holds the case of a folder removed on the follower's disk while the
owner adds a file to it and changes another; in some rounds the follower's
client is stopped for the work and started again after it. Levels:

  read    the follower may change nothing in the cloud (the client keeps
          the folder download-only): what the follower removed stays
          removed until the owner changes it (then the new version comes
          down), what it saved stays on the disk alone;
  create  the follower may add files and folders, nothing else: a removal
          the service refuses is put back from the cloud (the folder and
          its files come down again); a save over a file the cloud holds
          is kept under a conflict name and goes up as a new file, the
          owner's version coming down under the name;
  update  the follower may change, rename and remove as in an own folder:
          a removal takes in the cloud only what the last sync saw, the
          owner's newer work stays and comes back.

The checks, once both sides stayed unchanged for a few seconds: every
version last written by the owner is in the owner's cloud (conflict copies
included) or in the follower's trash, every version last written by the
follower on the disk, in the cloud or in the trash; the follower's disk
and the cloud equal (in a read share, but for the follower's own saves);
and the default folder's round checks. The share is then unfollowed on the
Following tab, which takes its folder off the Synced tab.
"""
import os
import shutil
import time

from moderounds import differences, plan_mode_rounds
from otherdevice import GoneMeanwhile, TakenMeanwhile
from roundlog import RoundLog
from setuprounds import SetupFailure, documents_of
from userhands import md5, remove_file, save_over
from windowdriver import WindowGone

SHARE_KINDS = ("read", "create", "update")
# The share of seeds that draw each level (scripts/soak-live's default run).
SHARE_SHARES = {"read": 0.15, "create": 0.15, "update": 0.25}
# The folder mode the client must record for a followed share of a level:
# download only for a read share (it may not write), else both ways.
MODE_OF = {"read": 1, "create": 2, "update": 2}
# The share of rounds whose work is done with the follower's client stopped.
STOPPED_SHARE = 0.5
FIRST_SYNC_LIMIT = 180
# A refused change is put back within a minute; the folder's retry and a
# listing on top.
CONVERGE_LIMIT = 150
OWNER_KINDS = ["add", "add", "change", "change", "remove", "rename", "add-folder", "rename-folder",
               "remove-folder"]
FOLLOWER_KINDS = ["save", "save", "new", "remove"]


def plan_share_rounds(rng, rounds, kinds=None):
    """{file round: [levels]}: the levels given, or those drawn by their
    share, each after a file round drawn at random."""
    if kinds is None:
        kinds = [k for k in SHARE_KINDS if rng.random() < SHARE_SHARES[k]]
    return plan_mode_rounds(rng, rounds, kinds)


def share_disagreement(share, disk, cloud):
    """The ways the follower's disk and the share's cloud differ: none when
    equal. A read share's folder is download-only: the follower's own saves
    stay on the disk alone (a path may hold the follower's version, a file
    only the disk has may be one), and so may a file the owner removed or
    renamed that the folder kept (one of the owner's versions); a file the
    follower removed stays removed while the cloud holds the version it
    took (the folder brings back only a newer one; a folder is judged by
    its files)."""
    if share.access in ("update", "create"):
        # A create share's refused save and removal are put back: the
        # follower's saved version beside the owner's, on both sides.
        return differences("disk", disk, "cloud", cloud) if disk != cloud else []
    mine = set(share.followers)
    kept = mine | share.owners_ever
    out = [f"{p}: disk {disk.get(p)}, cloud {v}" for p, v in sorted(cloud.items())
           if disk.get(p) != v and (disk.get(p) or (None, None))[1] not in mine
           and not (p not in disk and (v[0] == "dir" or v[1] in share.removed))]
    out += [f"{p}: {v} on the disk alone, neither the follower's nor the owner's"
            for p, v in sorted(disk.items()) if p not in cloud and v[0] != "dir" and v[1] not in kept]
    return out


class Share:
    """A followed share of the round: the owner's cloud folder, the
    follower's local folder, and the book of versions that must stay."""

    def __init__(self, access, name, folder):
        self.access = access
        self.name = name
        self.folder = folder
        self.local = None
        self.owners = {}        # md5 -> what the owner wrote last
        self.followers = {}     # md5 -> what the follower wrote last
        self.owners_ever = set()  # every version the owner wrote
        self.removed = set()    # the versions the follower's removals took
        self.saved_over = {}    # md5 of a follower's save -> md5 of what it replaced

    def took(self, digest):
        """A follower's removal took this version, and with it every version
        its saves replaced on that path: in a read share the cloud still
        holds the one the last sync saw, which the removal may leave."""
        while digest and digest not in self.removed:
            self.removed.add(digest)
            digest = self.saved_over.get(digest)

    def gone(self, digests):
        for digest in digests:
            self.owners.pop(digest, None)
            self.followers.pop(digest, None)


class ShareRounds:
    """Mixed into the soak's Seed (with SetupRounds and ModeRounds): needs
    its home, window, both accounts' devices, views and checks."""

    def share_round(self, access):
        self.round_number = f"{self.round_number} and its share round ({access})"
        log = RoundLog()
        log(f"share round: {access}")
        try:
            share = self.follow_share(access, log)
            problems = self.share_work(share, log)
            log(f"checked after {time.time() - log.started:.1f} s")
            disk, cloud = self.settle()
            problems += self.check(disk, cloud)
            if not problems:
                self.leave_share(share, log)
        except (SetupFailure, WindowGone, GoneMeanwhile, TakenMeanwhile) as e:
            problems = [str(e)]
        if problems:
            raise self.failure(log.lines, problems)
        self.counts["share_" + access] += 1

    # ---- following ----

    def follow_share(self, access, log):
        """The owner shares Team N (top.txt, Plans/p1.txt, Plans/p2.txt,
        Notes/n1.txt) at the level; the follower follows it through the
        window and accepts the folder it proposes; the first sync must
        bring the disk to the cloud."""
        rng, owner = self.share_rng, self.device2
        self.folder_serial += 1
        share = Share(access, f"Team {self.folder_serial}", None)
        share.folder = owner.new_folder(documents_of(owner), share.name)
        plans = owner.new_folder(share.folder, "Plans")
        notes = owner.new_folder(share.folder, "Notes")
        for parent, rel in ((share.folder, "top.txt"), (plans, "Plans/p1.txt"), (plans, "Plans/p2.txt"),
                            (notes, "Notes/n1.txt")):
            self.owner_save(share, parent, rel, self.unique_bytes(rng.randint(1, 3000), rng), [])
        owner.create_share(share.folder, share.name, access)
        log(f"{self.user2} shares Documents/{share.name} ({access})")
        before = {lo for lo, _, _ in self.folders_of(self.user)}
        self.follow_through_window(self.user2, share.name, log)
        end = time.time() + 60
        while share.local is None and time.time() < end:
            new = [lo for lo, c, _ in self.folders_of(self.user) if lo not in before and not c.startswith("vmos://")]
            share.local = os.path.normpath(new[0]) if new else None
            time.sleep(0.5)
        if share.local is None:
            raise SetupFailure(f"following {share.name} paired no folder ({self.ui.summary()})")
        self.allowed_outside.append(share.local)
        modes = [m for lo, m in self.read_database(("SELECT local_path, folder_mode FROM syncfolder_table", ()))[0]
                 if os.path.normpath(lo) == share.local]
        log(f"the share is synced in {share.local}, folder mode {modes}")
        if modes != [MODE_OF[access]]:
            raise SetupFailure(f"a {access} share is kept in folder mode {modes}, not {MODE_OF[access]}")
        began = time.time()
        disk, cloud = self.settle(self.share_look(share), limit=FIRST_SYNC_LIMIT)
        if disk != cloud:
            raise SetupFailure(f"the first sync of {share.name} did not end within {FIRST_SYNC_LIMIT} s:\n    "
                               + "\n    ".join(differences("disk", disk, "cloud", cloud)))
        log(f"first sync of {len(disk)} items done after {time.time() - began:.0f} s")
        return share

    def follow_through_window(self, owner, name, log):
        """Home tab, Follow WebShare, owner and share name typed, Follow,
        and Yes to the folder proposed."""
        ui = self.ui
        self.show_tab("Home")
        ui.press(role="push button", name="Follow WebShare")
        dialog = "Follow WebShare"
        manual = ui.find_all(window=dialog, role="radio button")
        if len(manual) > 1:
            ui.click(manual[-1])
        fields = [f for f in ui.find_all(window=dialog, role="text") if "enabled" in f.states]
        if len(fields) < 2:
            raise SetupFailure(f"no owner and share name fields in the follow dialog ({ui.summary()})")
        ui.type_into(fields[-2], owner)
        ui.type_into(fields[-1], name)
        ui.press(window=dialog, role="push button", name="Follow")
        ui.press(window="Sync WebShare", role="push button", name="Yes", timeout=60)
        log(f"followed {owner}'s {name} and accepted the proposed folder")
        time.sleep(1)
        self.dismiss_messages(log)

    def leave_share(self, share, log):
        """Unfollowed on the Following tab (its files stay on both sides)."""
        self.unfollow_through_window(share.name, log)

    def unfollow_through_window(self, name, log):
        """Unfollow on the Following tab's tile; the window takes the
        share's sync folder away with it (its files stay on the disk)."""
        self.dismiss_messages(log)
        cells = self.tiles("Following")
        if not cells:
            raise SetupFailure(f"no tile on the Following tab ({self.ui.summary()})")
        self.tile_menu(cells[0], "Unfollow")
        if not self.wait_log(b"Unfollowing " + name.encode(), 20):
            raise SetupFailure(f"the Following tab's Unfollow did not unfollow {name} ({self.ui.summary()})")
        log(f"unfollowed {name}")
        self.dismiss_messages(log)
        end = time.time() + 20
        while any(os.path.basename(os.path.normpath(lo)) == name for lo, _, _ in self.folders_of(self.user)):
            if time.time() > end:
                raise SetupFailure(f"{name} is still paired after Unfollow")
            time.sleep(0.5)

    def share_look(self, share):
        return lambda: (self.disk_view(share.local), self.device2.tree(share.folder))

    # ---- the work ----

    def share_work(self, share, log):
        rng = self.share_rng
        stopped = rng.random() < STOPPED_SHARE
        if stopped:
            self.stop_client()
            log("the follower's client ended for the work")
        # The case every round holds: the owner adds a file to Plans and
        # changes another while the follower removes Plans.
        owner = self.device2
        plans = owner.subfolders(share.folder)["Plans"]
        self.owner_save(share, plans, f"Plans/new {self.serial}.txt", self.unique_bytes(rng.randint(1, 3000), rng),
                        [])
        p1 = owner.documents(plans)["p1.txt"]
        self.owner_save(share, plans, "Plans/p1.txt", self.unique_bytes(rng.randint(1, 3000), rng), [p1["md5"]])
        log("owner: add a file to Plans, change Plans/p1.txt")
        if not stopped:
            time.sleep(rng.uniform(0, 3))
        log(self.follower_remove_folder(share, "Plans"))
        steps = ["owner"] * rng.randint(1, 4) + ["follower"] * rng.randint(1, 3)
        rng.shuffle(steps)
        for side in steps:
            try:
                log(self.owner_op(share) if side == "owner" else self.follower_op(share))
            except (GoneMeanwhile, TakenMeanwhile) as e:
                log(f"{side}: {e} (the client moved it meanwhile), skipped")
            if not stopped:
                time.sleep(rng.uniform(0, 1.5))
        self.counts["operations"] += 2 + len(steps)
        if stopped:
            self.restart_client()
            log("the follower's client started again")
        began = time.time()
        disk, cloud = self.settle(self.share_look(share), lambda d, c: not share_disagreement(share, d, c),
                                  limit=CONVERGE_LIMIT)
        log(f"settled after {time.time() - began:.1f} s")
        return self.share_problems(share, disk, cloud, share_disagreement(share, disk, cloud))

    def owner_save(self, share, parent, rel, data, listed):
        """The owner's upload, and what it took (listed: what its listing
        showed under the name, the fallback)."""
        self.device2.upload(parent, os.path.basename(rel), data)
        share.gone(self.other_device_took("addEntry", listed, version=md5(data)))
        share.owners[md5(data)] = f"owner {share.name}/{rel}"
        share.owners_ever.add(md5(data))
        self.versions_of[self.user2].add(md5(data))

    def owner_op(self, share):
        """One random change of the owner's cloud folder."""
        rng, dev = self.share_rng, self.device2
        view = dev.tree(share.folder)
        files = sorted(p for p, v in view.items() if v[0] != "dir")
        dirs = sorted(p for p, v in view.items() if v[0] == "dir")
        kind = rng.choice(OWNER_KINDS)
        on_file = kind in ("change", "remove", "rename")
        if on_file and not files:
            kind, on_file = "add", False
        if kind in ("rename-folder", "remove-folder") and not dirs:
            kind = "add-folder"
        if kind in ("add", "add-folder"):
            return self.owner_add(share, kind, rng.choice([""] + dirs))
        rel = rng.choice(files if on_file else dirs)
        parent, name = dev.resolve(share.folder, rel)
        item = (dev.documents if on_file else dev.subfolders)(parent).get(name) if parent else None
        if item is None:
            return f"owner: {kind} {rel} (gone, skipped)"
        return getattr(self, "owner_" + kind.replace("-", "_"))(share, rel, parent, item, view)

    def owner_add(self, share, kind, rel):
        dev = self.device2
        parent = dev.resolve(share.folder, rel + "/x")[0] if rel else share.folder
        if parent is None:
            return f"owner: {kind} in {rel} (gone, skipped)"
        if kind == "add-folder":
            made = f"Owner folder {self.serial}"
            parent = dev.new_folder(parent, made)
            rel = os.path.join(rel, made)
        rel = os.path.join(rel, f"owner {self.serial}.txt")
        data = self.unique_bytes(self.share_rng.randint(0, 3000), self.share_rng)
        self.owner_save(share, parent, rel, data, [])
        return f"owner: {kind} {rel} ({len(data)} B)"

    def owner_change(self, share, rel, parent, doc, _view):
        data = self.unique_bytes(self.share_rng.randint(0, 3000), self.share_rng)
        self.owner_save(share, parent, rel, data, [doc["md5"]])
        return f"owner: change {rel} ({len(data)} B)"

    def owner_remove(self, share, rel, parent, doc, _view):
        self.device2.delete_document(parent, doc["id"])
        share.gone(self.other_device_took("removeEntry", [doc["md5"]], item=doc["id"]))
        return f"owner: remove {rel}"

    def owner_rename(self, share, rel, parent, doc, _view):
        self.serial += 1
        new_name = f"renamed {self.serial}.txt"
        self.device2.rename_document(parent, doc["id"], new_name)
        return f"owner: rename {rel} -> {new_name}"

    def owner_rename_folder(self, share, rel, parent, folder, _view):
        self.serial += 1
        new_name = f"Renamed {self.serial}"
        self.device2.rename_folder(parent, folder, new_name)
        return f"owner: rename folder {rel} -> {new_name}"

    def owner_remove_folder(self, share, rel, parent, folder, view):
        listed = [v[1] for p, v in view.items() if p.startswith(rel + "/") and v[0] != "dir"]
        self.device2.delete_folder(parent, folder)
        share.gone(self.other_device_took("removeFolder", listed, item=folder))
        return f"owner: remove folder {rel}"

    def follower_op(self, share):
        """One random removal or save on the follower's disk."""
        rng = self.share_rng
        files = sorted(p for p, v in self.disk_view(share.local).items() if v[0] != "dir")
        dirs = sorted(p for p, v in self.disk_view(share.local).items() if v[0] == "dir")
        kind = rng.choice(FOLLOWER_KINDS)
        if kind in ("save", "remove") and not files:
            kind = "new"
        if kind == "remove":
            rel = rng.choice(files)
            old = remove_file(os.path.join(share.local, rel), self.aside)
            if old is None:
                return f"follower: remove {rel} (gone)"
            share.gone([md5(old)])
            share.took(md5(old))
            return f"follower: remove {rel}"
        rel = rng.choice(files) if kind == "save" else \
            os.path.join(rng.choice([""] + dirs), f"mine {self.serial}.txt")
        data = self.unique_bytes(rng.randint(1, 3000), rng)
        old, _ = save_over(os.path.join(share.local, rel), lambda _old: data, create=kind == "new")
        if old is None and kind == "save":
            return f"follower: save {rel} (gone)"
        share.gone([md5(old)] if old else [])
        if old:
            share.saved_over[md5(data)] = md5(old)
        share.followers[md5(data)] = f"follower {share.name}/{rel}"
        return f"follower: {kind} {rel} ({len(data)} B)"

    def follower_remove_folder(self, share, rel):
        """The folder removed as a user does: each file renamed out of it
        (what each took is gone by the user's hand), then the rest."""
        top = os.path.join(share.local, rel)
        for base, _, files in os.walk(top):
            for f in files:
                old = remove_file(os.path.join(base, f), self.aside)
                if old is not None:
                    share.gone([md5(old)])
                    share.took(md5(old))
        shutil.rmtree(top, ignore_errors=True)
        return f"follower: remove folder {rel}"

    # ---- the checks ----

    def share_problems(self, share, disk, cloud, differ):
        problems = []
        if differ:
            problems += [f"the follower's disk and the {share.access} share's cloud differ:"] + differ
        in_cloud = {v[1] for v in cloud.values()}
        trash = self.trash_digests()
        for digest, who in sorted(share.owners.items()):
            if digest not in in_cloud and digest not in trash:
                problems.append(f"lost: the owner's version {digest} ({who}) is in neither the owner's cloud "
                                f"nor the trash{self.taken_by(digest)}")
        on_disk = {v[1] for v in disk.values()}
        for digest, who in sorted(share.followers.items()):
            if digest not in in_cloud | on_disk | trash:
                problems.append(f"lost: the follower's version {digest} ({who}) is nowhere{self.taken_by(digest)}")
        if self.client.poll() is not None:
            problems.append(f"the client ended (status {self.client.returncode})")
        return problems
