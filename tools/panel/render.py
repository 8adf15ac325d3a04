"""A small 2.5-D renderer for the DRV9 panel photographs and sprites.

The scene is a heightfield over the panel (mm above the panel surface) with
per-sample materials. It is lit by a soft key light from the upper left (soft
shadows by horizon search, ambient occlusion from blurred heights), a sky
light and specular highlights, and seen orthographically from the player's
side, tilted 8 degrees from the panel normal: a point (x, y, z) appears at
(x, y cos t - z sin t). Vertical walls of raised parts are found by casting
the view ray through the heightfield column by column.
"""

import math

import numpy as np

THETA = math.radians(8.0)
COS_T, SIN_T = math.cos(THETA), math.sin(THETA)
VIEW = np.array([0.0, SIN_T, COS_T], np.float32)

# Key light: from the upper left of the panel, 52 degrees above it.
KEY_AZ = math.atan2(-0.62, -0.78)       # direction towards the light, panel x/y
KEY_EL = math.radians(52.0)
KEY_SIZE = math.radians(13.0)           # angular size: the penumbra
KEY = np.array([math.cos(KEY_EL) * math.cos(KEY_AZ), math.cos(KEY_EL) * math.sin(KEY_AZ),
                math.sin(KEY_EL)], np.float32)
KEY_RGB = np.array([1.0, 0.97, 0.92], np.float32) * 0.80
SKY_RGB = np.array([0.86, 0.90, 1.0], np.float32) * 0.36


def srgb(hexcol):
    """Linear RGB of an sRGB hex colour (0xRRGGBB)."""
    c = np.array([(hexcol >> 16) & 255, (hexcol >> 8) & 255, hexcol & 255], np.float32) / 255.0
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4).astype(np.float32)


def to_srgb8(lin):
    x = np.clip(lin, 0.0, 1.0)
    y = np.where(x <= 0.0031308, 12.92 * x, 1.055 * np.power(x, 1.0 / 2.4) - 0.055)
    return (y * 255.0 + 0.5).astype(np.uint8)


class Mat:
    """A surface material: albedo of the top and of the walls (linear RGB),
    specular strength and Blinn exponent, metalness, emission."""

    def __init__(self, top, side=None, specular=0.04, gloss=40.0, metal=0.0, emit=None):
        self.top = np.asarray(top, np.float32)
        self.side = np.asarray(side if side is not None else top, np.float32)
        self.specular, self.gloss, self.metal = specular, gloss, metal
        self.emit = None if emit is None else np.asarray(emit, np.float32)


class Scene:
    """Material maps on a grid of square samples of side res mm; sample (j, i)
    is centred on x = ox + (i + 0.5) res, y = oy + (j + 0.5) res."""

    def __init__(self, w, h, res, ox, oy, emissive=False):
        self.w, self.h, self.res, self.ox, self.oy = w, h, res, ox, oy
        self.H = np.zeros((h, w), np.float32)        # visible surface
        self.Hs = np.zeros((h, w), np.float32)       # shadow casters (visible + moving parts)
        self.top = np.zeros((h, w, 3), np.float32)
        self.side = np.zeros((h, w, 3), np.float32)
        self.specular = np.zeros((h, w), np.float32)
        self.gloss = np.ones((h, w), np.float32)
        self.metal = np.zeros((h, w), np.float32)
        self.emit = np.zeros((h, w, 3), np.float32) if emissive else None
        self.obj = np.zeros((h, w), bool)            # covered by an object (sprite alpha)

    def window(self, x0, y0, x1, y1):
        """Grid slices and sample coordinates (mm) of a box."""
        i0 = max(int(math.floor((x0 - self.ox) / self.res)), 0)
        i1 = min(int(math.ceil((x1 - self.ox) / self.res)) + 1, self.w)
        j0 = max(int(math.floor((y0 - self.oy) / self.res)), 0)
        j1 = min(int(math.ceil((y1 - self.oy) / self.res)) + 1, self.h)
        if i0 >= i1 or j0 >= j1:
            return None
        xs = self.ox + (np.arange(i0, i1, dtype=np.float32) + 0.5) * self.res
        ys = self.oy + (np.arange(j0, j1, dtype=np.float32) + 0.5) * self.res
        X, Y = np.meshgrid(xs, ys)
        return (slice(j0, j1), slice(i0, i1)), X, Y

    def put(self, box, fn, mat, visible=True, shadow=True, object_=True, override=False):
        """Adds a part: fn(X, Y) -> height (mm, NaN where the part is absent) or
        (height, top albedo override, side albedo override)."""
        win = self.window(*box)
        if win is None:
            return
        sl, X, Y = win
        res = fn(X, Y)
        top_ovr = side_ovr = None
        if isinstance(res, tuple):
            h, top_ovr, side_ovr = res
        else:
            h = res
        present = ~np.isnan(h)
        h = np.where(present, h, -1e9).astype(np.float32)
        if shadow:
            self.Hs[sl] = np.maximum(self.Hs[sl], h)
        if not visible:
            return
        m = present & ((h > self.H[sl]) | override)
        if not m.any():
            return
        self.H[sl][m] = h[m]
        top = np.broadcast_to(mat.top, X.shape + (3,)) if top_ovr is None else top_ovr
        side = np.broadcast_to(mat.side, X.shape + (3,)) if side_ovr is None else side_ovr
        self.top[sl][m] = top[m]
        self.side[sl][m] = side[m]
        self.specular[sl][m] = mat.specular
        self.gloss[sl][m] = mat.gloss
        self.metal[sl][m] = mat.metal
        if self.emit is not None:
            self.emit[sl][m] = 0.0 if mat.emit is None else mat.emit
        if object_:
            self.obj[sl][m] = True
        else:
            self.obj[sl][m] = False


