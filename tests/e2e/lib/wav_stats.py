"""Prints the peak (0..1) and the longest run of silence (seconds; 50 ms
windows whose RMS level is below -60 dB) of a 16-bit WAV recording between
two times in seconds: wav_stats.py FILE FROM TO (TO < 0: to the end)."""
import math
import struct
import sys

path, t0, t1 = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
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
if not fmt or start is None or fmt[5] != 16:
    sys.exit("not a 16-bit WAV recording")
channels, rate = fmt[1], fmt[2]
frames = (len(data) - start) // (2 * channels)
a = max(0, int(t0 * rate))
b = frames if t1 < 0 else min(frames, int(t1 * rate))
vals = struct.unpack_from("<%dh" % ((b - a) * channels), data, start + a * 2 * channels) if b > a else ()
peak = max((abs(v) for v in vals), default=0) / 32768.0
window = int(0.05 * rate) * channels
longest = run = 0.0
for i in range(0, len(vals) - window + 1, window):
    chunk = vals[i:i + window]
    level = math.sqrt(sum(v * v for v in chunk) / len(chunk)) / 32768.0
    run = run + 0.05 if level < 0.001 else 0.0
    longest = max(longest, run)
print("%.4f %.2f %.1f" % (peak, longest, frames / rate))
