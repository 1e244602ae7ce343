#!/usr/bin/env python3
"""One request to the game's developer command server; prints its answer.

usage: dev_request.py SOCKET COMMAND [NAME=TYPE:VALUE ...]
TYPE is i (int), d (double) or s (string). Exits 0 for an answer that
starts with "k", 1 for any other answer, 2 when no answer came in 60 s.
"""
import socket
import struct
import sys


def short(text):
    b = text.encode()
    return bytes([len(b)]) + b


def main():
    path, command = sys.argv[1], sys.argv[2]
    msg = short(command)
    for arg in sys.argv[3:]:
        name, typed = arg.split("=", 1)
        kind, value = typed.split(":", 1)
        msg += short(name) + kind.encode()
        if kind == "i":
            msg += struct.pack("<i", int(value))
        elif kind == "d":
            msg += struct.pack("<d", float(value))
        else:
            msg += short(value)
    s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    s.settimeout(60)
    s.connect(path)
    s.send(msg)
    try:
        answer = s.recv(4096).decode(errors="replace")
    except socket.timeout:
        print("no answer in 60 s")
        return 2
    print(answer)
    return 0 if answer.startswith("k") else 1


sys.exit(main())
