#!/usr/bin/env python3
"""Checks of the live soak's own accounting of versions, each with the
interleaving that made it count the wrong version as replaced staged at
the moment it happened, so that a seed fails only for a version the client
lost.

  * The disk: the client moves a download into place (the disk's version
    renamed aside, the cloud's renamed in) while the soak saves over the
    file. Whatever the save went over is the version counted as replaced;
    every other version is still on the disk.
  * The cloud: the client stores a version between the other device's
    listing and its upload or removal. The version that the upload or the
    removal took (the service has no conditional ones) is the one counted
    as gone, not the one the listing showed.
  * The service's window: a version the client's upload took is let pass
    only when the emulator's record proves that the other device stored it
    after the client's last look and that the change channel had not told
    the client of it before the upload arrived. Staged both ways: the
    window proven; the client had listed the version; the client had been
    handed its announcement and had polled again (it had read it), or had
    not yet (it may have sent the upload before reading it).
  * The set-up rounds' pairings: the rows a computer may list pass, and a
    cloud folder paired twice or inside another, or a local folder synced
    by two accounts, is named.

Usage: selfcheck.py --build BUILD (the emulator program is taken from it).
Prints "selfcheck: N passed, M failed".
"""
import argparse
import os
import re
import shutil
import sys
import tempfile
import traceback
import xml.etree.ElementTree as ET

import requests

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import livesoak  # noqa: E402
from livesoak import PASSWORD, REALM, USER, Seed, md5, remove_file, save_over  # noqa: E402
from otherdevice import CLIENT_ID, OtherDevice, ServiceError, ha1  # noqa: E402


class ClientStandIn(OtherDevice):
    """Stores versions as the client under test would: another client id."""

    def new_session(self):
        super().new_session()
        self.http.headers["X-Client-Id"] = "selfcheck-client"

    def open_port(self):
        """A change channel port for the home drive, as the client makes one."""
        drives = ET.fromstring(self.soap("listDrives", ""))
        home = next(d for d in drives.iter() if d.tag.split("}")[-1] == "drive"
                    and next(c.text for c in d if c.tag.split("}")[-1] == "sysname") == "vmos")
        drive = next(c.text for c in home if c.tag.split("}")[-1] == "driveId")
        answer = self.soap("createPorts", f'<driveListener><drive id="{drive}"/></driveListener>')
        return next(e.text for e in ET.fromstring(answer).iter() if e.tag.split("}")[-1] == "portURI")

    def poll(self, port):
        """One poll of the port: the changes waiting (it must not wait)."""
        r = self.request("GET", port)
        assert r.status_code == 200, r.status_code
        return r.text

    def poll_again(self, port):
        """The poll a client makes once it has read an answer; with nothing
        waiting it would wait, so it is left once the service has it."""
        try:
            self.http.request("GET", port, timeout=1, verify=self.ca)
        except requests.exceptions.ReadTimeout:
            pass


def check_save_over_a_download(workdir):
    folder = os.path.join(workdir, "disk")
    os.makedirs(folder)
    path = os.path.join(folder, "b.bin")
    versions = {"disk": b"the disk's version\n", "cloud": b"the cloud's version\n", "save": b"the user's save\n"}
    with open(path, "wb") as f:
        f.write(versions["disk"])

    def download_lands_meanwhile(_old):
        # What the client does when a download finds the disk changed: the
        # disk's file steps aside, the cloud's is renamed in from staging.
        os.rename(path, os.path.join(folder, "b (Conflicted from selfcheck).bin"))
        staging = path + livesoak.STAGING
        with open(staging, "wb") as f:
            f.write(versions["cloud"])
        os.rename(staging, path)
        return versions["save"]

    replaced, written = save_over(path, download_lands_meanwhile)
    assert written == versions["save"], written
    on_disk = set()
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            on_disk.add(f.read())
    for who, data in versions.items():
        assert data in on_disk or data == replaced, \
            f"the {who} version is neither on the disk nor counted as replaced (counted: {replaced!r})"


