#!/usr/bin/python3
"""Starts the built Setwright twice under one home folder, without a device:
the first waits in its "Can not connect to ZEQ" box, the second must end at
once while the first keeps running. The first is then ended by its id."""
import fcntl
import os
import subprocess
import sys
import tempfile
import time

LOCK = "/var/tmp/juceAppLock_Setwright" if os.path.isdir("/var/tmp") else "/tmp/juceAppLock_Setwright"


def held_by_other():
    """True while another process holds the single-instance lock."""
    try:
        fd = os.open(LOCK, os.O_RDWR)
    except OSError:
        return False
    try:
        fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        fcntl.lockf(fd, fcntl.LOCK_UN)
        return False
    except OSError:
        return True
    finally:
        os.close(fd)


def main():
    program = sys.argv[1]
    home = tempfile.mkdtemp(prefix="setwright-home-")
    env = dict(os.environ, HOME=home, ZEQ_D2XX_LIBRARY=os.path.join(home, "no-driver.so"))
    first = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while not held_by_other():
            if first.poll() is not None:
                print("first instance ended early with", first.returncode)
                return 1
            if time.monotonic() > deadline:
                print("first instance never took its lock")
                return 1
            time.sleep(0.05)

        second = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            code = second.wait(timeout=60)
        except subprocess.TimeoutExpired:
            second.kill()
            second.wait()
            print("second instance kept running")
            return 1
        if code != 0:
            print("second instance ended with", code)
            return 1
        if first.poll() is not None:
            print("first instance ended with the second")
            return 1
        print("second instance ended at once; first still running")
        return 0
    finally:
        if first.poll() is None:
            os.kill(first.pid, 15)
            try:
                first.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.kill(first.pid, 9)
                first.wait()
        subprocess.run(["rm", "-rf", home])


if __name__ == "__main__":
    sys.exit(main())
