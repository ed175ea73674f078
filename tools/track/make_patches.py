#!/usr/bin/env python3
"""Patch templates for the endless track: assets/patches/*.json.

Run from the repo root: python3 tools/track/make_patches.py [--check]

Each variant is a centre line of runs at the car's two headings (+-45 degrees, so x
changes by 1 per unit of y) and a horizontal half-width. Because every run is at 45
degrees, the road is simply the band |x - centre(y)| < half_width: the two wall lines are
the centre line moved left and right, which never cross each other whatever the run
lengths. A corridor half-width h measured along x is h * sqrt(2) wide across.

Relative coordinates: a normal patch covers y -25..25 and a circle patch -45..5 (the
first circle patch sits 70 beyond the last normal one, later ones 50 apart). Every patch
starts and ends at x = 0 with the join half-width, so any two variants meet cleanly.
--check only verifies that the committed files match the generator.
"""
import json
import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "assets", "patches")

JOIN_H = 2.26        # half-width along x at every join (3.2 across)
WALL_T = 0.4         # wall thickness
SCREEN_X = 5.5       # nothing beyond this, so the car never leaves the screen
PICKUP_STEP = 3.4    # collectible spacing along the road
CAR_START = (-2.0, -7.27)


# --- description -------------------------------------------------------------------
# A line is a list of turning points (x, half-width); y follows from the runs being at
# 45 degrees. The generator closes each line to x = 0 at the patch's end itself.

def build_line(start, points, ymax):
    """Vertices (x, y, h) from `start` through the turning points `points`, closed with
    one or two more runs at the join half-width so the line ends at (0, ymax)."""
    x, y = start
    line = [(x, y, JOIN_H)]
    for px, h in points:
        y += abs(px - x)
        x = px
        line.append((x, y, h))
    xmax = SCREEN_X - WALL_T - JOIN_H
    while True:
        rest = ymax - y
        if rest < abs(x) - 1e-9:
            raise ValueError("line overshoots the patch end at y %.2f" % y)
        last = 1 if len(line) < 2 else math.copysign(1, line[-1][0] - line[-2][0])
        # Two runs x -> p -> 0: one way round or the other; prefer a turn.
        options = [(rest + x) / 2, (x - rest) / 2]
        options = [p for p in options if abs(p) <= xmax + 1e-9 and
                   (p >= max(x, 0) - 1e-9 if p >= x else p <= min(x, 0) + 1e-9)]
        if options:
            options.sort(key=lambda p: math.copysign(1, p - x) == last)
            p = options[0]
            for nx in (p, 0.0):
                if abs(nx - x) > 1e-9:
                    y += abs(nx - x)
                    x = nx
                    line.append((x, y, JOIN_H))
            break
        p = -xmax if x > 0 else xmax  # a full swing, then try again
        y += abs(p - x)
        x = p
        line.append((x, y, JOIN_H))
    # a run too short to matter is folded into the last one (which then leaves 45 degrees
    # by a hair), and a point without a turn is no vertex
    if len(line) > 2 and abs(line[-1][0] - line[-2][0]) < 0.3:
        del line[-2]
        line[-1] = (0.0, ymax, JOIN_H)
    merged = [line[0]]
    for i in range(1, len(line) - 1):
        a, b, c = merged[-1], line[i], line[i + 1]
        if (b[0] - a[0]) * (c[0] - b[0]) > 0 and abs(b[2] - a[2]) < 1e-9 and abs(c[2] - b[2]) < 1e-9:
            continue
        merged.append(b)
    merged.append(line[-1])
    return merged


# Normal patches: y -25..25. The part before vertex A (-2.8, -8.4) differs per variant;
# from A a run heads up-right past the car's start point (-2, -7.27), so a car that
# starts there drives a straight 5.6 units before its first turn (a few seconds at the
# starting speed).
A = (-2.8, -8.4)
J = JOIN_H
PRE = {
    "p1": [(2.8, J), (-2.8, J), (1.3, J), (-2.8, J)],
    "p2": [(-1.5, J), (2.8, J), (-1.5, J), (1.1, J), (-2.8, J)],
    "p3": [(1.4, J), (-2.8, J), (0.0, J), (-2.7, J), (0.0, J), (-2.8, J)],
}


