"""Picks the spell to fly to: spell_to_fly_to.py "AX AY AZ" "X Y Z" ... with
the spells' places "X Z X Z ..." on standard input. Prints "X Z" of the
spell whose straight way from the arrival A passes the places after it (the
castle, whose wall stops the player; a portal, which takes it away) widest,
or nothing for no spell. The world wraps every 256 units."""
import math
import sys

ax, _, az = map(float, sys.argv[1].split())
avoid = [tuple(map(float, a.split()))[0::2] for a in sys.argv[2:] if a.strip()]
v = list(map(float, sys.stdin.read().split()))


def wrap(d):
    return (d + 128.0) % 256.0 - 128.0


def clearance(sx, sz):
    """The way's nearest pass by any of the places to avoid."""
    dx, dz = wrap(sx - ax), wrap(sz - az)
    near = math.inf
    for cx, cz in avoid:
        px, pz = wrap(cx - ax), wrap(cz - az)
        t = max(0.0, min(1.0, (px * dx + pz * dz) / max(dx * dx + dz * dz, 1e-6)))
        near = min(near, math.hypot(px - t * dx, pz - t * dz))
    return near


best = max(zip(v[0::2], v[1::2]), key=lambda p: clearance(*p), default=None)
if best:
    print("%.0f %.0f" % best)
