"""Reads a WAV recording: read_wav(path) gives (data, start, channels,
rate, bits), with data the file's bytes and start the offset of its samples.
Ends the program with a message when the file is not a WAV recording."""
import struct
import sys


def read_wav(path):
    data = open(path, "rb").read()
    pos, fmt, start = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", data[pos + 8:pos + 24])
        if tag == b"data":
            start = pos + 8
            break
        pos += 8 + size
    if not fmt or start is None:
        sys.exit("not a WAV recording")
    return data, start, fmt[1], fmt[2], fmt[5]