def normal_line(pre, post):
    return build_line((0, -25), PRE[pre] + post, 25)


def X(h, *xs):
    return [(x, h) for x in xs]


# Normal slot 2 holds every run's first patch (at y 0), so its variants open with a
# plaza: a wide space from the join to y PLAZA_TOP, walled at the screen's edges, where a
# new player has room to learn the touch (they may hold late or early, and still drive
# on for a few seconds), then a funnel into the zigzag. The racing line through the
# plaza only places the coins; it passes the car's start heading up and to the right.
PLAZA_TOP = 3.6
PLAZA_X = SCREEN_X - WALL_T  # the plaza walls' inner face
PLAZA = X(J, -3.0, 2.6, -4.1, 1.6, -2.0, 1.0, 0.0)
PLAZA_START_RUN = (-4.1, -9.7)


def plaza_line(post):
    return build_line((0, -25), PLAZA + post, 25)


NORMAL = [
    # gems: vertex indices of the corners whose run in holds a gem
    dict(name="normal_long", slot=1, line=normal_line("p1", X(J, 2.8, -2.8, 2.8, -2.8, 2.8)), gems=[6, 9]),
    dict(name="normal_wiggle", slot=1,
         line=normal_line("p2", X(2.2, 2.8, 0.0) + X(2.4, 2.0, -0.4, 1.6, -0.8) + X(J, 2.8, -2.8)), gems=[5, 12]),
    dict(name="normal_tight", slot=1,
         line=normal_line("p3", X(2.0, 2.8, -2.8, 1.0, -2.8, 2.8, -2.8)), gems=[7, 11]),
    dict(name="normal_steps", slot=2, plaza=True,
         line=plaza_line(X(J, 1.4, -1.4, 2.8, -2.8)), gems=[3, 10]),
    dict(name="normal_swing", slot=2, plaza=True,
         line=plaza_line(X(2.3, 2.8, -2.8) + X(2.1, 0.0, 2.4)), gems=[2, 9]),
    dict(name="normal_narrows", slot=2, plaza=True,
         line=plaza_line(X(2.2, 2.8, -1.2) + X(2.0, 2.8, -2.8)), gems=[4, 11]),
]

# Circle patches: y -45..5, the second level. Wide stretches (half-width 3.2) carry round
# obstacles the car must pass on one side; narrow bends (half-width 1.95) in between.
# Obstacles: (run index, fraction along the run, offset across it, radius).
W, N = 3.2, 1.95


def circle_line(points):
    return build_line((0, -45), points, 5)


