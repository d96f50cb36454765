#!/usr/bin/env python3
"""A busy folder, live: the real quorvel-sync program against the real
quorvel-emulator program, set up as the live soak sets up a seed (private
home, bus, keyring, sign-in through the window).

The default folder holds more files than one listing page and is synced.
The client is stopped, the disk gains files, the client starts again, and
from then on, for --seconds, another device adds a file to that folder
every 200 ms while the disk adds one every second. Every file of either
side must be on both sides within --limit seconds of its write (the disk's
through the emulator's record of the client's upload, the other device's
by the disk), and both sides must end equal. The listing requests the
client sent (levels listed, and document pages with the one-name
questions of uploads, from the emulator's log) are printed per minute;
more than --most-listings levels listed in a minute fails.

Usage: livestream.py --build BUILD [--seconds 30] [--files 1100]
Prints "livestream: ..." lines and a closing verdict.
"""
import argparse
import os
import re
import shutil
import sys
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from livesoak import Display, Seed, make_workroot, md5, prepare_trust  # noqa: E402
from otherdevice import CLIENT_ID, OtherDevice  # noqa: E402
from setuprounds import SeedFailure  # noqa: E402

# A level's listing asks for its subfolders once ("folders") and for its
# documents a page at a time ("queryFolder", which also answers the
# question for one name an upload asks first).
LEVEL = re.compile(rb"^quorvel-emulator: (folders|folderpath) -> ")
PAGE = re.compile(rb"^quorvel-emulator: queryFolder -> ")
CHANGE = re.compile(rb"^quorvel-emulator: change \S+ \S+ in \S+ md5 (\S+) took \S+ by (\S+) arrived (\d+)#")


