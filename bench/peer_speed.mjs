// Times npm's two distance-field peers on hard-edged 8-bit images for scripts/bench-peers, which
// installs them in a scratch directory and runs this file from there: measuring only, never part
// of the product. Each takes both classes, as they always do: @mapbox/tiny-sdf 2.3 through its
// own draw() (the grids set from the alpha, an exact transform of each, the bytes written),
// bitmap-sdf 1.0.4 through calcSDF on the alpha as floats 0..1 (made once, outside the timing).
// Prints one line per image: NAME, then tiny-sdf's and bitmap-sdf's median ns a pixel.
// Usage: node peer_speed.mjs SIDE RUNS NAME=IN.raw...
import fs from 'fs';
import { createRequire } from 'module';
import { coverageTinySdf } from './coverage_tiny_sdf.mjs';

const require = createRequire(import.meta.url);
const calcSDF = require('bitmap-sdf');

const side = Number(process.argv[2]);
const runs = Number(process.argv[3]);
const radius = 8;
const cutoff = 0.25;

function medianNs(work) {
    const times = [];
    for (let r = 0; r < runs; r++) {
        const start = process.hrtime.bigint();
        work();
        times.push(Number(process.hrtime.bigint() - start));
    }
    times.sort((a, b) => a - b);
    return times[Math.floor(runs / 2)] / (side * side);
}

for (const argument of process.argv.slice(4)) {
    const [name, file] = argument.split('=');
    const coverage = fs.readFileSync(file);
    const tiny = coverageTinySdf(side, side, { buffer: 0, radius, cutoff });
    tiny.coverage = coverage;
    const tinyNs = medianNs(() => tiny.draw('x'));
    const alpha = new Float32Array(side * side);
    for (let i = 0; i < side * side; i++) alpha[i] = coverage[i] / 255;
    const bitmapNs = medianNs(() => calcSDF(alpha, { width: side, height: side, stride: 1, radius, cutoff }));
    console.log(`${name} ${tinyNs.toFixed(2)} ${bitmapNs.toFixed(2)}`);
}
