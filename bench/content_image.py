#!/usr/bin/python3
"""Deterministic test images for the benchmarks, written as an EPS file the module decodes
itself (a hex image behind `image`, or `colorimage` for colour) and as the same pixels in a
PGM or PPM file for the peers.

    bench/content_image.py KIND W H grey|colour OUT.eps OUT.pnm

KIND: photo (smooth gradients, soft blobs, hard-edged shapes and sensor-like noise),
texture (bicubic-smoothed noise with grain) or lineart (a white page of thin lines, flat
fills and anti-aliased strokes). Needs python3-numpy and python3-pil.
"""
import sys

import numpy as np
from PIL import Image


def plane(kind, w, h, seed, band):
    """One channel, rows band[0] to band[1] of a w x h image (bands keep memory small)."""
    r = np.random.default_rng(seed)
    y0, y1 = band
    y, x = np.mgrid[y0:y1, 0:w].astype(np.float32)
    if kind == "photo":
        v = 90 + 60 * np.sin(x / w * 3.1 + seed) * np.cos(y / h * 2.3 - seed)
        for _ in range(12):
            cx, cy, s, a = r.uniform(0, w), r.uniform(0, h), r.uniform(0.03, 0.2) * w, r.uniform(-60, 60)
            v += a * np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2 * s * s))
        for _ in range(8):
            cx, cy, rad, a = r.uniform(0, w), r.uniform(0, h), r.uniform(0.02, 0.1) * w, r.uniform(-50, 50)
            v += a * (((x - cx) ** 2 + (y - cy) ** 2) < rad * rad)
        v += np.random.default_rng([seed, y0]).normal(0, 3.0, v.shape)
    elif kind == "texture":
        # The coarse grid of the whole image (so bands join seamlessly), cut to the band.
        grid = r.uniform(0, 255, (h // 8 + 2, w // 8 + 2)).astype(np.float32)
        g0, g1 = y0 // 8, min(grid.shape[0], y1 // 8 + 3)
        part = Image.fromarray(grid[g0:g1]).resize((w, (g1 - g0) * 8), Image.BICUBIC)
        v = np.asarray(part)[y0 - g0 * 8:y1 - g0 * 8] * 0.6 + 50
        v = v + np.random.default_rng([seed, y0]).normal(0, 18, v.shape)
    else:
        v = np.full(x.shape, 255.0, np.float32)
        thick = max(1, w // 2000)
        for _ in range(60):
            xa, xb = sorted(int(t) for t in r.uniform(0, w, 2))
            ya, yb = sorted(int(t) for t in r.uniform(0, h, 2))
            v[(y >= ya) & (y < yb) & (x >= xa) & (x < xa + thick)] = 0
            v[(y >= ya) & (y < ya + thick) & (x >= xa) & (x < xb)] = 0
        for _ in range(10):
            xa, ya, shade = int(r.uniform(0, w * 0.8)), int(r.uniform(0, h * 0.8)), r.uniform(100, 230)
            v[(y >= ya) & (y < ya + h // 20) & (x >= xa) & (x < xa + w // 10)] = shade
        for _ in range(30):
            a, b, c = r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-w, w)
            v = np.minimum(v, np.clip(np.abs(a * x + b * y + c) / np.hypot(a, b) * 120, 0, 255))
    return np.clip(v, 0, 255).astype(np.uint8)


def main():
    kind, w, h, tone, eps_path, pnm_path = sys.argv[1:7]
    w, h = int(w), int(h)
    channels = 1 if tone == "grey" else 3
    operator = "image" if channels == 1 else "false 3 colorimage"
    with open(eps_path, "wb") as eps, open(pnm_path, "wb") as pnm:
        eps.write((f"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 {w} {h}\n"
                   f"/picstr {w * channels} string def\n{w} {h} scale\n"
                   f"{w} {h} 8 [{w} 0 0 -{h} 0 {h}] {{currentfile picstr readhexstring pop}} "
                   f"{operator}\n").encode())
        pnm.write(f"P{5 if channels == 1 else 6}\n{w} {h}\n255\n".encode())
        step = max(1, (1 << 22) // w)
        for y0 in range(0, h, step):
            band = (y0, min(h, y0 + step))
            rows = np.dstack([plane(kind, w, h, c + 1, band) for c in range(channels)])
            data = rows.tobytes()
            pnm.write(data)
            line = w * channels
            eps.write(b"".join(data[i:i + line].hex().encode() + b"\n"
                               for i in range(0, len(data), line)))
        eps.write(b"showpage\n")


if __name__ == "__main__":
    main()