# ---------------------------------------------------------------------------
# Shape helpers: heights of common solids (NaN outside).

def disc_height(rho, radius, height, fillet=0.0, dome=0.0, base=0.0):
    """A cylinder standing on `base` with a rounded top edge and a domed top."""
    f = min(fillet, radius * 0.95, max(height - base, 1e-3))
    inner = radius - f
    h = np.full(rho.shape, np.nan, np.float32)
    core = rho <= inner
    h[core] = height
    edge = (rho > inner) & (rho <= radius)
    if f > 0:
        d = rho[edge] - inner
        h[edge] = height - f + np.sqrt(np.maximum(f * f - d * d, 0.0))
    if dome:
        h = h + dome * (1.0 - np.clip(rho / max(inner, 1e-3), 0, 1) ** 2)
    return h


def rounded_rect_dist(X, Y, cx, cy, hw, hh, r):
    """Signed distance (mm) to a rounded rectangle, negative inside."""
    qx = np.abs(X - cx) - (hw - r)
    qy = np.abs(Y - cy) - (hh - r)
    out = np.sqrt(np.maximum(qx, 0) ** 2 + np.maximum(qy, 0) ** 2)
    return out + np.minimum(np.maximum(qx, qy), 0) - r


def slab_height(dist, height, fillet, base=0.0):
    """A flat slab from a signed distance field, with a rounded edge."""
    f = min(fillet, max(height - base, 1e-3))
    h = np.full(dist.shape, np.nan, np.float32)
    inside = dist <= 0
    t = np.clip(dist + f, 0, None)
    h[inside] = (height - f + np.sqrt(np.maximum(f * f - t * t, 0.0)))[inside]
    return h


def hex_dist(X, Y, cx, cy, across_flats, rot=0.0):
    """Signed distance-like field of a regular hexagon (mm)."""
    dx, dy = X - cx, Y - cy
    c, s = math.cos(rot), math.sin(rot)
    u, v = dx * c + dy * s, -dx * s + dy * c
    a = across_flats / 2
    k = np.maximum(np.abs(u), np.abs(u) * 0.5 + np.abs(v) * math.sqrt(3) / 2)
    return k - a


def capsule_height(X, Y, p0, p1, r0, r1, samples=48):
    """Upper surface of a tapered rod from 3-D point p0 (radius r0) to p1 (r1)."""
    h = np.full(X.shape, -np.inf, np.float32)
    for t in np.linspace(0.0, 1.0, samples):
        cx = p0[0] + (p1[0] - p0[0]) * t
        cy = p0[1] + (p1[1] - p0[1]) * t
        cz = p0[2] + (p1[2] - p0[2]) * t
        r = r0 + (r1 - r0) * t
        d2 = (X - cx) ** 2 + (Y - cy) ** 2
        inside = d2 < r * r
        h = np.where(inside, np.maximum(h, cz + np.sqrt(np.maximum(r * r - d2, 0))), h)
    return np.where(np.isfinite(h), h, np.nan).astype(np.float32)


