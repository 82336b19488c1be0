#!/usr/bin/env python3
"""A raw TCP peer for the socket engine's tests: 127.0.0.1 only, on a free port.

    rawserver.py MODE [--bytes N] [--after SECONDS] [--chunk N]

Prints "port N" once listening, then "closed BYTES MD5" each time a connection ends (the bytes it
read from that connection and their MD5 digest), all on stdout, flushed. Modes:

    echo       writes back everything it reads
    bytewise   echo, one byte per write, with Nagle off so the bytes leave one by one
    coalesce   echo, gathering what arrives for 50 ms and writing it back in one go
    count      reads to the end, writes nothing
    close      writes --bytes N pattern bytes (byte i is i % 251) in one go, then closes
    silence    reads and discards, writes nothing; with --after S one byte after S seconds
    noread     accepts and never reads; its receive buffer is --chunk bytes (default 4096)

Runs until killed.
"""

import argparse
import hashlib
import socket
import sys
import threading
import time


def report(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def pattern(count):
    return (bytes(range(251)) * (count // 251 + 1))[:count]


class Link:
    """One accepted connection with its read tally."""

    def __init__(self, conn):
        self.conn = conn
        self.read = 0
        self.digest = hashlib.md5()

    def recv(self, size=65536):
        try:
            data = self.conn.recv(size)
        except OSError:
            return b""
        self.read += len(data)
        self.digest.update(data)
        return data

    def finish(self):
        try:
            self.conn.close()
        finally:
            report("closed %d %s" % (self.read, self.digest.hexdigest()))


def serve_echo(link, args):
    while True:
        data = link.recv()
        if not data:
            return
        link.conn.sendall(data)


def serve_bytewise(link, args):
    link.conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    while True:
        data = link.recv()
        if not data:
            return
        for i in range(len(data)):
            link.conn.sendall(data[i:i + 1])


def serve_coalesce(link, args):
    link.conn.settimeout(0.05)
    held = bytearray()
    while True:
        try:
            data = link.recv()
            if not data:
                break
            held += data
            continue
        except socket.timeout:
            pass
        if held:
            link.conn.sendall(bytes(held))
            held.clear()
    if held:
        link.conn.sendall(bytes(held))


def serve_count(link, args):
    while link.recv():
        pass


def serve_close(link, args):
    if args.bytes:
        link.conn.sendall(pattern(args.bytes))


def serve_silence(link, args):
    if args.after is not None:
        def tick():
            time.sleep(args.after)
            try:
                link.conn.sendall(b"\x01")
            except OSError:
                pass
        threading.Thread(target=tick, daemon=True).start()
    while link.recv():
        pass


def serve_noread(link, args):
    while True:
        time.sleep(3600)


MODES = {
    "echo": serve_echo,
    "bytewise": serve_bytewise,
    "coalesce": serve_coalesce,
    "count": serve_count,
    "close": serve_close,
    "silence": serve_silence,
    "noread": serve_noread,
}


def handle(conn, args):
    link = Link(conn)
    try:
        MODES[args.mode](link, args)
    except OSError:
        pass
    finally:
        link.finish()


def main():
    parser = argparse.ArgumentParser(description="raw TCP peer for the socket engine tests")
    parser.add_argument("mode", choices=sorted(MODES))
    parser.add_argument("--bytes", type=int, default=0)
    parser.add_argument("--after", type=float, default=None)
    parser.add_argument("--chunk", type=int, default=4096)
    args = parser.parse_args()

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if args.mode == "noread":
        # Set before listening so that accepted sockets inherit the small window.
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, args.chunk)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    report("port %d" % listener.getsockname()[1])
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=handle, args=(conn, args), daemon=True).start()


if __name__ == "__main__":
    main()
