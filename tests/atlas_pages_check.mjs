// An atlas's pages, bounds and bleeding checked from its JSON description alone (and the page
// files' PNG headers): every page a power of two a side, at most the largest page asked for;
// every glyph's atlas bounds on its page and as large as its plane bounds at the atlas size;
// and the bilinear footprint of each glyph's atlas bounds (every texel a bilinear sample inside
// them weighs) inside its page and sharing no texel with another glyph's footprint. With
// LAST_PAGE "full", several pages must all be the largest page (as BMFont, which holds one
// page size, needs); with "shrunk", the last of several must be smaller than that.
// Usage: node atlas_pages_check.mjs JSON MOST_PAGE_SIDE [full|shrunk]
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

const [jsonPath, mostSideText, lastPage] = process.argv.slice(2);
const mostSide = Number(mostSideText);
const description = JSON.parse(readFileSync(jsonPath, 'utf8'));
let failures = 0;
const fail = (message) => {
    if (failures < 30) console.log(`FAIL: ${message}`);
    ++failures;
};

const size = description.atlas.size;
const stem = jsonPath.replace(/^.*\//, '').replace(/\.json$/, '');
// atlas.pages: [{file, width, height}] where there are pages.
const pageNames = description.atlas.pages?.map((page) => page.file) ?? [`${stem}.png`];
const pages = pageNames.map((name) => {
    const png = readFileSync(join(dirname(jsonPath), name));
    return { name, width: png.readUInt32BE(16), height: png.readUInt32BE(20), taken: new Set() };
});
const powerOfTwo = (n) => n > 0 && (n & (n - 1)) === 0;
for (const page of pages) {
    if (!powerOfTwo(page.width) || !powerOfTwo(page.height) || page.width > mostSide || page.height > mostSide) {
        fail(`page ${page.name} is ${page.width}x${page.height}`);
    }
}
if (lastPage !== undefined) {
    if (pages.length < 2) fail(`${pages.length} page(s): the last page's size needs several`);
    for (const page of pages) {
        const full = page.width === mostSide && page.height === mostSide;
        const last = page === pages[pages.length - 1];
        if (lastPage === 'full' && !full) fail(`page ${page.name} is ${page.width}x${page.height}, not the full ${mostSide}x${mostSide}`);
        if (lastPage === 'shrunk' && full === last) fail(`page ${page.name} is ${page.width}x${page.height}${last ? ', the last not shrunk' : ', shrunk but not the last'}`);
    }
}
if (pages.length > 1) {
    const first = pages[0];
    if (description.atlas.width !== first.width || description.atlas.height !== first.height) {
        fail(`atlas.width/height ${description.atlas.width}x${description.atlas.height}, page 0 ${first.width}x${first.height}`);
    }
}

let inked = 0;
for (const g of description.glyphs) {
    if (!g.atlasBounds) {
        if (g.planeBounds) fail(`U+${g.unicode.toString(16)} has plane bounds but no atlas bounds`);
        continue;
    }
    ++inked;
    const pageIndex = g.page ?? 0;
    if (pages.length > 1 && g.page === undefined) fail(`U+${g.unicode.toString(16)} has no page`);
    const page = pages[pageIndex];
    if (!page) {
        fail(`U+${g.unicode.toString(16)} on page ${pageIndex} of ${pages.length}`);
        continue;
    }
    const a = g.atlasBounds;
    const p = g.planeBounds;
    // Rows from the top of the page.
    const [top, bottom] = description.atlas.yOrigin === 'top' ? [a.top, a.bottom] : [page.height - a.top, page.height - a.bottom];
    if (!(a.left < a.right && top < bottom)) fail(`U+${g.unicode.toString(16)} has empty atlas bounds`);
    const near = (x, y) => Math.abs(x - y) < 1e-6;
    if (!near(a.right - a.left, (p.right - p.left) * size) || !near(bottom - top, (p.top - p.bottom) * size)) {
        fail(`U+${g.unicode.toString(16)}: atlas bounds ${a.right - a.left}x${bottom - top} px, plane bounds ${(p.right - p.left) * size}x${(p.top - p.bottom) * size} px`);
    }
    // A sample at x weighs texels floor(x - 1/2) and floor(x - 1/2) + 1, the second with weight
    // 0 where x - 1/2 is whole: the footprint of [left, right] is floor(left - 1/2) to
    // ceil(right - 1/2).
    const x0 = Math.floor(a.left - 0.5);
    const x1 = Math.ceil(a.right - 0.5);
    const y0 = Math.floor(top - 0.5);
    const y1 = Math.ceil(bottom - 0.5);
    if (x0 < 0 || y0 < 0 || x1 >= page.width || y1 >= page.height) {
        fail(`U+${g.unicode.toString(16)}: footprint ${x0}..${x1} x ${y0}..${y1} leaves page ${page.name} (${page.width}x${page.height})`);
        continue;
    }
    for (let y = y0; y <= y1; ++y) {
        for (let x = x0; x <= x1; ++x) {
            const texel = y * page.width + x;
            if (page.taken.has(texel)) {
                fail(`U+${g.unicode.toString(16)}: texel (${x}, ${y}) of ${page.name} is also another glyph's`);
                y = y1;
                break;
            }
            page.taken.add(texel);
        }
    }
}
if (inked === 0) fail('no glyph has ink: nothing is checked');
console.log(`${jsonPath}: ${inked} glyphs on ${pages.length} page(s)`);
if (failures > 0) {
    console.log(`atlas_pages_check: ${failures} failure(s)`);
    process.exit(1);
}
