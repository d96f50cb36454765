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

Usage: selfcheck.py --build BUILD (the emulator program is taken from it).
Prints "selfcheck: N passed, M failed".
"""
import argparse
import os
import shutil
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import livesoak  # noqa: E402
from livesoak import PASSWORD, REALM, USER, Seed, md5, save_over  # noqa: E402
from otherdevice import OtherDevice, ha1  # noqa: E402


class ClientStandIn(OtherDevice):
    """Stores versions as the client under test would: another client id."""

    def new_session(self):
        super().new_session()
        self.http.headers["X-Client-Id"] = "selfcheck-client"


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


def check_cloud_changes_take_what_the_service_held(workdir, build):
    seed = Seed(0, build, os.environ.get("DISPLAY", ""), None, None, workdir, 1)
    try:
        seed.start_emulator()
        ca = os.path.join(seed.data, "tls", "ca.pem")
        seed.device = OtherDevice(seed.base, ca, USER, ha1(USER, REALM, PASSWORD))
        client = ClientStandIn(seed.base, ca, USER, ha1(USER, REALM, PASSWORD))
        root = seed.device.folder_id("vmos")
        folder = seed.device.new_folder(root, "Selfcheck")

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


CHECKS = [
    ("a save over a file a download replaces meanwhile", lambda workdir, build: check_save_over_a_download(workdir)),
    ("another device's upload and removal take what the service held",
     check_cloud_changes_take_what_the_service_held),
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