CIRCLE = [
    dict(name="circle_pillars", slot=1,
         line=circle_line(X(W, 1.8, -1.8, 1.8, -1.8) + X(N, 3.0, -3.0) + X(W, 1.8, -1.8, 1.8) + X(N, -2.8, 2.6)),
         obstacles=[(1, 0.5, 0.0, 0.55), (2, 0.5, 0.0, 0.55), (3, 0.5, 0.0, 0.55), (7, 0.5, 0.0, 0.6)],
         gems=[5]),
    dict(name="circle_slalom", slot=1,
         line=circle_line(X(N, -3.0, 3.0, -3.0) + X(W, 1.0, -1.9, 1.0) + X(N, -3.0, 3.0)),
         obstacles=[(4, 0.3, 0.7, 0.45), (4, 0.75, -0.7, 0.45), (5, 0.5, 0.0, 0.55)],
         gems=[2, 7]),
    dict(name="circle_gates", slot=1,
         line=circle_line(X(W, 1.8, -1.8) + X(N, 3.0, -3.0, 3.0) + X(W, -0.2, 1.9, -1.6) + X(N, 3.0)),
         obstacles=[(1, 0.5, 0.0, 0.6), (7, 0.5, 0.0, 0.55)],
         gems=[3, 4]),
    dict(name="circle_orbit", slot=2,
         line=circle_line(X(N, 3.0, -3.0) + X(W, 1.0, -1.9, 1.0) + X(N, -3.0, 3.0, -3.0)),
         obstacles=[(3, 0.5, 0.0, 0.6), (4, 0.5, 0.0, 0.6)],
         gems=[1, 7]),
    dict(name="circle_zigzag", slot=2,
         line=circle_line(X(N, -3.0, 3.0, -3.0, 3.0) + X(W, -1.0, 1.9, -1.0) + X(N, 3.0)),
         obstacles=[(5, 0.3, 0.75, 0.45), (5, 0.75, -0.75, 0.45), (6, 0.5, 0.0, 0.6)],
         gems=[2, 3]),
    dict(name="circle_maze", slot=2,
         line=circle_line(X(W, -1.8, 1.8, -1.8) + X(N, 3.0, -3.0) + X(W, 1.8, -1.6) + X(N, 3.0, -3.0)),
         obstacles=[(1, 0.5, 0.0, 0.55), (2, 0.35, 0.7, 0.45), (2, 0.8, -0.7, 0.45), (6, 0.5, 0.0, 0.55)],
         gems=[3, 5]),
]


# --- geometry ------------------------------------------------------------------------

def centre_at(line, y):
    for (x0, y0, h0), (x1, y1, h1) in zip(line, line[1:]):
        if y0 <= y <= y1 and y1 > y0:
            t = (y - y0) / (y1 - y0)
            return x0 + (x1 - x0) * t, h0 + (h1 - h0) * t
    return None


def check_line(v, ymin, ymax):
    line = v["line"]
    assert abs(line[0][0]) < 1e-9 and abs(line[0][1] - ymin) < 1e-9, v["name"]
    assert abs(line[-1][0]) < 1e-6 and abs(line[-1][1] - ymax) < 1e-6, (v["name"], line[-1])
    for (x0, y0, _), (x1, y1, _) in zip(line, line[1:]):
        assert abs(abs(x1 - x0) - (y1 - y0)) < 0.31 and y1 > y0, (v["name"], "run not at 45 degrees")
    for x, y, h in line:
        if v.get("plaza") and y < PLAZA_TOP - 1e-9:
            assert abs(x) < PLAZA_X - 0.6, (v["name"], "racing line too near the plaza wall", x, y)
            continue
        assert abs(x) + h + WALL_T <= SCREEN_X + 1e-6, (v["name"], "wall off screen at", x, y, h)


def r4(v):
    return round(v, 4)


def box(name, a, b, out_sign):
    """A wall box along segment a-b, on the side of its normal times out_sign."""
    dx, dy = b[0] - a[0], b[1] - a[1]
    length = math.hypot(dx, dy)
    nx, ny = -dy / length * out_sign, dx / length * out_sign
    cx = (a[0] + b[0]) / 2 + nx * WALL_T / 2
    cy = (a[1] + b[1]) / 2 + ny * WALL_T / 2
    size = [r4(length + 0.02), WALL_T]
    return {"id": name, "tag": "Wall", "position": [r4(cx), r4(cy)],
            "angle": r4(math.degrees(math.atan2(dy, dx))), "components": [
                {"type": "SpriteRenderer", "sprite": "wall", "material": "wall", "size": size, "order": 0},
                {"type": "BoxCollider", "size": size}]}


def round_wall(name, x, y, radius):
    return {"id": name, "tag": "Wall", "position": [r4(x), r4(y)], "components": [
        {"type": "SpriteRenderer", "sprite": "wall_round", "material": "wall",
         "size": [r4(2 * radius), r4(2 * radius)], "order": 0},
        {"type": "CircleCollider", "radius": r4(radius)}]}


