// The web build's goals, measured in Debian's chromium on 127.0.0.1:
// the whole headless show against the native binary's time (both on one
// core, the browser's other processes on the others), what the page
// transfers (gzipped), the time from opening the page to the prompt, and
// the live page's smoothness (ticks per frame from its frame log, and the
// spacing of the pictures it drew).
// Usage: node bench/web/page_measure.mjs BUNDLE_DIR NATIVE_BINARY DATA_DIR
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {gzipSync} from 'node:zlib';
import puppeteer from 'puppeteer-core';
import {serve, launch} from '../../tests/web/page_harness.mjs';
import {measureShow} from './page_show.mjs';

const [bundle, nativeBinary, dataDir] = process.argv.slice(2);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function open(query, body) {
    const site = await serve(bundle);
    const {browser, close} = await launch(puppeteer);
    try {
        const page = await browser.newPage();
        await page.setViewport({width: 960, height: 720});
        await page.goto(site.url + query);
        return await body(page, site);
    } finally {
        await close();
        await site.close();
    }
}
const state = (page, name, timeout) =>
    page.waitForFunction((n) => document.body.dataset.state === n || document.body.dataset.state === 'ended',
                         {timeout, polling: 5}, name);

// ---- whole show ----
// Pinned to one core with the native runs, interleaved (bench/web/page_show.mjs;
// CPU names the core).
const core = process.env.CPU === undefined ? undefined : Number(process.env.CPU);
for (const line of await measureShow(nativeBinary, dataDir, [bundle], 5, core)) console.log(line);

// ---- transfer and time to prompt ----
const prompts = [];
let transferred = null;
for (let i = 0; i < 5; ++i) {
    const {at, bytes} = await open('?seed=1', async (page, site) => {
        await state(page, 'prompt', 60000);
        const at = await page.evaluate(() => window.goodenoughTimes.states.prompt);
        // Whatever else the page fetches once it runs (the worklet).
        await new Promise((r) => setTimeout(r, 300));
        return {at, bytes: site.bytes};
    });
    prompts.push(at);
    transferred = bytes;
}
let raw = 0, gz = 0;
const parts = [];
for (const [path] of transferred) {
    const body = readFileSync(join(bundle, path === '/' ? 'index.html' : path));
    const g = gzipSync(body, {level: 9}).length;
    raw += body.length;
    gz += g;
    parts.push(`${path.replace(/^\//, '') || 'index.html'} ${(g / 1024).toFixed(1)}`);
}
console.log(`transfer: ${(gz / 1024).toFixed(1)} KB gzipped (${(raw / 1024).toFixed(1)} KB raw; goal < 500 KB): ${parts.join(', ')}`);
console.log(`open to prompt: median ${median(prompts).toFixed(0)} ms of 5 (goal < 300 ms)`);

// ---- live smoothness ----
const live = await open('?seed=1', async (page) => {
    await state(page, 'prompt', 60000);
    await page.keyboard.press('Enter');
    await new Promise((r) => setTimeout(r, 12000));
    const presents = await page.evaluate(() => {
        const t = window.goodenoughTimes;
        return t.presents.filter((p) => p[1] >= 0);
    });
    await page.keyboard.press('Escape');
    await state(page, 'ended', 30000);
    const log = await page.evaluate(() => document.getElementById('frame-log').textContent);
    const audio = await page.evaluate(() => window.goodenoughAudio.stats);
    return {presents, log, audio};
});
const ticks = live.log.split('\n').filter((l) => l).map((l) => Number(l.split(' ')[1]));
let smooth = 0;
for (let i = 1; i < ticks.length; ++i) if (Math.abs(ticks[i] - ticks[i - 1] - 7.99) <= 1) ++smooth;
// How closely each drawn picture followed the sound of its refresh: its
// drawing time against the sample's time on a line fitted through them all.
const drawn = live.presents;
const n = drawn.length;
const mx = drawn.reduce((a, p) => a + p[1], 0) / n, my = drawn.reduce((a, p) => a + p[0], 0) / n;
let sxy = 0, sxx = 0;
for (const [t, at] of drawn) {
    sxy += (at - mx) * (t - my);
    sxx += (at - mx) * (at - mx);
}
const slope = sxy / sxx;
let close = 0;
for (const [t, at] of drawn) if (Math.abs(t - (my + slope * (at - mx))) <= 1000 / 60) ++close;
const showFrames = ticks.length;
console.log(`live page, ${ticks.length} frames (560 Hz): ${(100 * smooth / (ticks.length - 1)).toFixed(1)} % advance 7.99 +- 1 ticks ` +
            `(goal >= 97 %); ${n} pictures drawn at the display's rate, ${(100 * close / n).toFixed(1)} % within one ` +
            `60 Hz frame of their sound's time (the clock's rate against the audio: ${(slope * 49716 / 1000).toFixed(5)}); ` +
            `sound: ${live.audio.consumed} samples played, ${live.audio.missed} missed`);