def check_remove_a_download(workdir):
    folder = os.path.join(workdir, "disk")
    aside = os.path.join(workdir, "removed")
    os.makedirs(folder)
    path = os.path.join(folder, "b.bin")
    versions = {"disk": b"the disk's version\n", "cloud": b"the cloud's version\n"}
    with open(path, "wb") as f:
        f.write(versions["disk"])

    def download_lands_meanwhile():
        # The client's move of a download into place, as above, after the
        # user chose the file and before the removal reaches it.
        os.rename(path, os.path.join(folder, "b (Conflicted from selfcheck).bin"))
        staging = path + livesoak.STAGING
        with open(staging, "wb") as f:
            f.write(versions["cloud"])
        os.rename(staging, path)

    removed = remove_file(path, aside, download_lands_meanwhile)
    assert not os.path.exists(path), "the removal left the file"
    on_disk = set()
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            on_disk.add(f.read())
    for who, data in versions.items():
        assert (data in on_disk) != (data == removed), \
            f"the {who} version is {'both on the disk and' if data in on_disk else 'neither on the disk nor'} " \
            f"counted as removed (counted: {removed!r})"
    assert not os.path.exists(aside) or not os.listdir(aside), "the removed file was left aside"


def start_two_devices(seed, name):
    """Starts the seed's emulator, the other device and a stand-in for the
    client, and makes a cloud folder of the given name: (client, folder)."""
    seed.start_emulator()
    ca = os.path.join(seed.data, "tls", "ca.pem")
    seed.device = OtherDevice(seed.base, ca, USER, ha1(USER, REALM, PASSWORD))
    client = ClientStandIn(seed.base, ca, USER, ha1(USER, REALM, PASSWORD))
    return client, seed.device.new_folder(seed.device.folder_id("vmos"), name)


def check_cloud_changes_take_what_the_service_held(workdir, build):
    seed = Seed(0, build, os.environ.get("DISPLAY", ""), None, None, workdir, 1)
    try:
        client, folder = start_two_devices(seed, "Selfcheck")

        # An upload: the listing shows the client's first version; the
        # client stores its second before the other device's save lands.
        client.upload(folder, "f.txt", b"client, first")
        listed = seed.device.documents(folder)["f.txt"]
        client.upload(folder, "f.txt", b"client, second")
        seed.live_versions = {md5(b"client, second"): "disk f.txt"}
        seed.cloud_save(folder, "f.txt", b"other device", "cloud f.txt", [listed["md5"]])
        assert seed.live_versions == {md5(b"other device"): "cloud f.txt"}, seed.live_versions

        # A removal: the client stores a new version after the listing.
        listed = seed.device.documents(folder)["f.txt"]
        client.upload(folder, "f.txt", b"client, third")
        seed.live_versions = {md5(b"client, third"): "disk f.txt"}
        seed.cloud_remove(folder, listed)
        assert seed.live_versions == {}, seed.live_versions
    finally:
        seed.stop_all()


def staged_upload_over(workdir, build, between):
    """The client lists the folder, the other device stores a new version,
    between() runs, the client uploads over the name at once; the soak's
    judgement of the other device's lost version: (problems, proofs)."""
    seed = Seed(0, build, os.environ.get("DISPLAY", ""), None, None, workdir, 1)
    try:
        client, folder = start_two_devices(seed, "Window")
        port = client.open_port()
        client.upload(folder, "f.txt", b"client, first")
        client.poll(port)
        client.documents(folder)            # the client's last look
        seed.device.upload(folder, "f.txt", b"other device's version")
        between(client, folder, port)
        client.upload(folder, "f.txt", b"client, second")
        seed.live_versions = {md5(b"other device's version"): "cloud f.txt", md5(b"client, second"): "disk f.txt"}
        return seed.judge_lost({md5(b"client, second")})
    finally:
        seed.stop_all()


def check_window_proven(workdir, build):
    problems, proofs = staged_upload_over(workdir, build, lambda client, folder, port: None)
    assert problems == [] and len(proofs) == 1, (problems, proofs)
    proof = proofs[0]
    assert md5(b"other device's version") in proof and "selfcheck-client" in proof, proof
    # The proof names the times in order: look, store, request.
    look, stored, arrived = (int(x) for x in re.search(r"at (\d+) ms; the other device stored the version at (\d+) ms .* arrived at (\d+) ms", proof).groups())
    assert look <= stored <= arrived, proof


def check_window_not_proven_after_a_listing(workdir, build):
    problems, proofs = staged_upload_over(workdir, build,
                                          lambda client, folder, port: client.documents(folder))
    assert proofs == [] and len(problems) == 1 and md5(b"other device's version") in problems[0], (problems, proofs)


def check_window_proven_while_the_announcement_is_unread(workdir, build):
    # The answer went out, but the client's upload arrived before it came
    # back for more: it may have sent the upload before reading.
    problems, proofs = staged_upload_over(workdir, build,
                                          lambda client, folder, port: client.poll(port))
    assert problems == [] and len(proofs) == 1, (problems, proofs)


