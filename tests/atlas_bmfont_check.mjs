// Reads an atlas's BMFont text, XML and binary files with the npm parsers BMFont consumers use,
// and its CSV, and checks every common field, char and kerning against its JSON description
// converted to BMFont's whole pixels; optionally lays out a line with layout-bmfont-text and
// checks its pen positions against HarfBuzz's hb-shape, each advance and kerning rounded to a
// whole pixel as BMFont holds them.
// Usage: node atlas_bmfont_check.mjs DIR STEM [--face NAME] [--layout FONT TEXT]
//   reads DIR/STEM.json, .fnt, .xml, .bin, .csv and the page files the JSON names.
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

const require = createRequire(resolve(process.env.NPM_DIR, 'package.json'));
const parseAscii = require('parse-bmfont-ascii');
const parseXml = require('parse-bmfont-xml');
const parseBinary = require('parse-bmfont-binary');
const createLayout = require('layout-bmfont-text');
const xml2js = require('xml2js');

const [dir, stem, ...rest] = process.argv.slice(2);
let face = null;
let layoutFont = null;
let layoutText = null;
for (let i = 0; i < rest.length; ++i) {
    if (rest[i] === '--face') face = rest[++i];
    else if (rest[i] === '--layout') [layoutFont, layoutText] = [rest[++i], rest[++i]];
}

let failures = 0;
const fail = (message) => {
    if (failures < 400) console.log(`FAIL: ${message}`);
    ++failures;
};
const expectEqual = (what, actual, expected) => {
    if (actual !== expected) fail(`${what}: ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`);
};
// The nearest whole number, halves away from zero (C's lround), not JavaScript's halves up.
const roundAway = (x) => Math.sign(x) * Math.round(Math.abs(x));
// An integer the value is within a millionth of, or NaN.
const whole = (x) => (Math.abs(x - Math.round(x)) < 1e-6 ? Math.round(x) : NaN);