def pickup(name, tag, sprite, x, y):
    return {"id": name, "tag": tag, "position": [r4(x), r4(y)], "components": [
        {"type": "SpriteRenderer", "sprite": sprite, "size": [0.6, 0.6], "order": 10},
        {"type": "CircleCollider", "radius": 0.3}]}


def plaza_walls(top):
    """The plaza's two walls: from the join out to the screen's edge, up it, and in to the
    road at `top`, each side a funnel, a straight and a funnel at 45 degrees."""
    objs = []
    spread = PLAZA_X - JOIN_H
    for side, sign in (("l", -1), ("r", +1)):
        pts = [(sign * JOIN_H, -25.0), (sign * PLAZA_X, -25.0 + spread), (sign * PLAZA_X, top - spread),
               (sign * JOIN_H, top)]
        out = +1 if sign < 0 else -1
        for i, (a, b) in enumerate(zip(pts, pts[1:])):
            objs.append(box("pw%s%d" % (side, i), a, b, out))
        for i, (x, y) in enumerate(pts):
            objs.append(round_wall("pk%s%d" % (side, i), x + sign * WALL_T / 2, y, WALL_T / 2))
    return objs


def walls_of(line, plaza_top=None):
    objs = []
    if plaza_top is not None:
        # the band walls begin where the plaza ends
        first = next(i for i, (x, y, h) in enumerate(line) if y >= plaza_top - 1e-9)
        line = line[first:]
        objs = plaza_walls(plaza_top)
    for side, sign in (("l", -1), ("r", +1)):
        edge = [(x + sign * h, y) for x, y, h in line]
        # Going up, the left edge's outside is to its left (+90 degrees), the right one's to its right.
        out = +1 if sign < 0 else -1
        for i, (a, b) in enumerate(zip(edge, edge[1:])):
            objs.append(box("w%s%d" % (side, i), a, b, out))
        # Round off the corners where the wall bends away from the road (and both ends,
        # where the next patch may turn); inner corners are closed by the boxes' overlap.
        for i, (x, y) in enumerate(edge):
            if 0 < i < len(edge) - 1:
                turn = (line[i + 1][0] - line[i][0]) - (line[i][0] - line[i - 1][0])
                # the right wall bends outward where the road turns left (x falls), and vice versa
                if (sign > 0) != (turn < 0):
                    continue
            objs.append(round_wall("k%s%d" % (side, i), x + sign * WALL_T / 2, y, WALL_T / 2))
    return objs


def runs_of(line):
    return list(zip(line, line[1:]))


def obstacle_points(v):
    pts = []
    for run, frac, across, radius in v.get("obstacles", []):
        (x0, y0, _), (x1, y1, _) = runs_of(v["line"])[run]
        x, y = x0 + (x1 - x0) * frac, y0 + (y1 - y0) * frac
        # across is measured perpendicular to the run
        d = 1 if x1 > x0 else -1
        x, y = x - across * 0.7071 * 1, y + across * 0.7071 * d
        pts.append((x, y, radius))
    return pts


def collectibles_of(line, obstacles, skip_run_from=None):
    pts = []
    carry = PICKUP_STEP / 2
    for (x0, y0, _), (x1, y1, _) in runs_of(line):
        if skip_run_from and abs(x0 - skip_run_from[0]) < 1e-6 and abs(y0 - skip_run_from[1]) < 1e-6:
            continue  # the first run of a game is for learning the touch; the coins come after it
        length = math.hypot(x1 - x0, y1 - y0)
        s = carry
        while s < length:
            t = s / length
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            # Keep off the corners, where the car cuts inside, and off the obstacles.
            near_corner = s < 1.2 or length - s < 1.2
            near_obstacle = any(math.hypot(x - ox, y - oy) < r + 1.0 for ox, oy, r in obstacles)
            if not near_corner and not near_obstacle:
                pts.append((x, y))
            s += PICKUP_STEP
        carry = s - length
    return pts


# --- gems ----------------------------------------------------------------------------
# A gem lies on the run into one of the line's corners, off the centre line toward the
# corner's outside: a player takes it by turning a little late, with the wall near. Each
# gem must be reachable: the car's own steering rule, from the centre of the run before,
# has a way of holding and releasing that passes over it and stays clear of every wall.