class Stream(Seed):
    def __init__(self, build, display, certs, tls, workroot, seconds, files, limit, most):
        super().__init__(1, build, display, certs, tls, workroot, rounds=1, setup_kinds=[])
        self.seconds, self.files, self.limit, self.most = seconds, files, limit, most
        self.written = {}       # name -> (time written, md5, side)
        self.arrived = {}       # name -> time on both sides
        self.listings = []      # (time, levels listed so far, document pages and name questions so far)
        self.log_offset = 0
        self.listing_count = 0
        self.page_count = 0
        self.uploaded_at = {}   # md5 -> when the client's upload of it arrived

    def read_emulator_log(self):
        path = os.path.join(self.run, "emulator.log")
        with open(path, "rb") as f:
            f.seek(self.log_offset)
            chunk = f.read()
        end = chunk.rfind(b"\n") + 1
        self.log_offset += end
        for line in chunk[:end].split(b"\n"):
            if LEVEL.match(line):
                self.listing_count += 1
            elif PAGE.match(line):
                self.page_count += 1
            change = CHANGE.match(line)
            if change and change.group(2).decode() != CLIENT_ID:
                self.uploaded_at.setdefault(change.group(1).decode(), int(change.group(3)) / 1000.0)

    def watch(self, stop):
        """Notes, twice a second, which written files are on both sides."""
        while not stop.is_set():
            self.read_emulator_log()
            self.listings.append((time.time(), self.listing_count, self.page_count))
            present = set(os.listdir(self.sync))
            for name, (when, digest, side) in list(self.written.items()):
                if name in self.arrived:
                    continue
                if side == "disk" and digest in self.uploaded_at:
                    self.arrived[name] = self.uploaded_at[digest]
                elif side == "cloud" and name in present:
                    try:
                        with open(os.path.join(self.sync, name), "rb") as f:
                            if md5(f.read()) == digest:
                                self.arrived[name] = time.time()
                    except OSError:
                        pass
            stop.wait(0.5)

    def disk_writer(self, stop, serial):
        while not stop.is_set():
            serial[0] += 1
            name = f"disk {serial[0]}.txt"
            data = f"written on the disk, {serial[0]}, {time.time()}\n".encode()
            self.written[name] = (time.time(), md5(data), "disk")
            with open(os.path.join(self.sync, name), "wb") as f:
                f.write(data)
            stop.wait(1.0)

    def run_stream(self):
        self.start_desktop()
        shutil.copytree(self.tls, os.path.join(self.data, "tls"))
        self.start_emulator()
        self.sign_in_first(OtherDevice)
        began = time.time()
        for i in range(self.files):
            self.device.upload(self.root_id, f"seeded {i:05}.txt", f"seeded file {i}\n".encode())
        print(f"livestream: {self.files} files stored by the other device in {time.time() - began:.0f} s",
              flush=True)
        end = time.time() + 300
        while sum(1 for n in os.listdir(self.sync) if n.startswith("seeded ")) < self.files:
            if time.time() > end:
                raise SeedFailure("the seeded files did not come down within 5 minutes")
            time.sleep(1)
        print(f"livestream: synced after {time.time() - began:.0f} s", flush=True)
        time.sleep(5)

        self.stop_client()
        for i in range(20):
            name = f"while stopped {i}.txt"
            data = f"written while the client was stopped, {i}\n".encode()
            self.written[name] = (time.time(), md5(data), "disk")
            with open(os.path.join(self.sync, name), "wb") as f:
                f.write(data)
        self.read_emulator_log()
        self.restart_client()
        stop = threading.Event()
        serial = [0]
        watcher = threading.Thread(target=self.watch, args=(stop,))
        disk = threading.Thread(target=self.disk_writer, args=(stop, serial))
        watcher.start()
        disk.start()
        started = time.time()
        count = 0
        try:
            while time.time() - started < self.seconds:
                count += 1
                name = f"other device {count}.txt"
                data = f"stored by the other device, {count}, {time.time()}\n".encode()
                self.written[name] = (time.time(), md5(data), "cloud")
                self.device.upload(self.root_id, name, data)
                pause = started + count * 0.2 - time.time()
                if pause > 0:
                    time.sleep(pause)
        finally:
            stop_disk = disk
            stop.set()
            stop_disk.join()
        stop.clear()
        watcher = threading.Thread(target=self.watch, args=(stop,))
        watcher.start()
        deadline = time.time() + self.limit + 5
        while time.time() < deadline and len(self.arrived) < len(self.written):
            time.sleep(1)
        stop.set()
        watcher.join()
        stream_end = time.time()

        # Listing requests per minute of the stream and after it.
        levels, pages = [], []
        first = next((i for i, (t, _, _) in enumerate(self.listings) if t >= started), 0)
        mark = self.listings[first]
        for sample in self.listings[first:]:
            if sample[0] >= mark[0] + 60:
                levels.append(sample[1] - mark[1])
                pages.append(sample[2] - mark[2])
                mark = sample
        levels.append(self.listings[-1][1] - mark[1])
        pages.append(self.listings[-1][2] - mark[2])
        print(f"livestream: {count} files from the other device, {serial[0] + 20} from the disk, "
              f"{len(self.arrived)} of {len(self.written)} on both sides; per minute: levels listed {levels}, "
              f"document pages and name questions {pages}", flush=True)
        late = []
        worst = 0.0
        for name, (when, _, side) in sorted(self.written.items()):
            took = self.arrived.get(name, stream_end + 1e6) - when
            worst = max(worst, took)
            if took > self.limit:
                late.append(f"{name} ({side}, {'never' if name not in self.arrived else f'{took:.0f} s'})")
        print(f"livestream: slowest file on both sides after {worst:.1f} s", flush=True)
        if late:
            raise SeedFailure(f"{len(late)} files not on both sides within {self.limit} s of their write: "
                              + ", ".join(late[:20]))
        if max(levels) > self.most:
            raise SeedFailure(f"more than {self.most} levels listed in a minute: {levels}")
        disk_view, cloud_view = self.settle()
        if disk_view != cloud_view:
            only_disk = sorted(set(disk_view) - set(cloud_view))[:10]
            only_cloud = sorted(set(cloud_view) - set(disk_view))[:10]
            raise SeedFailure(f"disk and cloud differ at the end: disk only {only_disk}, cloud only {only_cloud}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--files", type=int, default=1100, help="files in the folder before the stream")
    parser.add_argument("--limit", type=int, default=60, help="seconds from a write to both sides")
    parser.add_argument("--most-listings", type=int, default=12, help="levels listed a minute at most")
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("livestream: needs root (the client trusts the emulator's CA through a private mount)")
        return 77
    workroot = make_workroot("quorvel-livestream-")
    display = Display(workroot)
    failure = None
    stream = None
    try:
        certs, tls = prepare_trust(args.build, workroot)
        stream = Stream(args.build, display.name, certs, tls, workroot, args.seconds, args.files, args.limit,
                        args.most_listings)
        stream.run_stream()
    except SeedFailure as e:
        failure = str(e)
    except Exception:  # noqa: BLE001 - a broken run is a failing run
        failure = traceback.format_exc()
    finally:
        if stream:
            stream.stop_all()
        display.stop()
    if failure is None:
        shutil.rmtree(workroot, ignore_errors=True)
        print("livestream: passed", flush=True)
        return 0
    print(f"livestream: FAILED: {failure}\n  logs in {workroot}", flush=True)
    return 1


if __name__ == "__main__":
    sys.exit(main())
