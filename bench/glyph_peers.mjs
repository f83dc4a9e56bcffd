// Runs the two npm peers on 64x64 coverage images (8 bits, row by row) for
// scripts/measure-glyph-edges, which installs them in a scratch directory and runs this file from
// there: measuring only, never part of the product. Each peer's field is written next to its
// input as signed pixels, positive inside (32-bit floats), converted from the peer's own output:
//  - @mapbox/tiny-sdf 2.3: byte = 255 (1 - cutoff) - 255 d / radius, d positive outside; its
//    bytes are used as it stores them. It is driven through its own draw() with a stand-in canvas
//    whose alpha is the coverage.
//  - bitmap-sdf 1.0.4: v = clamp(1 - (d / radius + cutoff), 0, 1), d positive outside.
// Usage: node glyph_peers.mjs WIDTH HEIGHT IN.raw...; writes IN.tiny.f32 and IN.bitmap.f32.
import fs from 'fs';
import { createRequire } from 'module';
import { coverageTinySdf } from './coverage_tiny_sdf.mjs';

const require = createRequire(import.meta.url);
const calcSDF = require('bitmap-sdf');

const width = Number(process.argv[2]);
const height = Number(process.argv[3]);
const radius = 8;
const cutoff = 0.25;
const buffer = 3;

for (const file of process.argv.slice(4)) {
    const coverage = fs.readFileSync(file);
    const tiny = coverageTinySdf(width, height, { buffer, radius, cutoff });
    tiny.coverage = coverage;
    const glyph = tiny.draw('x');
    if (glyph.glyphWidth !== width || glyph.glyphHeight !== height) {
        throw Error(`tiny-sdf drew a ${glyph.glyphWidth}x${glyph.glyphHeight} glyph`);
    }
    const tinyField = new Float32Array(width * height);
    for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
            const byte = glyph.data[(y + buffer) * glyph.width + x + buffer];
            tinyField[y * width + x] = ((byte - 255 * (1 - cutoff)) * radius) / 255;
        }
    }
    fs.writeFileSync(file.replace(/\.raw$/, '.tiny.f32'), Buffer.from(tinyField.buffer));

    const alpha = new Float32Array(width * height);
    for (let i = 0; i < width * height; i++) alpha[i] = coverage[i] / 255;
    const values = calcSDF(alpha, { width, height, stride: 1, radius, cutoff });
    const bitmapField = new Float32Array(width * height);
    for (let i = 0; i < width * height; i++) bitmapField[i] = (values[i] - (1 - cutoff)) * radius;
    fs.writeFileSync(file.replace(/\.raw$/, '.bitmap.f32'), Buffer.from(bitmapField.buffer));
}
