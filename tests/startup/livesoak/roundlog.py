"""A round's log: each step with the seconds since the round began, kept
for the failure report; safe to call from the round's threads."""
import threading
import time


class RoundLog:
    def __init__(self):
        self.started = time.time()
        self.lines = []
        self._lock = threading.Lock()

    def __call__(self, text):
        with self._lock:
            self.lines.append(f"  {time.time() - self.started:6.2f} s  {text}")