CAR_CLEAR = 0.42       # the radius of the three circles that cover the car
CAR_AXLE = 0.25        # their distance along the car from its centre
SHADOW_DROP = 0.15     # the shadow runs the same path this much lower
GEM_PASS = 0.45        # the car's centre this near the gem's takes it
GEM_WALL = 1.0         # a gem's distance along x from the band's edge
STEP, TURN, TOP_SPEED = 0.02, 45.0, 10.0


class Walls:
    """The walls the car can touch, in rows of y so a test looks at a few."""
    ROW = 1.0

    def __init__(self, shapes):
        self.rows = {}
        for s in shapes:
            if s[0] == "box":
                reach = abs(s[4]) * s[5] + abs(s[3]) * s[6]
            else:
                reach = s[3]
            reach += 1.0
            for r in range(math.floor((s[2] - reach) / self.ROW), math.floor((s[2] + reach) / self.ROW) + 1):
                self.rows.setdefault(r, []).append(s)

    def near(self, y):
        return self.rows.get(math.floor(y / self.ROW), ())


def wall_shapes(children):
    """(kind, centre, angle or radius, half sizes) of each wall the car can touch."""
    shapes = []
    for c in children:
        if c.get("tag") != "Wall":
            continue
        x, y = c["position"]
        for comp in c["components"]:
            if comp["type"] == "BoxCollider":
                a = math.radians(c.get("angle", 0))
                shapes.append(("box", x, y, math.cos(a), math.sin(a), comp["size"][0] / 2, comp["size"][1] / 2))
            elif comp["type"] == "CircleCollider":
                shapes.append(("circle", x, y, comp["radius"]))
    return Walls(shapes)


def wall_distance(walls, px, py):
    """The distance to the nearest wall, when it is below 1."""
    best = 1e9
    for s in walls.near(py):
        if s[0] == "box":
            _, x, y, ca, sa, hx, hy = s
            dx, dy = px - x, py - y
            lx = max(abs(dx * ca + dy * sa) - hx, 0.0)
            ly = max(abs(-dx * sa + dy * ca) - hy, 0.0)
            best = min(best, math.hypot(lx, ly))
        else:
            _, x, y, r = s
            best = min(best, math.hypot(px - x, py - y) - r)
    return best


def car_clear(shapes, x, y, heading):
    a = math.radians(heading)
    ux, uy = -math.sin(a), math.cos(a)
    for cx, cy in ((x + ux * CAR_AXLE, y + uy * CAR_AXLE), (x, y),
                   (x - ux * CAR_AXLE, y - uy * CAR_AXLE - SHADOW_DROP)):
        if wall_distance(shapes, cx, cy) < CAR_CLEAR:
            return False
    return True


def steer(x, y, heading, held):
    """The car's step: along the old heading, then turned toward the held or released one."""
    a = math.radians(heading)
    x, y = x - math.sin(a) * TOP_SPEED * STEP, y + math.cos(a) * TOP_SPEED * STEP
    target = TURN if held else -TURN
    return x, y, heading + (target - heading) * min(6 * STEP, 1.0)


def drive(shapes, start, done, towards, hold_steps=4, look=12):
    """A way of holding and releasing (changed every few steps) from `start` that stays clear
    of the walls until done(state, taken) holds, found depth first trying first the input
    whose look ahead ends nearer towards(y) in x. Its states, or None. `taken` tells whether
    the car has passed within GEM_PASS of towards' point, when it gives one; a way that
    towards.missed is given up."""
    parents = {}
    stack = [(start, False, None)]
    while stack:
        state, taken, parent = stack.pop()
        key = (round(state[0] / 0.05), round(state[1] / 0.05), round(state[2] / 2), taken)
        if key in parents:
            continue
        parents[key] = (parent, state)
        if done(state, taken):
            path = []
            while key is not None:
                key, state = parents[key]
                path.append(state)
            return path[::-1]
        tries = []
        for held in (True, False):
            x, y, h = state
            for _ in range(look):
                x, y, h = steer(x, y, h, held)
            tx, _ = towards(y)
            tries.append((abs(x - tx), held))
        # the nearer one is pushed last, so it is tried first
        for _, held in sorted(tries, reverse=True):
            (x, y, h), got, ok = state, taken, True
            for _ in range(hold_steps):
                x, y, h = steer(x, y, h, held)
                if not car_clear(shapes, x, y, h):
                    ok = False
                    break
                got = got or towards.passes(x, y)
            if ok and not towards.missed(y, got):
                stack.append(((x, y, h), got, key))
    return None


