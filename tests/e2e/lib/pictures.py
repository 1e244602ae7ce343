"""Pixel checks on the game's screenshots for the end-to-end tests.

  pictures.py changed A.png B.png [X0 Y0 X1 Y1]
      how many pixels of the box (the whole picture by default; X1, Y1
      excluded) differ far between the two pictures (the sum of the three
      channels' differences above 60)
  pictures.py frame A.png X0 Y0 X1 Y1 WIDTH
      the share (0..1) of the dark pixels in the ring WIDTH pixels wide
      just outside the box (the world map's frame)
  pictures.py brightened A.png B.png [STILL.png...]
      how many pixels of the upper quarter are far brighter in B than in A,
      close to white there and a lightning bolt's blue-white (no redder than
      blue), leaving out those that change by themselves between A and the
      STILL pictures of the same view (a light pillar's shifting edge)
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


def frame_share(path, x0, y0, x1, y1, width):
    """The share of the ring `width` pixels wide just outside the box that is
    dark (the three channels adding up to less than 120)."""
    w, h, p = picture(path)
    x0, y0, x1, y1, width = int(x0), int(y0), int(x1), int(y1), int(width)
    hits = total = 0
    for y in range(y0 - width, y1 + width):
        for x in range(x0 - width, x1 + width):
            if x0 <= x < x1 and y0 <= y < y1:
                continue
            i = (y * w + x) * 3
            total += 1
            hits += p[i] + p[i + 1] + p[i + 2] < 120
    return hits / float(total)


def brightened(a_path, b_path, *still_paths):
    wa, ha, a = picture(a_path)
    wb, hb, b = picture(b_path)
    assert (wa, ha) == (wb, hb), "picture sizes differ"
    stills = []
    for path in still_paths:
        w, h, s = picture(path)
        assert (w, h) == (wa, ha), "picture sizes differ"
        stills.append(s)
    n = 0
    for i in range(0, int(ha * 0.25) * wa * 3, 3):
        sa = a[i] + a[i + 1] + a[i + 2]
        sb = b[i] + b[i + 1] + b[i + 2]
        if sb - sa < 100 or sb < 600 or b[i] > b[i + 2]:
            continue
        if any(abs(s[i] + s[i + 1] + s[i + 2] - sa) >= 60 for s in stills):
            continue
        n += 1
    return n


if __name__ == "__main__":
    what, rest = sys.argv[1], sys.argv[2:]
    if what == "changed":
        print(changed(*rest))
    elif what == "brightened":
        print(brightened(*rest))
    elif what == "frame":
        print("%.3f" % frame_share(*rest))
    else:
        sys.exit("unknown check " + what)