def check_window_not_proven_after_the_announcement(workdir, build):
    def told(client, folder, port):
        assert "f.txt" in client.poll(port)
        client.poll_again(port)
    problems, proofs = staged_upload_over(workdir, build, told)
    assert proofs == [] and len(problems) == 1 and md5(b"other device's version") in problems[0], (problems, proofs)


def check_window_rules_on_records():
    """The judgement on emulator lines of each kind that must not pass:
    every rule, one at a time, on a line that passes with all of them."""
    v = "0" * 32
    def line(taker="c1", stored_by=livesoak.CLIENT_ID, look="1000#10", stored="1005#11", arrived="1010#12",
             told="-", showed="-", took=v):
        return (f"quorvel-emulator: change addEntry 7 in 5 md5 {'1' * 32} took {took} by {taker} arrived {arrived}"
                f" | taken {v} of 7 stored {stored} by {stored_by} seq 3 look {look} name 5 showed {showed}"
                f" told {told}")
    proof = livesoak.service_window_proof
    assert proof(v, [line()]) is not None
    cases = {
        "no record": [],
        "taken by the other device": [line(taker=livesoak.CLIENT_ID)],
        "the client's own version": [line(stored_by="c1")],
        "stored before the look": [line(stored="990#9")],
        "no look": [line(look="-")],
        "store time unknown": [line(stored="-")],
        "told before the request": [line(told="1008#11")],
        "the look showed it": [line(showed=v)],
        "a stale look": [line(look="1000#10", arrived="3500#12")],
        "taken twice": [line(), line()],
        "an old line without evidence": [f"quorvel-emulator: change addEntry 7 in 5 md5 {'1' * 32} took {v} by c1"],
    }
    for name, lines in cases.items():
        assert proof(v, lines) is None, f"{name}: passed as the service's window"


def check_pairing_rules_on_rows():
    """The set-up rounds' judgement of the client's listed pairings: what
    one computer may hold passes, each kind of fault is named."""
    from setuprounds import pairing_problems
    users = {1: "soak", 2: "soak2"}
    fine = [(1, "/h/Quorvel", "vmos://Documents/Quorvel", "false"), (1, "/h/Work", "vmos://Documents/Work", "true"),
            (1, "/h/Documents/Shared", "Favorites://7/", "false"), (2, "/h/Quorvel (2)", "vmos://Documents/Quorvel/",
                                                                     "false")]
    assert pairing_problems(fine, users) == [], pairing_problems(fine, users)
    cases = {
        "one cloud folder paired twice": ([(1, "/h/Old", "vmos://Documents/Quorvel/", "false")], "paired twice"),
        "a parent of the default folder": ([(1, "/h/Old", "vmos://Documents", "false")], "one inside the other"),
        "a folder inside the default one": ([(1, "/h/Old", "vmos://Documents/Quorvel/x", "true")],
                                            "one inside the other"),
        "one local folder for two accounts": ([(2, "/h/Quorvel", "vmos://Documents/Other", "false")],
                                              "feeds two accounts"),
        "a local folder inside another account's": ([(2, "/h/Quorvel/sub", "vmos://Documents/Q", "false")],
                                                    "feeds two accounts"),
    }
    for name, (extra, said) in cases.items():
        found = pairing_problems(fine + extra, users)
        assert found and all(said in f for f in found), f"{name}: {found}"


