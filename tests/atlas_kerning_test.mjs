// sdf-atlas's kerning against HarfBuzz's own hb-shape, run as a separate process: every pair of
// the ASCII charset that hb-shape adjusts (the two glyphs shaped together advance differently
// from each shaped alone) must be in the JSON's kerning to 1/64 px at the atlas size, and no
// other pair may be there. An atlas holds one glyph a code point, so the pairs are shaped as
// those glyphs: without ligatures and contextual alternates (Inter's calt turns "-" before a
// capital into another glyph, which would hide 85 of its 810 ASCII pairs).
// Usage: node atlas_kerning_test.mjs SDF_ATLAS FONT
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [atlasBin, font] = process.argv.slice(2);
const size = 32;
const work = mkdtempSync(join(tmpdir(), 'atlas-kerning-'));
let failures = 0;
const fail = (message) => {
    if (failures < 30) console.log(`FAIL: ${message}`);
    ++failures;
};

try {
    execFileSync(atlasBin, ['--size', String(size), '--charset', 'ascii', font,
                            join(work, 'k.json')], { stdio: ['ignore', 'ignore', 'inherit'] });
    const description = JSON.parse(readFileSync(join(work, 'k.json'), 'utf8'));
    const upem = Number(execFileSync('/usr/bin/python3', ['-c',
        'import sys; from fontTools.ttLib import TTFont; print(TTFont(sys.argv[1])["head"].unitsPerEm)',
        font]).toString());

    // hb-shape shapes each line of its input on its own.
    const shapeLines = (lines) => execFileSync('hb-shape', ['--output-format=json',
        '--no-glyph-names', '--features=-liga,-clig,-dlig,-calt,-rlig', font], { input: lines.join('\n') + '\n', maxBuffer: 1 << 28 })
        .toString().trim().split('\n').map((line) => JSON.parse(line));
    const ascii = [];
    for (let c = 0x20; c < 0x7f; ++c) ascii.push(String.fromCharCode(c));
    const single = new Map(shapeLines(ascii).map((glyphs, i) => [ascii[i], glyphs[0]]));
    const pairs = [];
    for (const a of ascii) for (const b of ascii) pairs.push(a + b);
    const shaped = shapeLines(pairs);
    if (shaped.length !== pairs.length) fail(`hb-shape gave ${shaped.length} lines for ${pairs.length}`);

    const expected = new Map();
    pairs.forEach((pair, i) => {
        const [a, b] = [single.get(pair[0]), single.get(pair[1])];
        const glyphs = shaped[i];
        if (glyphs.length !== 2 || glyphs[0].g !== a.g || glyphs[1].g !== b.g) {
            fail(`hb-shape turns ${JSON.stringify(pair)} into other glyphs`);
            return;
        }
        const change = glyphs[0].ax + glyphs[1].ax - a.ax - b.ax;
        if (change !== 0) expected.set(`${pair.codePointAt(0)},${pair.codePointAt(1)}`, (change * size) / upem);
    });
    if (expected.size === 0) fail(`hb-shape kerns no ASCII pair of ${font}: nothing is checked`);

    const got = new Map((description.kerning ?? []).map((k) => [`${k.unicode1},${k.unicode2}`, k.advance * size]));
    let matched = 0;
    for (const [pair, pixels] of expected) {
        if (!got.has(pair)) fail(`pair ${pair} (hb-shape ${pixels.toFixed(4)} px) is not in the kerning`);
        else if (!(Math.abs(got.get(pair) - pixels) <= 1 / 64)) fail(`pair ${pair}: ${got.get(pair).toFixed(4)} px, hb-shape ${pixels.toFixed(4)} px`);
        else ++matched;
    }
    for (const [pair, pixels] of got) {
        if (!expected.has(pair)) fail(`pair ${pair} (${pixels.toFixed(4)} px) is kerned where hb-shape kerns nothing`);
    }
    console.log(`${font}: hb-shape kerns ${expected.size} ASCII pairs, ${matched} match, JSON has ${got.size}`);
} finally {
    rmSync(work, { recursive: true, force: true });
}
if (failures > 0) {
    console.log(`atlas_kerning_test: ${failures} failure(s)`);
    process.exit(1);
}
