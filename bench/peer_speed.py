# Times SciPy's exact Euclidean distance transform (scipy.ndimage.distance_transform_edt) on
# hard-edged 8-bit images for scripts/bench-peers: both classes, each pixel's distance to the
# nearest pixel of the other class, one thread. Measuring only, never part of the product.
# Prints one line per image: NAME and the median ns a pixel.
# Usage: /usr/bin/python3 peer_speed.py SIDE RUNS NAME=IN.raw...
import statistics
import sys
import time

import numpy as np
from scipy import ndimage

side, runs = int(sys.argv[1]), int(sys.argv[2])
for argument in sys.argv[3:]:
    name, path = argument.split("=")
    bright = np.fromfile(path, dtype=np.uint8).reshape(side, side) >= 128
    dark = ~bright
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        ndimage.distance_transform_edt(bright)
        ndimage.distance_transform_edt(dark)
        times.append(time.perf_counter() - start)
    print(f"{name} {statistics.median(times) * 1e9 / (side * side):.2f}")
