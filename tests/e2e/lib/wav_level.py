"""Prints the RMS level (0..1) of a 16-bit WAV recording between two file
offsets: wav_level.py FILE FROM TO. Offsets are clamped to the data and
aligned to whole frames; the recording may still be growing. With a fourth
argument, SECONDS: the level of the loudest stretch that long between them
(in steps of 50 ms; the whole span when it is shorter)."""
import itertools
import math
import struct
import sys

from wav_read import read_wav

path, a, b = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
window = float(sys.argv[4]) if len(sys.argv) > 4 else None
data, start, channels, rate, bits = read_wav(path)
if bits != 16:
    sys.exit("16-bit samples expected, got %d" % bits)
frame = channels * 2
a = max(start, a - (a - start) % frame)
b = min(len(data), b - (b - start) % frame)
n = (b - a) // 2
vals = struct.unpack("<%dh" % n, data[a:b]) if n > 0 else ()


# Running sums of the squares (whole numbers, so exact): the level of any
# stretch is then one subtraction, however long the recording has grown.
sums = [0]
sums.extend(itertools.accumulate(x * x for x in vals))


def rms(i, j):
    return math.sqrt((sums[j] - sums[i]) / (j - i)) / 32768.0 if j > i else 0.0


level = rms(0, n)
if window is not None:
    span, step = int(window * rate) * channels, int(0.05 * rate) * channels
    if span < n:
        level = max(rms(i, i + span) for i in range(0, n - span + 1, step))
print("%.6f %d" % (level, rate * frame))
