"""Pixel checks on the game's screenshots for the end-to-end tests.

  pictures.py changed A.png B.png [X0 Y0 X1 Y1]
      how many pixels of the box (the whole picture by default; X1, Y1
      excluded) differ far between the two pictures (the sum of the three
      channels' differences above 60)
  pictures.py map A.png X0 Y0 X1 Y1
      the share (0..1) of the box's pixels in the developer map's colours:
      land (r = 3/4 g, b = g/2), water (30, 70, 170) or lava (220, 60, 20)
"""
import subprocess
import sys


def picture(path):
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6", fields[0]
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:pos + 1 + w * h * 3]


def box(args, w, h):
    return [int(v) for v in args] if args else [0, 0, w, h]


def changed(a_path, b_path, *area):
    wa, ha, a = picture(a_path)
    wb, hb, b = picture(b_path)
    assert (wa, ha) == (wb, hb), "picture sizes differ"
    x0, y0, x1, y1 = box(area, wa, ha)
    n = 0
    for y in range(y0, y1):
        for i in range((y * wa + x0) * 3, (y * wa + x1) * 3, 3):
            if abs(a[i] - b[i]) + abs(a[i + 1] - b[i + 1]) + abs(a[i + 2] - b[i + 2]) > 60:
                n += 1
    return n


def map_share(path, *area):
    w, h, p = picture(path)
    x0, y0, x1, y1 = box(area, w, h)
    near = lambda c, v: abs(c - v) <= 3
    hits = 0
    for y in range(y0, y1):
        for i in range((y * w + x0) * 3, (y * w + x1) * 3, 3):
            r, g, b = p[i], p[i + 1], p[i + 2]
            land = g >= 40 and near(r, g * 3 // 4) and near(b, g // 2)
            if land or (near(r, 30) and near(g, 70) and near(b, 170)) or (near(r, 220) and near(g, 60) and near(b, 20)):
                hits += 1
    return hits / float((x1 - x0) * (y1 - y0))


if __name__ == "__main__":
    what, rest = sys.argv[1], sys.argv[2:]
    if what == "changed":
        print(changed(*rest))
    elif what == "map":
        print("%.3f" % map_share(*rest))
    else:
        sys.exit("unknown check " + what)