class Middle:
    """Where a player who keeps to the middle of the road heads for."""
    def __init__(self, line, ymax):
        self.line, self.ymax = line, ymax

    def __call__(self, y):
        c = centre_at(self.line, min(y, self.ymax))
        return (c[0] if c else 0.0), 0.0

    def passes(self, x, y):
        return False

    def missed(self, y, taken):
        return False


class Gem:
    def __init__(self, x, y):
        self.x, self.y = x, y

    def __call__(self, y):
        return self.x, self.y

    def passes(self, x, y):
        return math.hypot(x - self.x, y - self.y) < GEM_PASS

    def missed(self, y, taken):
        return not taken and y > self.y + GEM_PASS


def gems_of(line, corners, shapes, obstacles, ymin, ymax):
    x1 = line[1][0]
    road = drive(shapes, (0.0, float(ymin), -TURN if x1 > 0 else TURN), lambda s, t: s[1] > ymax - 1,
                 Middle(line, ymax))
    assert road, "no drivable way through the patch"
    pts = []
    for i in corners:
        x, y, h = line[i]
        px, py, _ = line[i - 1]
        d_in = math.copysign(1, x - px)
        placed = None
        for frac in (0.6, 0.5, 0.7, 0.4):
            cx, cy = px + (x - px) * frac, py + (y - py) * frac
            _, hh = centre_at(line, cy)
            # from where the drive through the patch is some 5 units before it
            start = max((s for s in road if s[1] < cy - 5), key=lambda s: s[1], default=road[0])
            for off in (hh - GEM_WALL, hh - GEM_WALL - 0.3, 0.0):
                gx, gy = cx + d_in * max(off, 0.0), cy
                if wall_distance(shapes, gx, gy) < 0.9:
                    continue
                if any(math.hypot(gx - ox, gy - oy) < r + 0.9 for ox, oy, r in obstacles):
                    continue
                gem = Gem(gx, gy)
                if drive(shapes, start, lambda s, t: t and s[1] > gem.y + 2, gem):
                    placed = (gx, gy)
                    break
            if placed:
                break
        assert placed, ("no reachable place for the gem on the run into corner", i, line[i])
        pts.append(placed)
    return pts


def props_of(line, ymin, ymax):
    """Spinning props beside the road: in the bays on the inside of the wider turns."""
    pts = []
    for i in range(1, len(line) - 1):
        x, y, h = line[i]
        inward = -math.copysign(1, x - line[i - 1][0])
        for dist in (h + 1.6, h + 2.3):
            px, r = x + inward * dist, 0.55
            if abs(px) + r > SCREEN_X or not (ymin + 1 < y < ymax - 1):
                continue
            ok = True
            for yy in (y - r - WALL_T, y, y + r + WALL_T):
                c = centre_at(line, yy)
                if c is None or abs(px - c[0]) < c[1] + WALL_T + r + 0.1:
                    ok = False
            if ok:
                pts.append((px, y))
                break
    return pts[:4]