def check_share_agreement_on_views():
    """The share rounds' judgement of the follower's disk against the
    share's cloud: equal at every level but read, where the download-only
    folder may keep the follower's saves and removals and what the owner
    removed (a create share's refused save is put back: the follower's
    version beside the owner's, on both sides); never an older version in
    place of the owner's newer one."""
    from sharerounds import Share, share_disagreement
    synced, newer, saved, removed_old, stranger = ((1, d) for d in ("s", "n", "f", "r", "x"))
    cases = [
        # (level, disk, cloud, agreed)
        ("update", {"a": synced}, {"a": synced}, True),
        ("create", {}, {"a": synced}, False),
        ("create", {"a": saved}, {"a": synced}, False),
        ("create", {"a": synced, "a (conflict)": saved}, {"a": synced, "a (conflict)": saved}, True),
        ("create", {"a": synced}, {"a": newer}, False),
        ("create", {"a": synced, "b": stranger}, {"a": synced}, False),
        ("update", {"a": synced, "b": saved}, {"a": synced}, False),
        ("read", {"a": saved}, {"a": synced}, True),
        ("read", {}, {"P": ("dir", None), "P/a": removed_old}, True),
        ("read", {}, {"P": ("dir", None), "P/a": newer}, False),
        ("read", {"a": synced}, {"a": newer}, False),
        ("read", {"a": synced, "gone": synced}, {"a": synced}, True),
        ("read", {"a": synced, "b": stranger}, {"a": synced}, False),
    ]
    for level, disk, cloud, agreed in cases:
        share = Share(level, "T", "1")
        share.followers = {"f": "follower"}
        share.owners_ever = {"s", "n", "r"}
        share.removed = {"r"}
        found = share_disagreement(share, disk, cloud)
        assert (not found) == agreed, f"{level}: disk {disk}, cloud {cloud}: {found}"
    # A read share's follower saved over a synced file, then removed it: the
    # removal took the save and the synced version under it, which the
    # cloud still holds (seed 18031).
    share = Share("read", "T", "1")
    share.owners_ever = {"s"}
    share.saved_over = {"f": "s"}
    share.took("f")
    assert not share_disagreement(share, {}, {"a": synced}), "a removal over a save"
    assert share_disagreement(share, {}, {"a": newer}), "a newer version stays"


def check_fault_file_refuses_once(workdir, build):
    """A fault handed to the emulator program through its fault file
    refuses the next matching request once, is counted, and "clear" takes
    back one not used."""
    seed = Seed(0, build, os.environ.get("DISPLAY", ""), None, None, workdir, 1)
    try:
        _, folder = start_two_devices(seed, "Faults")
        seed.device.upload(folder, "f.txt", b"one")
        document = seed.device.documents(folder)["f.txt"]["id"]
        assert seed.arm_fault("fail renameDocument 1 500")
        try:
            seed.device.rename_document(folder, document, "g.txt")
            raise AssertionError("the armed rename was not refused")
        except ServiceError:
            pass
        assert seed.refusals_of("renameDocument") == 1
        seed.device.rename_document(folder, document, "g.txt")
        assert "g.txt" in seed.device.documents(folder)
        assert seed.arm_fault("fail renameDocument 1 500") and seed.arm_fault("clear")
        seed.device.rename_document(folder, document, "h.txt")
        assert seed.refusals_of("renameDocument") == 1
        # One that spares this device's requests leaves them alone.
        assert seed.arm_fault(f"fail renameDocument 1 500 sparing {CLIENT_ID}")
        seed.device.rename_document(folder, document, "i.txt")
        assert seed.refusals_of("renameDocument") == 1 and "i.txt" in seed.device.documents(folder)
    finally:
        seed.stop_all()


CHECKS = [
    ("a save over a file a download replaces meanwhile", lambda workdir, build: check_save_over_a_download(workdir)),
    ("a removal of a file a download replaces meanwhile", lambda workdir, build: check_remove_a_download(workdir)),
    ("another device's upload and removal take what the service held",
     check_cloud_changes_take_what_the_service_held),
    ("the service's window proven: stored after the client's last look, not announced", check_window_proven),
    ("no window when the client had listed the version", check_window_not_proven_after_a_listing),
    ("the window proven while the client had not read the announcement",
     check_window_proven_while_the_announcement_is_unread),
    ("no window when the client had read the announcement", check_window_not_proven_after_the_announcement),
    ("each rule of the window refuses a record that misses it", lambda workdir, build: check_window_rules_on_records()),
    ("the pairings one computer may list, and each fault named", lambda workdir, build: check_pairing_rules_on_rows()),
    ("a fault handed to the emulator program refuses once", check_fault_file_refuses_once),
    ("the share rounds' agreement of disk and cloud, at each level",
     lambda workdir, build: check_share_agreement_on_views()),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    passed = failed = 0
    for name, check in CHECKS:
        workdir = tempfile.mkdtemp(prefix="quorvel-soakcheck-")
        try:
            check(workdir, os.path.abspath(args.build))
            passed += 1
            print(f"selfcheck: PASS {name}", flush=True)
        except Exception:  # noqa: BLE001 - each check reports on its own
            failed += 1
            print(f"selfcheck: FAIL {name}\n{traceback.format_exc()}", flush=True)
        finally:
            shutil.rmtree(workdir, ignore_errors=True)
    print(f"selfcheck: {passed} passed, {failed} failed", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
