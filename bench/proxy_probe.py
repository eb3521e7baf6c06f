#!/usr/bin/env python3
"""How old is the picture a viewer gets through the proxy?

Watches the origin's slide.jpg (every publishing step renames a new file over it) and
notes when each version appeared; meanwhile fetches /slide.jpg through the proxy ten times
a second, as a viewer would, and matches each answer to the version it holds. The age of
an answer is the time it arrived less the time its version was published.

    proxy_probe.py ORIGIN_FOLDER PROXY_PORT SECONDS
Prints one line of numbers: answers, answers not matched to a version, publishing steps
while probing, and the age's median, 99th percentile and maximum in seconds.
"""
import hashlib
import http.client
import os
import sys
import threading
import time


def watch(path, versions, stop):
    seen = None
    while not stop.is_set():
        try:
            st = os.stat(path)
            key = (st.st_ino, st.st_mtime_ns)
            if key != seen:
                with open(path, "rb") as f:
                    digest = hashlib.sha1(f.read()).hexdigest()
                seen = key
                versions.append((st.st_mtime_ns / 1e9, digest))
        except OSError:
            pass
        time.sleep(0.005)


def probe(port, seconds):
    answers = []
    end = time.time() + seconds
    while time.time() < end:
        try:
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            conn.request("GET", "/slide.jpg")
            response = conn.getresponse()
            body = response.read()
            if response.status == 200:
                answers.append((time.time(), hashlib.sha1(body).hexdigest()))
            conn.close()
        except OSError:
            pass
        time.sleep(0.1)
    return answers


def age_of(arrived, digest, versions):
    # The newest publication of these bytes that came before the answer arrived.
    for published, version in reversed(versions):
        if version == digest and published <= arrived:
            return arrived - published
    return None


def main():
    folder, port, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    versions, stop = [], threading.Event()
    watcher = threading.Thread(target=watch, args=(os.path.join(folder, "slide.jpg"), versions, stop))
    watcher.start()
    time.sleep(1.5)  # the version being served when probing starts must be known
    start = time.time()
    answers = probe(port, seconds)
    stop.set()
    watcher.join()
    ages = sorted(a for a in (age_of(t, d, versions) for t, d in answers) if a is not None)
    publishes = sum(1 for published, _ in versions if published >= start)
    if not ages:
        print(f"{len(answers)} {len(answers)} {publishes} - - -")
        return
    p99 = ages[min(len(ages) - 1, int(len(ages) * 0.99))]
    print(f"{len(answers)} {len(answers) - len(ages)} {publishes} "
          f"{ages[len(ages) // 2]:.2f} {p99:.2f} {ages[-1]:.2f}")


if __name__ == "__main__":
    main()