# ---------------------------------------------------------------------------
# Lighting.

def box_blur(a, r, axis):
    if r < 1:
        return a
    c = np.cumsum(a, axis=axis, dtype=np.float64)
    n = a.shape[axis]
    idx_hi = np.clip(np.arange(n) + r, 0, n - 1)
    idx_lo = np.arange(n) - r - 1
    lo = np.take(c, np.clip(idx_lo, 0, n - 1), axis=axis)
    lo = np.where(np.expand_dims(idx_lo, tuple(i for i in range(a.ndim) if i != axis)) < 0, 0.0, lo)
    hi = np.take(c, idx_hi, axis=axis)
    cnt = (idx_hi - np.maximum(idx_lo, -1)).astype(np.float64)
    cnt = np.expand_dims(cnt, tuple(i for i in range(a.ndim) if i != axis))
    return ((hi - lo) / cnt).astype(np.float32)


def blur(a, sigma_px):
    """Approximately Gaussian blur by three box passes in each direction."""
    r = max(int(round(sigma_px * 0.93)), 1)
    out = a
    for _ in range(3):
        out = box_blur(box_blur(out, r, 0), r, 1)
    return out


def shifted(a, dj, di, fill=0.0):
    """a[j + dj, i + di] with `fill` outside."""
    out = np.full_like(a, fill)
    h, w = a.shape
    js, je = max(0, -dj), min(h, h - dj)
    is_, ie = max(0, -di), min(w, w - di)
    if js < je and is_ < ie:
        out[js:je, is_:ie] = a[js + dj:je + dj, is_ + di:ie + di]
    return out


def soft_shadow(Hs, H, res, max_mm=26.0):
    """Visibility of the key light (0..1) at the visible surface H, with the
    shadow casters Hs (which also hold parts drawn later as sprites)."""
    horizon = np.full(Hs.shape, -10.0, np.float32)
    dx, dy = math.cos(KEY_AZ), math.sin(KEY_AZ)
    t, last = 1.0, None
    max_px = max_mm / res
    while t <= max_px:
        di, dj = int(round(dx * t)), int(round(dy * t))
        if (dj, di) != last:
            last = (dj, di)
            dist = math.hypot(di, dj) * res
            slope = (shifted(Hs, dj, di) - H) / dist
            np.maximum(horizon, slope, out=horizon)
        t = t * 1.12 + 0.6
    ang = np.arctan(horizon)
    vis = np.clip((KEY_EL - ang) / KEY_SIZE + 0.5, 0.0, 1.0)
    return vis * vis * (3 - 2 * vis)


def ambient_occlusion(Hs, H, res):
    occ = np.zeros(Hs.shape, np.float32)
    for sigma_mm, scale, weight in ((0.6, 0.8, 0.45), (2.5, 2.5, 0.35), (7.0, 6.0, 0.25)):
        b = blur(Hs, sigma_mm / res)
        occ += weight * np.clip((b - np.maximum(H, 0)) / scale, 0.0, 1.0)
    return np.clip(1.0 - occ, 0.15, 1.0)


def normals(H, res):
    gy, gx = np.gradient(H, res)
    gx = np.clip(gx, -60, 60)
    gy = np.clip(gy, -60, 60)
    inv = 1.0 / np.sqrt(gx * gx + gy * gy + 1.0)
    return -gx * inv, -gy * inv, inv