const description = JSON.parse(readFileSync(join(dir, `${stem}.json`), 'utf8'));
const size = description.atlas.size;
// atlas.pages: [{file, width, height}] where there are pages.
const pageNames = description.atlas.pages?.map((page) => page.file) ?? [`${stem}.png`];
// A page's sides from its PNG header, not from the description.
const pageSizes = pageNames.map((name) => {
    const png = readFileSync(join(dir, name));
    return { width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
});
const base = roundAway(description.metrics.ascender * size);
// BMFont has one scaleW x scaleH for all pages, and readers (three-bmfont-text) divide every
// page's texel positions by it: each page must be that size, the last one too.
for (const [i, page] of pageSizes.entries()) {
    if (page.width !== pageSizes[0].width || page.height !== pageSizes[0].height) {
        fail(`page ${pageNames[i]} is ${page.width}x${page.height}, page 0 ${pageSizes[0].width}x${pageSizes[0].height}: one scaleW/scaleH cannot describe both`);
    }
}

// What every BMFont form must hold, from the JSON.
const expected = {
    common: {
        lineHeight: roundAway(description.metrics.lineHeight * size),
        base,
        scaleW: pageSizes[0].width,
        scaleH: pageSizes[0].height,
        pages: pageNames.length,
    },
    chars: description.glyphs.map((g) => {
        const c = { id: g.unicode, x: 0, y: 0, width: 0, height: 0, xoffset: 0, yoffset: 0,
                    xadvance: roundAway(g.advance * size), page: 0, chnl: 15 };
        if (g.atlasBounds) {
            const a = g.atlasBounds;
            const p = g.planeBounds;
            c.page = g.page ?? 0;
            const pageHeight = pageSizes[c.page].height;
            const topFromTop = description.atlas.yOrigin === 'top' ? a.top : pageHeight - a.top;
            c.x = whole(a.left - 0.5);
            c.y = whole(topFromTop - 0.5);
            c.width = whole(a.right - a.left + 1);
            c.height = whole(Math.abs(a.top - a.bottom) + 1);
            // The box's corner from the pen on the line's top: whole pixels when the pen
            // origin sits on a whole texel, as it must.
            c.xoffset = whole(p.left * size - 0.5);
            c.yoffset = whole(base - (p.top * size + 0.5));
        }
        return c;
    }),
    kernings: (description.kerning ?? [])
        .map((k) => ({ first: k.unicode1, second: k.unicode2, amount: roundAway(k.advance * size) }))
        .filter((k) => k.amount !== 0),
};

function checkFont(form, font) {
    for (const key of Object.keys(expected.common)) {
        expectEqual(`${form} common.${key}`, font.common[key], expected.common[key]);
    }
    expectEqual(`${form} common.packed`, font.common.packed, 0);
    expectEqual(`${form} page files`, JSON.stringify(font.pages), JSON.stringify(pageNames));
    expectEqual(`${form} info.size`, font.info.size, size);
    expectEqual(`${form} info.unicode`, font.info.unicode, 1);
    // The text form has no escapes: its quotes and '=' are written as '_'.
    const wantFace = face !== null && form === 'text' ? face.replace(/["=]/g, '_') : face;
    if (face !== null) expectEqual(`${form} info.face`, font.info.face, wantFace);
    else if (!(typeof font.info.face === 'string' && font.info.face.length > 0)) fail(`${form} info.face is empty`);
    expectEqual(`${form} char count`, font.chars.length, expected.chars.length);
    const chars = new Map(font.chars.map((c) => [c.id, c]));
    for (const want of expected.chars) {
        const got = chars.get(want.id);
        if (!got) {
            fail(`${form} has no char ${want.id}`);
            continue;
        }
        for (const key of Object.keys(want)) {
            expectEqual(`${form} char ${want.id} ${key}`, got[key], want[key]);
        }
    }
    const key = (k) => `${k.first},${k.second}`;
    const kernings = new Map(font.kernings.map((k) => [key(k), k.amount]));
    expectEqual(`${form} kerning count`, font.kernings.length, expected.kernings.length);
    for (const want of expected.kernings) {
        expectEqual(`${form} kerning ${key(want)}`, kernings.get(key(want)), want.amount);
    }
}

const distanceRange = description.atlas.distanceRange;
const textBytes = readFileSync(join(dir, `${stem}.fnt`), 'utf8');
const text = parseAscii(textBytes);
checkFont('text', text);
// The line as the SDF renderers that read it expect it; parse-bmfont-ascii reads the unquoted
// fieldType as a number (NaN) but the range right.
const fieldLines = textBytes.split('\n').filter((line) => line.startsWith('distanceField '));
expectEqual('text distanceField lines', JSON.stringify(fieldLines),
            JSON.stringify([`distanceField fieldType=sdf distanceRange=${distanceRange}`]));
expectEqual('text distanceField.distanceRange', text.distanceField?.distanceRange, distanceRange);

const xmlBytes = readFileSync(join(dir, `${stem}.xml`), 'utf8');
const xmlFont = parseXml(xmlBytes);
// parse-bmfont-xml skips distanceField and reads only the first page of a <pages> element, as
// BMFont writes them all; both read from the XML itself, as pixi.js does.
xml2js.parseString(xmlBytes, (error, result) => {
    if (error) throw error;
    const field = result.font.distanceField?.[0]?.$;
    expectEqual('XML distanceField fieldType', field?.fieldType, 'sdf');
    expectEqual('XML distanceField distanceRange', Number(field?.distanceRange), distanceRange);
    const pages = result.font.pages[0].page.map((page) => page.$);
    expectEqual('XML page ids', JSON.stringify(pages.map((page) => Number(page.id))),
                JSON.stringify(pageNames.map((_, i) => i)));
    expectEqual('XML parser page 0', xmlFont.pages[0], pageNames[0]);
    xmlFont.pages = pages.map((page) => page.file);
});
checkFont('XML', xmlFont);

const binary = parseBinary(readFileSync(join(dir, `${stem}.bin`)));
checkFont('binary', binary);
expectEqual('binary info.smooth', binary.info.smooth, 1);

// The CSV: code point, advance, plane bounds, atlas bounds as the JSON writes them, page.
const rows = readFileSync(join(dir, `${stem}.csv`), 'utf8').trim().split('\n');
expectEqual('CSV rows', rows.length, description.glyphs.length);
rows.forEach((row, i) => {
    const g = description.glyphs[i];
    if (!g) return;
    const p = g.planeBounds ?? { left: 0, bottom: 0, right: 0, top: 0 };
    const a = g.atlasBounds ?? { left: 0, bottom: 0, right: 0, top: 0 };
    const want = [g.unicode, g.advance, p.left, p.bottom, p.right, p.top, a.left, a.bottom,
                  a.right, a.top, g.page ?? 0];
    const got = row.split(',').map(Number);
    want.forEach((value, column) => {
        if (!(Math.abs(got[column] - value) <= 1e-9)) fail(`CSV row ${i} column ${column}: ${got[column]}, expected ${value}`);
    });
});

// A kerned line laid out by layout-bmfont-text from the text file, against hb-shape's pens.
if (layoutFont !== null) {
    const upem = Number(execFileSync('/usr/bin/python3', ['-c',
        'import sys; from fontTools.ttLib import TTFont; print(TTFont(sys.argv[1])["head"].unitsPerEm)',
        layoutFont]).toString());
    const shape = (features) => JSON.parse(execFileSync('hb-shape', [
        '--output-format=json', '--no-glyph-names', `--features=${features}`, layoutFont,
        layoutText]).toString());
    const plain = '-liga,-clig,-dlig,-calt,-rlig';
    const kerned = shape(plain);
    const unkerned = shape(`${plain},-kern`);
    expectEqual('hb-shape glyphs', kerned.length, [...layoutText].length);
    // hb's pen before each glyph, its advances and kerning each rounded to a whole pixel.
    const pens = [0];
    for (let i = 0; i < kerned.length; ++i) {
        const advance = (unkerned[i].ax * size) / upem;
        const kerning = ((kerned[i].ax - unkerned[i].ax) * size) / upem;
        pens.push(pens[i] + roundAway(advance) + roundAway(kerning));
    }
    const layout = createLayout({ font: text, text: layoutText, letterSpacing: 0 });
    const byId = new Map(text.chars.map((c) => [c.id, c]));
    expectEqual('layout glyphs', layout.glyphs.length, [...layoutText].filter((c) => c !== ' ' || byId.has(32)).length);
    layout.glyphs.forEach((placed, i) => {
        // layout-bmfont-text's position is the pen; the quad adds xoffset.
        const pen = placed.position[0];
        expectEqual(`layout pen of glyph ${i} ('${layoutText[placed.index]}')`, pen, pens[placed.index]);
    });
    let kernedPairs = 0;
    for (let i = 0; i + 1 < kerned.length; ++i) kernedPairs += kerned[i].ax !== unkerned[i].ax ? 1 : 0;
    if (kernedPairs === 0) fail(`hb-shape kerns no pair of "${layoutText}": the line checks no kerning`);
}

if (failures > 0) {
    console.log(`atlas_bmfont_check ${stem}: ${failures} failure(s)`);
    process.exit(1);
}
console.log(`atlas_bmfont_check ${stem}: all passed`);
