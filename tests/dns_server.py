#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Inside a network namespace of a test's own: brings up the loopback interface, serves DNS on
127.0.0.1 port 53 (UDP and TCP) as MODE says, then runs COMMAND with the server running and
exits with its status. TQ_CHILD_PRELOAD, when set, is preloaded into COMMAND alone.
TQ_CHILD_SIGALRM sets what COMMAND starts with, as a caller hands it over through exec: "ignore"
(SIGALRM ignored), "block" (blocked), "alarm:SECONDS" (a timer of the caller's that fires
once) or "interval:SECONDS" (SIGALRM ignored and a timer that fires every SECONDS).
TQ_SIGNALS sends COMMAND signals of this process's while it runs, each "AT:NAME" (at AT seconds
from its start) or "FROM-TO/EVERY:NAME" (a stream), separated by commas; how many were sent is
written to the file TQ_SENT. TQ_RECEIVED, when set, is the file that every byte the held TCP
connections of mode hold sent is written to, once COMMAND has ended.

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


# What the held connections sent, in the order it came.
received = bytearray()
received_lock = threading.Lock()


def Record(connection):
    """Keeps what a held connection sends, never answering it."""
    while chunk := connection.recv(4096):
        with received_lock:
            received.extend(chunk)


def ServeTcp(server, mode, delay, address):
    held = []
    while True:
        connection, _ = server.accept()
        held.append(connection)  # never closed: a held connection stays open until the end
        if mode == "slow":
            threading.Thread(target=AnswerOverTcp, args=(connection, delay, address), daemon=True).start()
        else:
            threading.Thread(target=Record, args=(connection,), daemon=True).start()


def HandOver(setting):
    """Sets up SIGALRM as setting (TQ_CHILD_SIGALRM) says, in the child before its exec."""
    kind, _, seconds = setting.partition(":")
    if kind in ("ignore", "interval"):
        signal.signal(signal.SIGALRM, signal.SIG_IGN)
    if kind == "block":
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGALRM})
    if kind in ("alarm", "interval"):
        signal.setitimer(signal.ITIMER_REAL, float(seconds), float(seconds) if kind == "interval" else 0)


def Send(command, schedule):
    """Sends command the signals of schedule (TQ_SIGNALS) while it runs."""
    started = time.monotonic()
    sent = 0
    for item in filter(None, schedule.split(",")):
        when, name = item.split(":")
        number = getattr(signal, "SIG" + name)
        start, _, rest = when.partition("-")
        end, every = rest.split("/") if rest else (start, "1")
        at = started + float(start)
        while at <= started + float(end) and command.poll() is None:
            time.sleep(max(0.0, at - time.monotonic()))
            try:
                os.kill(command.pid, number)
                sent += 1
            except ProcessLookupError:
                break
            at += float(every)
    if os.environ.get("TQ_SENT"):
        with open(os.environ["TQ_SENT"], "w") as count:
            count.write(str(sent))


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
    command = subprocess.Popen(arguments, env=environment, preexec_fn=lambda: HandOver(os.environ.get("TQ_CHILD_SIGALRM", "")))
    Send(command, os.environ.get("TQ_SIGNALS", ""))
    status = command.wait()
    if os.environ.get("TQ_RECEIVED"):
        time.sleep(0.2)  # what the command wrote just before its end reaches the recording thread
        with received_lock, open(os.environ["TQ_RECEIVED"], "wb") as record:
            record.write(received)
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main())
