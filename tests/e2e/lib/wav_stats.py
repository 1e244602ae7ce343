"""Prints the peak (0..1) and the longest run of silence (seconds; 50 ms
windows whose RMS level is below -60 dB) of a 16-bit WAV recording between
two times in seconds: wav_stats.py FILE FROM TO (TO < 0: to the end)."""
import math
import struct
import sys

from wav_read import read_wav

path, t0, t1 = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
data, start, channels, rate, bits = read_wav(path)
if bits != 16:
    sys.exit("not a 16-bit WAV recording")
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
