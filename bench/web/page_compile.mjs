// What V8 compiles of the page's module during its headless show
// (?headless&seed=1), in Debian's chromium on 127.0.0.1: the time its
// baseline compiler (Liftoff) and its optimising compiler (TurboFan) took
// in all, and the functions the optimising compiler took longest over, from
// V8's --trace-wasm-compilation-times. The browser runs on all the cores
// this process may use, so the times are the compilers' own, not the
// show's. On the one core of a page_show.mjs run this compiling runs beside
// the show and takes its time from it. WebAssembly functions have their
// names only in a module linked with them (see page_show_profile.mjs);
// otherwise they are listed by number.
// Usage: node bench/web/page_compile.mjs BUNDLE_DIR [ROWS]
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import puppeteer from 'puppeteer-core';
import {serve, launch} from '../../tests/web/page_harness.mjs';

const [bundle, rowsArg] = process.argv.slice(2);
const rows = Number(rowsArg || 15);

// The module's function names by index (imports first), from its name section.
function functionNames(wasm) {
    const names = new Map();
    const bytes = new Uint8Array(wasm);
    let at = 8;
    const leb = () => {
        let v = 0, shift = 0, b;
        do {
            b = bytes[at++];
            v |= (b & 0x7f) << shift;
            shift += 7;
        } while (b & 0x80);
        return v >>> 0;
    };
    while (at < bytes.length) {
        const id = bytes[at++], size = leb(), end = at + size;
        if (id === 0) {
            const nameLength = leb();
            const section = new TextDecoder().decode(bytes.subarray(at, at + nameLength));
            at += nameLength;
            while (section === 'name' && at < end) {
                const kind = bytes[at++], length = leb(), next = at + length;
                if (kind === 1)
                    for (let count = leb(); count > 0; --count) {
                        const index = leb(), n = leb();
                        names.set(index, new TextDecoder().decode(bytes.subarray(at, at + n)));
                        at += n;
                    }
                at = next;
            }
        }
        at = end;
    }
    return names;
}

const names = functionNames(readFileSync(join(bundle, 'goodenough.wasm')));
const site = await serve(bundle);
// While the page runs, the browser's output (V8's lines among its own
// messages) is kept here instead of printed.
let output = '';
const writes = [process.stdout, process.stderr].map((stream) => {
    const write = stream.write.bind(stream);
    stream.write = (chunk) => {
        output += String(chunk);
        return true;
    };
    return () => (stream.write = write);
});
const {browser, close} = await launch(puppeteer, {extraArgs: ['--js-flags=--trace-wasm-compilation-times'], dumpio: true});
try {
    const page = await browser.newPage();
    await page.goto(site.url + '?headless&seed=1');
    await page.waitForFunction(() => document.body.dataset.state === 'ended', {timeout: 900000, polling: 50});
} finally {
    await close();
    await site.close();
    for (const restore of writes) restore();
}
const lines = output.split('\n');
const totals = {Liftoff: [0, 0], TurboFan: [0, 0]};
const optimised = [];
for (const line of lines) {
    const m = /#(\d+) using (\w+), took (\d+) μs.*bodysize (\d+)/.exec(line);
    if (!m || !totals[m[2]]) continue;
    const [, index, tier, us, body] = m;
    totals[tier][0] += Number(us);
    totals[tier][1] += 1;
    if (tier === 'TurboFan') optimised.push({us: Number(us), body: Number(body), name: names.get(Number(index)) ?? `#${index}`});
}
for (const [tier, [us, n]] of Object.entries(totals))
    console.log(`${tier}: ${(us / 1000).toFixed(1)} ms over ${n} functions`);
for (const f of optimised.sort((a, b) => b.us - a.us).slice(0, rows))
    console.log(`  ${(f.us / 1000).toFixed(1).padStart(6)} ms  ${String(f.body).padStart(6)} bytes  ${f.name}`);
