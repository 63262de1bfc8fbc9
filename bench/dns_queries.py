#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Counts the DNS queries one run of tarmiq sends when its host name has many records: in
namespaces of its own (as root), a DNS server on 127.0.0.1 answers the host name with a chain
of ALIASES CNAME records and then RECORDS A records, over UDP (truncated when the answer does
not fit 512 bytes, so the resolver asks again over TCP) and TCP; the name service is DNS alone.
Prints the run's status and the queries the server saw.

Usage: dns_queries.py PROGRAM RECORDS [ALIASES]"""

import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading

HOST = "tarmiq-dns-host"


def Name(name):
    return b"".join(bytes([len(label)]) + label.encode() for label in name.split(".")) + b"\0"


def Answer(query, records, aliases):
    """Gives the answer to query: the question, the CNAME chain, then the A records."""
    identifier = query[:2]
    question_end = 12
    while query[question_end] != 0:
        question_end += query[question_end] + 1
    question = query[12:question_end + 5]
    # Aliases of the longest name DNS allows: 253 characters.
    names = [HOST] + [f"{'a' * 60}.{'b' * 60}.{'c' * 60}.{index:032d}.{HOST}"[-253:] for index in range(aliases)]
    answers = b""
    for owner, target in zip(names, names[1:]):
        data = Name(target)
        answers += Name(owner) + struct.pack(">HHIH", 5, 1, 60, len(data)) + data
    for index in range(records):
        answers += Name(names[-1]) + struct.pack(">HHIH", 1, 1, 60, 4) + bytes([10, index >> 16 & 255,
                                                                                 index >> 8 & 255, index & 255])
    header = identifier + struct.pack(">HHHHH", 0x8180, 1, aliases + records, 0, 0)
    return header + question + answers


class Server:
    def __init__(self, records, aliases):
        self.records, self.aliases, self.udp_queries, self.tcp_queries = records, aliases, 0, 0
        self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.udp.bind(("127.0.0.1", 53))
        self.tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.tcp.bind(("127.0.0.1", 53))
        self.tcp.listen(8)
        for serve in (self.ServeUdp, self.ServeTcp):
            threading.Thread(target=serve, daemon=True).start()

    def ServeUdp(self):
        while True:
            query, peer = self.udp.recvfrom(4096)
            self.udp_queries += 1
            answer = Answer(query, self.records, self.aliases)
            if len(answer) > 512:  # truncated: the resolver asks again over TCP
                answer = answer[:2] + struct.pack(">H", 0x8380) + struct.pack(">HHHH", 1, 0, 0, 0) + \
                    query[12:]
            self.udp.sendto(answer, peer)

    def ServeTcp(self):
        while True:
            connection, _ = self.tcp.accept()
            with connection:
                while True:
                    prefix = connection.recv(2)
                    if len(prefix) < 2:
                        break
                    (length,) = struct.unpack(">H", prefix)
                    query = b""
                    while len(query) < length:
                        query += connection.recv(length - len(query))
                    self.tcp_queries += 1
                    answer = Answer(query, self.records, self.aliases)
                    connection.sendall(struct.pack(">H", len(answer)) + answer)


def Inside(program, records, aliases, directory):
    subprocess.run(["hostname", HOST], check=True)
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    for name, text in (("resolv.conf", "nameserver 127.0.0.1\noptions attempts:1 timeout:2\n"),
                       ("nsswitch.conf", "hosts: dns\n")):
        path = os.path.join(directory, name)
        with open(path, "w") as handle:
            handle.write(text)
        subprocess.run(["mount", "--bind", path, "/etc/" + name], check=True)
    server = Server(records, aliases)
    run = subprocess.run([program, "10.255", "255.255.255.255"], capture_output=True)
    print(f"{records} records, {aliases} aliases: status {run.returncode}, {run.stdout[:20]!r}; "
          f"{server.udp_queries} UDP and {server.tcp_queries} TCP queries")
    return 0


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "--inside":
        return Inside(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
    if len(sys.argv) not in (3, 4) or not os.path.isfile(sys.argv[1]):
        sys.exit(__doc__.strip().splitlines()[-1])
    aliases = sys.argv[3] if len(sys.argv) == 4 else "0"
    if not (sys.argv[2].isdigit() and aliases.isdigit()):
        sys.exit(__doc__.strip().splitlines()[-1])
    # A query of the host name's own size, answered as the server would answer it.
    query = b"\0" * 12 + Name(HOST) + b"\0\1\0\1"
    if len(Answer(query, int(sys.argv[2]), int(aliases))) > 65535:
        sys.exit("the answer must fit one DNS message over TCP (65,535 bytes): at most about 2,100 records")
    with tempfile.TemporaryDirectory() as directory:
        return subprocess.run(["unshare", "--uts", "--mount", "--net", "--", sys.executable, os.path.abspath(__file__),
                               "--inside", os.path.abspath(sys.argv[1]), sys.argv[2], aliases, directory]).returncode


if __name__ == "__main__":
    sys.exit(main())
