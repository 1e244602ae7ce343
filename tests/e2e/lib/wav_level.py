"""Prints the RMS level (0..1) of a 16-bit WAV recording between two file
offsets: wav_level.py FILE FROM TO. Offsets are clamped to the data and
aligned to whole frames; the recording may still be growing. With a fourth
argument, SECONDS: the level of the loudest stretch that long between them
(in steps of 50 ms; the whole span when it is shorter)."""
import math
import struct
import sys

path, a, b = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
window = float(sys.argv[4]) if len(sys.argv) > 4 else None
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
channels, rate, bits = fmt[1], fmt[2], fmt[5]
if bits != 16:
    sys.exit("16-bit samples expected, got %d" % bits)
frame = channels * 2
a = max(start, a - (a - start) % frame)
b = min(len(data), b - (b - start) % frame)
n = (b - a) // 2
vals = struct.unpack("<%dh" % n, data[a:b]) if n > 0 else ()


def rms(v):
    return math.sqrt(sum(x * x for x in v) / len(v)) / 32768.0 if v else 0.0


level = rms(vals)
if window is not None:
    span, step = int(window * rate) * channels, int(0.05 * rate) * channels
    if span < n:
        level = max(rms(vals[i:i + span]) for i in range(0, n - span + 1, step))
print("%.6f %d" % (level, rate * frame))
