"""The soak's user's hands on the disk: a save over a file and a removal,
each made so that the version it replaces is the one it reports, whatever
the client moves into place meanwhile (selfcheck.py stages both)."""
import hashlib
import os
import time


def md5(data):
    return hashlib.md5(data).hexdigest()


def save_over(path, make, create=True):
    """Saves a file as a user's editor saves over whatever it holds; returns
    (the bytes replaced, the bytes written), or (None, None) when the file is
    not there and create is off. The bytes replaced are read through the
    same open file that is then cut and written: the client moves a
    download into place by renaming, so a version it moves in at that name
    just before is the one read and written over (gone by the user's hand),
    and one it moves in just after stays whole. Reading by name and then
    opening the name again for writing would count the one and destroy the
    other. make(old) gives the bytes to write (old is b"" for a new file)."""
    try:
        fd = os.open(path, os.O_RDWR | (os.O_CREAT if create else 0), 0o666)
    except FileNotFoundError:
        return None, None
    with os.fdopen(fd, "r+b") as f:
        old = f.read()
        data = make(old)
        f.seek(0)
        f.truncate()
        f.write(data)
    return old, data


def remove_file(path, aside, meanwhile=lambda: None):
    """Removes a file as a user does; returns the bytes removed, or None
    when nothing was there. The file is renamed out of its folder into
    aside (a directory of the same file system that no client watches) in
    one step and read there: the client moves a download into place by
    renaming (the disk's version renamed aside, the cloud's renamed in), so
    reading by name and then removing by name could count the disk's
    version as removed while the removal took the cloud's version moved in
    between. To the client a file renamed out of its folder is a file
    removed. meanwhile() runs between the choice of the file and its
    removal."""
    meanwhile()
    os.makedirs(aside, exist_ok=True)
    taken = os.path.join(aside, str(time.monotonic_ns()))
    try:
        os.rename(path, taken)
    except FileNotFoundError:
        return None
    try:
        with open(taken, "rb") as f:
            return f.read()
    finally:
        os.remove(taken)
