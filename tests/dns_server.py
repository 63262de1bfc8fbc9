#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Inside a network namespace of a test's own: brings up the loopback interface, serves DNS on
127.0.0.1 port 53 (UDP and TCP) as MODE says, then runs COMMAND with the server running and
exits with its status. TQ_CHILD_PRELOAD, when set, is preloaded into COMMAND alone; with
TQ_ALARM_AFTER set to SECONDS, COMMAND is sent a SIGALRM of this process's after that many
seconds, unless it has ended.

Modes:
  no-ipv4           every name exists, without any record of the type asked for
  hold              UDP answers come truncated; a TCP connection is taken and never answered
  slow SECONDS ADDR UDP answers come truncated; over TCP, each answer after SECONDS, A record ADDR

Usage: dns_server.py MODE [SECONDS ADDRESS] COMMAND..."""

import fcntl
import os
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

SIOCSIFFLAGS = 0x8914
IFF_UP, IFF_LOOPBACK, IFF_RUNNING = 0x1, 0x8, 0x40


def LoopbackUp():
    """As "ip link set lo up", which another system's root may lack."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as control:
        fcntl.ioctl(control, SIOCSIFFLAGS, struct.pack("16sH14x", b"lo", IFF_UP | IFF_LOOPBACK | IFF_RUNNING))


def Question(query):
    """Gives the query's question section: the name, its type and class."""
    end = 12
    while query[end] != 0:
        end += query[end] + 1
    return query[12:end + 5]


def Reply(query, flags, address=None):
    """Gives the reply to query with the given header flags, and an A record if address is given."""
    answers = b""
    if address is not None:
        answers = b"\xc0\x0c" + struct.pack(">HHIH", 1, 1, 60, 4) + socket.inet_aton(address)
    return query[:2] + struct.pack(">HHHHH", flags, 1, int(address is not None), 0, 0) + Question(query) + answers


ANSWER, TRUNCATED = 0x8180, 0x8380


def ServeUdp(server, mode):
    while True:
        query, peer = server.recvfrom(4096)
        server.sendto(Reply(query, ANSWER if mode == "no-ipv4" else TRUNCATED), peer)


def AnswerOverTcp(connection, delay, address):
    """Answers each query the connection brings, in turn, after delay seconds: a question for an
    A record with address, any other with no record (a resolver may ask for A and AAAA at once,
    on the same connection)."""
    while (prefix := connection.recv(2)) and len(prefix) == 2:
        (length,) = struct.unpack(">H", prefix)
        query = b""
        while len(query) < length:
            query += connection.recv(length - len(query))
        time.sleep(delay)
        (record_type,) = struct.unpack(">H", Question(query)[-4:-2])
        reply = Reply(query, ANSWER, address if record_type == 1 else None)
        connection.sendall(struct.pack(">H", len(reply)) + reply)


def ServeTcp(server, mode, delay, address):
    held = []
    while True:
        connection, _ = server.accept()
        held.append(connection)  # never closed: a held connection stays open until the end
        if mode == "slow":
            threading.Thread(target=AnswerOverTcp, args=(connection, delay, address), daemon=True).start()


def main():
    arguments = sys.argv[1:]
    if not arguments or arguments[0] not in ("no-ipv4", "hold", "slow"):
        sys.exit(__doc__.strip().splitlines()[-1])
    mode = arguments.pop(0)
    delay, address = (float(arguments.pop(0)), arguments.pop(0)) if mode == "slow" else (0, None)
    LoopbackUp()
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("127.0.0.1", 53))
    tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    tcp.bind(("127.0.0.1", 53))
    tcp.listen(8)
    threading.Thread(target=ServeUdp, args=(udp, mode), daemon=True).start()
    threading.Thread(target=ServeTcp, args=(tcp, mode, delay, address), daemon=True).start()
    environment = dict(os.environ)
    if environment.get("TQ_CHILD_PRELOAD"):
        environment["LD_PRELOAD"] = environment["TQ_CHILD_PRELOAD"]
    command = subprocess.Popen(arguments, env=environment)
    if environment.get("TQ_ALARM_AFTER"):
        try:
            command.wait(timeout=float(environment["TQ_ALARM_AFTER"]))
        except subprocess.TimeoutExpired:
            command.send_signal(signal.SIGALRM)
    status = command.wait()
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main())
