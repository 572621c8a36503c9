#!/usr/bin/env python3
"""The serial port bound to a pseudo-terminal, end to end, with a client written against the
host's own termios: velk-headless --serial-pty runs the monitor, whose recv takes a file that this
script sends in the packet file transfer, and whose send gives it back, byte for byte.

Usage: serial_pty_test.py VELK_HEADLESS RUN_DIR
"""
import os
import random
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import tty

PAYLOAD = 256
PACKET = PAYLOAD + 2
MAGIC = b"MXQ7.FHEADER"
TIMEOUT = 20.0  # seconds of host time for any one answer


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def packet(payload):
    payload = payload.ljust(PAYLOAD, b"\0")
    crc = crc16(payload)
    return payload + bytes([crc & 0xFF, crc >> 8])


def header(name, length):
    return packet(name.ljust(16, b"\0") + length.to_bytes(4, "little") + MAGIC)


def read_exactly(fd, count):
    data = b""
    deadline = time.monotonic() + TIMEOUT
    while len(data) < count:
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError("waited %.0f s for %d bytes, got %r" % (TIMEOUT, count, data))
        if select.select([fd], [], [], left)[0]:
            data += os.read(fd, count - len(data))
    return data


def expect_ok(fd, what):
    answer = read_exactly(fd, 2)
    if answer != b"OK":
        raise AssertionError("%s: the firmware answered %r, not OK" % (what, answer))


def send_file(fd, name, data):
    os.write(fd, header(name, len(data)))
    expect_ok(fd, "header")
    for at in range(0, max(len(data), 1), PAYLOAD):
        os.write(fd, packet(data[at:at + PAYLOAD]))
        expect_ok(fd, "data packet at %d" % at)


def take_packet(fd, what):
    got = read_exactly(fd, PACKET)
    payload = got[:PAYLOAD]
    if got[PAYLOAD] | got[PAYLOAD + 1] << 8 != crc16(payload):
        raise AssertionError("%s: bad checksum" % what)
    return payload


def receive_file(fd):
    head = take_packet(fd, "header")
    if head[20:32] != MAGIC:
        raise AssertionError("not a file header: %r" % head[:32])
    name = head[:16].split(b"\0")[0]
    length = int.from_bytes(head[16:20], "little")
    os.write(fd, b"OK")
    data = b""
    while True:  # at least one data packet, even for no bytes
        data += take_packet(fd, "data packet at %d" % len(data))
        os.write(fd, b"OK")
        if len(data) >= length:
            return name, data[:length]


def key_script(start, text):
    """Key presses and releases that type text (lower case, digits, spaces, Enter)."""
    names = {" ": "space", "\n": "enter"}
    lines, time_at = [], start
    for ch in text:
        key = names.get(ch, ch)
        lines.append("%.3f press %s" % (time_at, key))
        lines.append("%.3f release %s" % (time_at + 0.04, key))
        time_at += 0.08
    return "\n".join(lines) + "\n"


def main():
    headless, run_dir = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="velk-pty-")
    try:
        folder = os.path.join(work, "run")
        shutil.copytree(run_dir, folder)
        rng = random.Random(20)
        sent = bytes(rng.randrange(256) for _ in range(600))  # two whole packets and a part
        keys = os.path.join(work, "keys.txt")
        with open(keys, "w") as f:
            # recv at 1 s; the file is in by then, and send gives it back from 4 s on.
            f.write(key_script(1.0, "recv\n") + key_script(4.0, "send back 8000 %x\n" % len(sent)))
        proc = subprocess.Popen([headless, "--dir", folder, "--realtime", "--seconds", "9",
                                 "--serial-pty", "--keys", "@" + keys],
                                stdout=subprocess.PIPE, text=True)
        try:
            line = proc.stdout.readline().strip()
            prefix = "Serial port bound to "
            if not line.startswith(prefix):
                raise AssertionError("no pseudo-terminal path on stdout: %r" % line)
            fd = os.open(line[len(prefix):], os.O_RDWR | os.O_NOCTTY)
            tty.setraw(fd, termios.TCSANOW)
            send_file(fd, b"PTY.BIN", sent)
            name, back = receive_file(fd)
            if name != b"back":
                raise AssertionError("send named the file %r" % name)
            if back != sent:
                first = next(i for i in range(min(len(back), len(sent)) + 1)
                             if i >= min(len(back), len(sent)) or back[i] != sent[i])
                raise AssertionError("%d bytes came back for %d sent; first difference at %d"
                                     % (len(back), len(sent), first))
            os.close(fd)
            status = proc.wait(timeout=60)
            if status != 0:
                raise AssertionError("velk-headless ended with status %d" % status)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        print("600 bytes went to recv through the pseudo-terminal and came back from send")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except AssertionError as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