def variant(v, kind):
    line = v["line"]
    ymin, ymax = (-25, 25) if kind == "normal" else (-45, 5)
    check_line(v, ymin, ymax)
    obstacles = obstacle_points(v)
    for ox, oy, r in obstacles:
        c = centre_at(line, oy)
        assert c and abs(ox - c[0]) + r < c[1] - 0.9, (v["name"], "obstacle leaves no way past", ox, oy)
    plaza = v.get("plaza", False)
    children = walls_of(line, PLAZA_TOP if plaza else None)
    for i, (x, y, r) in enumerate(obstacles):
        children.append(round_wall("o%d" % i, x, y, r))
    if kind == "circle":
        for i, (x, y) in enumerate(props_of(line, ymin, ymax)):
            speed = (60, -90, 120, -75)[i % 4]
            children.append({"id": "prop%d" % i, "name": "Prop", "position": [r4(x), r4(y)], "components": [
                {"type": "SpriteRenderer", "sprite": "prop", "material": "wall", "size": [1.1, 1.1], "order": 1},
                {"type": "Rotation", "speed": speed}]})
    if kind == "normal":
        marker_y = -5 if v["slot"] == 2 else -12
        c = centre_at(line, CAR_START[1])
        if plaza:
            assert abs(CAR_START[0]) < PLAZA_X - 2.5, (v["name"], "no room at the car's start")
        else:
            assert c and abs(CAR_START[0] - c[0]) < c[1] - 1.2, (v["name"], "no room at the car's start")
    else:
        marker_y = -25
    children.append({"id": "marker", "name": "SpawnMarker", "tag": "SpawnNew", "position": [0, marker_y],
                     "components": [{"type": "BoxCollider", "size": [2 * SCREEN_X, 0.4]}]})
    children.append({"id": "Collectibles", "name": "Collectibles", "children": [
        pickup("c%d" % i, "Collectible", "collectible", x, y)
        for i, (x, y) in enumerate(collectibles_of(line, obstacles, (PLAZA_START_RUN if plaza else A)
                                                   if kind == "normal" else None))]})
    shapes = wall_shapes(children)
    gems = gems_of(line, v["gems"], shapes, obstacles, ymin, ymax)
    children.append({"id": "Gems", "name": "Gems", "children": [
        pickup("g%d" % i, "Gem", "gem", x, y) for i, (x, y) in enumerate(gems)]})
    return {"root": {"id": "variant", "name": v["name"], "active": False, "children": children}}


def dump(doc):
    """One object a line, so a change to the design gives a readable diff."""
    root = doc["root"]
    parts = []
    for c in root["children"]:
        if "children" in c:
            inner = ",\n".join("    " + json.dumps(k) for k in c["children"])
            head = '  {"id": %s, "name": %s, "children": [' % (json.dumps(c["id"]), json.dumps(c["name"]))
            parts.append(head + ("\n" + inner + "]}" if inner else "]}"))
        else:
            parts.append("  " + json.dumps(c))
    return ('{"root": {"id": %s, "name": %s, "active": false, "children": [\n' %
            (json.dumps(root["id"]), json.dumps(root["name"])) + ",\n".join(parts) + "]}}\n")


def main():
    check = "--check" in sys.argv
    files = {}
    for kind, table in (("normal", NORMAL), ("circle", CIRCLE)):
        for v in table:
            try:
                text = dump(variant(v, kind))
            except AssertionError as e:
                raise SystemExit("%s: %s" % (v["name"], e))
            json.loads(text)
            files[v["name"] + ".json"] = text
    stale = []
    for name, text in files.items():
        path = os.path.join(OUT, name)
        if check:
            if not os.path.exists(path) or open(path).read() != text:
                stale.append(name)
        else:
            with open(path, "w") as f:
                f.write(text)
    if check and stale:
        print("out of date:", ", ".join(stale))
        return 1
    for kind, table in (("normal", NORMAL), ("circle", CIRCLE)):
        for v in table:
            print("%-16s slot %d  %3d objects" % (v["name"], v["slot"], count(json.loads(files[v["name"] + ".json"])["root"])))
    return 0


def count(o):
    return 1 + sum(count(c) for c in o.get("children", []))


if __name__ == "__main__":
    sys.exit(main())
