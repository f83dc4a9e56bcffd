// npm's @mapbox/tiny-sdf 2.3 driven on a given coverage image instead of a font's glyph: its own
// draw() over a stand-in canvas that measures every glyph as WIDTH x HEIGHT and hands back the
// coverage as alpha. Measuring only, for bench/glyph_peers.mjs and bench/peer_speed.mjs; never
// part of the product.
import TinySDF from '@mapbox/tiny-sdf';

globalThis.window = globalThis;

// A TinySDF whose draw(any character) reads the 8-bit coverage in `coverage` (row by row).
export function coverageTinySdf(width, height, options) {
    class CoverageSDF extends TinySDF {
        _createCanvas() {
            const self = this;
            const context = {
                set font(value) {},
                measureText() {
                    return {
                        width,
                        actualBoundingBoxAscent: height,
                        actualBoundingBoxDescent: 0,
                        actualBoundingBoxLeft: 0,
                        actualBoundingBoxRight: width,
                    };
                },
                clearRect() {},
                fillText() {},
                getImageData(x, y, w, h) {
                    const data = new Uint8ClampedArray(w * h * 4);
                    for (let i = 0; i < w * h; i++) data[4 * i + 3] = self.coverage[i];
                    return { data, width: w, height: h };
                },
            };
            return { getContext: () => context };
        }
    }
    return new CoverageSDF({ fontSize: Math.max(width, height), ...options });
}