def light(scene, key_gradient=None):
    """Diffuse irradiance D (RGB) and specular light S (RGB) per sample, for
    albedo 1; the colour of a sample is albedo * D + S (+ emission)."""
    res = scene.res
    nx, ny, nz = normals(scene.H, res)
    vis = soft_shadow(scene.Hs, scene.H, res)
    ao = ambient_occlusion(scene.Hs, scene.H, res)
    ndl = np.clip(nx * KEY[0] + ny * KEY[1] + nz * KEY[2], 0.0, 1.0)
    key = ndl * vis
    if key_gradient is not None:
        key = key * key_gradient
    sky = (0.55 + 0.45 * nz) * ao
    D = key[..., None] * KEY_RGB + sky[..., None] * SKY_RGB
    # Blinn highlight of the key light and a broad soft-box sheen.
    hv = KEY + VIEW
    hv = hv / np.linalg.norm(hv)
    ndh = np.clip(nx * hv[0] + ny * hv[1] + nz * hv[2], 0.0, 1.0)
    spec_key = np.power(ndh, scene.gloss) * (scene.gloss + 8) / 8.0 * 0.5
    # Reflection of the studio: bright overhead, darker towards the horizon.
    ndv = nx * VIEW[0] + ny * VIEW[1] + nz * VIEW[2]
    rz = 2 * ndv * nz - VIEW[2]
    rx = 2 * ndv * nx - VIEW[0]
    ry = 2 * ndv * ny - VIEW[1]
    env = 0.10 + 0.55 * np.clip(rz, 0, 1) ** 2 + 0.9 * np.exp((rx * KEY[0] + ry * KEY[1] + rz * KEY[2] - 1) / 0.08)
    fres = 0.04 + 0.96 * (1 - np.clip(ndv, 0, 1)) ** 5
    metal = scene.metal
    specular = scene.specular * (spec_key * vis + 0.25 * env * (fres * 6 + 0.3) * ao)
    S = specular[..., None] * KEY_RGB * (1 - metal[..., None])
    # Metals reflect the environment tinted by their albedo.
    Smetal = (metal * (spec_key * vis * scene.specular * 0.6 + env * ao * 0.9))[..., None]
    return D, S, Smetal


def shade(scene, D, S, Smetal, top=None):
    """Colour maps of the top surfaces and of the walls."""
    top = scene.top if top is None else top
    metal = scene.metal[..., None]
    col_top = top * D * (1 - metal) + S + Smetal * top
    col_side = scene.side * D * (1 - metal) + S + Smetal * scene.side
    if scene.emit is not None:
        col_top = col_top + scene.emit
        col_side = col_side + scene.emit * 0.6
    return col_top, col_side


def cast(H, ys, screen_y, z_ref=0.0):
    """For each screen row (projected mm) and grid column: the index of the
    visible sample row (-1: none) and the ray height there."""
    Yp = ys[:, None] * COS_T - (H - z_ref) * SIN_T
    S = np.minimum.accumulate(Yp[::-1], axis=0)[::-1]
    h, w = H.shape
    span = float(max(S.max() - S.min(), screen_y.max() - screen_y.min()) + 10.0)
    base = float(min(S.min(), screen_y.min())) - 1.0
    off = np.arange(w, dtype=np.float64)[:, None] * span
    flat = (S.T.astype(np.float64) - base + off).ravel()
    q = ((screen_y[None, :].astype(np.float64) - base) + off).ravel()
    idx = np.searchsorted(flat, q, side="right") - 1
    j = idx - (np.arange(w)[:, None] * h).repeat(len(screen_y), axis=1).ravel()
    j = j.reshape(w, len(screen_y)).T
    j = np.where(j < 0, -1, j)
    jc = np.clip(j, 0, h - 1)
    z = (ys[jc] * COS_T - screen_y[:, None]) / SIN_T + z_ref
    return j, z


def view_rays(scene, screen_y, origin_y=0.0, z_ref=0.0):
    """Casts one ray per screen row (projected mm from origin_y) and grid column."""
    ys = scene.oy + (np.arange(scene.h, dtype=np.float32) + 0.5) * scene.res - origin_y
    j, z = cast(scene.H, ys, screen_y, z_ref)
    cols = np.arange(scene.w)[None, :].repeat(len(screen_y), axis=0)
    jc = np.clip(j, 0, scene.h - 1)
    # Between two sample rows of a flat top the ray sinks by up to res / tan(t):
    # only a deeper drop is a wall.
    wall = z < scene.H[jc, cols] - max(0.12, 1.6 * scene.res * COS_T / SIN_T)
    # Walls darken towards their foot, where the panel hides the sky.
    foot = np.clip(0.45 + 0.55 * (np.maximum(z, 0) / 2.2), 0.45, 1.0).astype(np.float32)
    valid = j >= 0
    cover = valid & scene.obj[jc, cols]
    return jc, cols, wall, foot, valid, cover


def gather(rays, col_top, col_side):
    """The picture along the rays: RGB per screen row and grid column."""
    jc, cols, wall, foot, valid, _ = rays
    img = col_top[jc, cols]
    side = col_side[jc, cols] * foot[..., None]
    img[wall] = side[wall]
    img[~valid] = 0.0
    return img


def downsample(a, f):
    h, w = a.shape[0] // f * f, a.shape[1] // f * f
    a = a[:h, :w]
    return a.reshape(h // f, f, w // f, f, *a.shape[2:]).mean(axis=(1, 3))
