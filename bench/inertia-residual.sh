#!/usr/bin/env bash
# How rigidly "Inertia" moves a subject: Megamind.avi (a moving camera, the face close up) with
# "Person Matte" at "Inertia" 0, 1 and 2. For sampled frames, the drawn subject (alpha above one
# half) is held against the input after the best shift (up to 16 pixels each way) and lag (0 to
# 3 frames): the mean difference left, in 8-bit levels of premultiplied colour. A body moved as
# one piece leaves what the effect itself changes (as at "Inertia" 0); a warped one leaves more.
#   bench/inertia-residual.sh [PLUGIN]   (default: build/linux/QelPapertwine.so)
set -euo pipefail
source "$(dirname "$0")/inertia-setup.sh"
frames=60
look=(--size 360x264 --frames $frames --set Scope=Person --set "Mask_Source=Person Matte")

"$render" "$footage/Megamind.avi" "$work/input/" --plugin "$plugin" "${look[@]}" --set Mix=0 >/dev/null 2>&1
for inertia in 0 1 2; do
  "$render" "$footage/Megamind.avi" "$work/inertia-$inertia/" --plugin "$plugin" "${look[@]}" \
    --set Inertia=$inertia >/dev/null 2>&1
done

python3 - "$work" <<'PY'
import subprocess, sys
work = sys.argv[1]
W, H = 360, 264

def frame(folder, n):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", f"{work}/{folder}/{n:04d}.png", "-f", "rawvideo",
                          "-pix_fmt", "rgba", "-"], capture_output=True, check=True).stdout
    return raw

def premultiplied(raw, x, y):
    i = (y * W + x) * 4
    a = raw[i + 3]
    return raw[i] * a / 255.0, raw[i + 1] * a / 255.0, raw[i + 2] * a / 255.0

sampled = range(20, 60, 8)
inputs = {n: frame("input", n) for n in range(min(sampled) - 3, max(sampled) + 1)}
for inertia in (0, 1, 2):
    residuals = []
    for n in sampled:
        out = frame(f"inertia-{inertia}", n)
        # The subject, away from the frame's edges, every third pixel.
        points = [(x, y) for y in range(20, H - 20, 3) for x in range(20, W - 20, 3) if out[(y * W + x) * 4 + 3] > 127]
        drawn = [premultiplied(out, x, y) for x, y in points]
        best = None
        for lag in range(4):
            src = inputs[n - lag]
            def residual(sx, sy):
                total = 0.0
                for (x, y), c in zip(points, drawn):
                    s = premultiplied(src, x - sx, y - sy)
                    total += abs(c[0] - s[0]) + abs(c[1] - s[1]) + abs(c[2] - s[2])
                return total / (3 * len(points))
            coarse = min(((residual(sx, sy), sx, sy) for sy in range(-16, 17, 4) for sx in range(-16, 17, 4)))
            fine = min(((residual(sx, sy), sx, sy) for sy in range(coarse[2] - 3, coarse[2] + 4)
                        for sx in range(coarse[1] - 3, coarse[1] + 4)))
            if best is None or fine[0] < best[0]:
                best = (fine[0], fine[1], fine[2], lag)
        residuals.append(best)
    text = ", ".join(f"frame {n}: {r[0]:.1f} ({r[1]:+d},{r[2]:+d}, lag {r[3]})" for n, r in zip(sampled, residuals))
    print(f"Inertia {inertia}: worst {max(r[0] for r in residuals):.1f} levels; {text}")
PY
