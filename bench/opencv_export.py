#!/usr/bin/python3
"""The job of `sdf-export IN OUT` done with OpenCV, as the peer the whole-process benchmark
measures sdf-export against.

    opencv_export.py [--threads N] IN OUT.png
    opencv_export.py [--threads N] --output-dir DIR IN...

A pixel is bright when its green value is at least 128. Its grey level is
128 + 3 x (trunc(distance to the nearest dark pixel) - trunc(distance to the nearest bright
pixel)), limited to 0..255, with the exact Euclidean transform (DIST_L2, DIST_MASK_PRECISE);
an image without dark pixels is white, one without bright pixels black. The PNG is written
with cv2.imwrite's defaults. --threads is given to cv2.setNumThreads (1 for the single-core
figures; -1 for OpenCV's default of all cores; 0 would mean no threads at all). The second
form runs every input in this one process and writes DIR/NAME.png for each, reporting one line
per input it could not read or write.

Runs with /usr/bin/python3, which sees Debian's python3-opencv and numpy.
"""

import os
import sys

import cv2
import numpy as np

THRESHOLD = 128
SCALE = 3


def grey_field(bgr):
    """The 8-bit signed distance field of a BGR image, by the rule above."""
    bright = bgr[:, :, 1] >= THRESHOLD
    count = int(np.count_nonzero(bright))
    if count == bright.size:
        return np.full(bright.shape, 255, np.uint8)
    if count == 0:
        return np.zeros(bright.shape, np.uint8)
    bright8 = bright.view(np.uint8)
    # distanceTransform measures from each non-zero pixel to the nearest zero one.
    to_dark = cv2.distanceTransform(bright8, cv2.DIST_L2, cv2.DIST_MASK_PRECISE)
    to_bright = cv2.distanceTransform(1 - bright8, cv2.DIST_L2, cv2.DIST_MASK_PRECISE)
    # Distances are non-negative, so astype's truncation toward zero is trunc.
    difference = to_dark.astype(np.int32) - to_bright.astype(np.int32)
    return np.clip(128 + SCALE * difference, 0, 255).astype(np.uint8)


def export(source, target):
    """Writes the field of source to target; an error text, or None when it worked."""
    bgr = cv2.imread(source, cv2.IMREAD_COLOR)
    if bgr is None:
        return "cannot be read as an image"
    try:
        if not cv2.imwrite(target, grey_field(bgr)):
            return "cannot be written to " + target
    except cv2.error as e:
        return "cannot be written to %s: %s" % (target, e)
    return None


def usage():
    sys.stderr.write(
        "usage: opencv_export.py [--threads N] IN OUT.png\n"
        "       opencv_export.py [--threads N] --output-dir DIR IN...\n"
    )
    return 2


def main(argv):
    threads = 1
    output_dir = None
    rest = []
    i = 0
    while i < len(argv):
        if argv[i] in ("--threads", "--output-dir") and i + 1 < len(argv):
            if argv[i] == "--threads":
                try:
                    threads = int(argv[i + 1])
                except ValueError:
                    return usage()
            else:
                output_dir = argv[i + 1]
            i += 2
        else:
            rest.append(argv[i])
            i += 1
    cv2.setNumThreads(threads)
    if output_dir is None:
        if len(rest) != 2:
            return usage()
        problem = export(rest[0], rest[1])
        if problem is not None:
            sys.stderr.write("opencv_export.py: %s: %s\n" % (rest[0], problem))
            return 1
        return 0
    if not rest:
        return usage()
    targets = [
        os.path.join(output_dir, os.path.splitext(os.path.basename(s))[0] + ".png") for s in rest
    ]
    if len(set(targets)) != len(targets):
        sys.stderr.write("opencv_export.py: two inputs would write the same output name\n")
        return 1
    failed = False
    for source, target in zip(rest, targets):
        problem = export(source, target)
        if problem is not None:
            sys.stderr.write("opencv_export.py: %s: %s\n" % (source, problem))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
