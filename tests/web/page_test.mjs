// The show in Debian's chromium: the page must play exactly the frames of
// the native headless run, with its sound running, and show its picture.
// Usage: node page_test.mjs BUNDLE_DIR GOLDEN_DIR CASE
//   CASE: headless-imf, headless-dro, live, scene7-picture, bad-parameter
// Exits 77 (skipped, with the reason) when the bundle or chromium is missing.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {serve, launch, chromiumPath, bundleReady} from './page_harness.mjs';

const [bundle, golden, which] = process.argv.slice(2);
if (!bundleReady(bundle)) {
    console.log(`SKIPPED: no web build in ${bundle} (scripts/web makes it)`);
    process.exit(77);
}
if (!chromiumPath()) {
    console.log('SKIPPED: chromium is not installed (scripts/install-deps web)');
    process.exit(77);
}
let puppeteer;
try {
    puppeteer = (await import('puppeteer-core')).default;
} catch {
    console.log('SKIPPED: puppeteer-core is not installed (scripts/install-deps node)');
    process.exit(77);
}

const lines = (text) => text.split('\n').filter((l) => l.length > 0);

// Opens `query` on a fresh server and browser; `body(page)` does the rest.
async function withPage(query, body) {
    const site = await serve(bundle);
    const {browser, close} = await launch(puppeteer);
    try {
        const page = await browser.newPage();
        const problems = [];
        page.on('pageerror', (e) => problems.push(e.message));
        await page.setViewport({width: 960, height: 600});
        await page.goto(site.url + query);
        await body(page);
        assert.deepEqual(problems, [], 'the page raised no errors');
    } finally {
        await close();
        await site.close();
    }
}

const ended = (page, timeout) =>
    page.waitForFunction(() => document.body.dataset.state === 'ended', {timeout, polling: 200});
const frameLog = (page) => page.evaluate(() => document.getElementById('frame-log').textContent);
const exitCode = (page) => page.evaluate(() => document.body.dataset.exit);

const cases = {
    // The whole show on the page's virtual clock, frame for frame the native
    // run's log (its golden copy), for both music formats.
    'headless-imf': () => test('the whole IMF show in the page is the native headless run', async () => {
        await withPage('?headless&seed=1', async (page) => {
            await ended(page, 600000);
            assert.equal(await exitCode(page), '0');
            const expected = lines(readFileSync(join(golden, 'imf.log'), 'utf8'));
            const got = lines(await frameLog(page));
            assert.equal(got.length, expected.length, 'as many frames as the native run');
            assert.deepEqual(got, expected);
        });
    }),
    'headless-dro': () => test('the whole DRO show in the page is the native headless run', async () => {
        await withPage('?headless&seed=1&music=dro', async (page) => {
            await ended(page, 600000);
            assert.equal(await exitCode(page), '0');
            const expected = lines(readFileSync(join(golden, 'dro.log'), 'utf8'));
            const got = lines(await frameLog(page));
            assert.equal(got.length, expected.length, 'as many frames as the native run');
            assert.deepEqual(got, expected);
        });
    }),
    // A live page: the key at the prompt starts the sound, the running audio
    // context consumes the show's samples, every frame is the headless run's
    // (the clock is gated on the sound, never skipped or bent, also across a
    // pause), and Escape ends the show with its farewell.
    live: () => test('a live page plays the headless frames with its sound running, and Escape ends it', async () => {
        await withPage('?seed=1', async (page) => {
            await page.waitForFunction(() => document.body.dataset.state === 'prompt', {timeout: 60000});
            await page.keyboard.press('Enter');
            // About four seconds of sound played: some 280 frames.
            await page.waitForFunction(() => window.goodenoughAudio.stats.consumed >= 4 * 49716,
                                       {timeout: 60000, polling: 100});
            const audio = await page.evaluate(() => ({
                state: window.goodenoughAudio.ctx.state,
                rate: window.goodenoughAudio.ctx.sampleRate,
                kind: window.goodenoughAudio.kind,
                stats: window.goodenoughAudio.stats,
            }));
            assert.equal(audio.state, 'running');
            assert.equal(audio.rate, 49716, 'the context runs at the chip rate');
            assert.equal(audio.kind, 'worklet');
            assert.ok(audio.stats.nonzero > 49716, `the show's sound is playing (${JSON.stringify(audio.stats)})`);
            // P holds sound, pictures and clock; P again plays on.
            const progress = () => page.evaluate(() => ({
                played: window.goodenoughAudio.stats.consumed,
                rendered: window.goodenoughAudio.pushed,
                drawn: window.goodenoughTimes.presents.length,
            }));
            await page.keyboard.press('p');
            await page.waitForFunction(() => window.goodenoughAudio.ctx.state === 'suspended', {timeout: 10000});
            await new Promise((r) => setTimeout(r, 300));
            const held = await progress();
            await new Promise((r) => setTimeout(r, 700));
            assert.deepEqual(await progress(), held, 'nothing moves while paused');
            await page.keyboard.press('p');
            await page.waitForFunction((n) => window.goodenoughAudio.stats.consumed > n + 49716 / 2,
                                       {timeout: 30000, polling: 100}, held.played);
            // Escape ends a paused show as well.
            await page.keyboard.press('p');
            await page.waitForFunction(() => window.goodenoughAudio.ctx.state === 'suspended', {timeout: 10000});
            await page.keyboard.press('Escape');
            await ended(page, 30000);
            assert.equal(await exitCode(page), '0');
            const got = lines(await frameLog(page));
            const expected = lines(readFileSync(join(golden, 'imf.log'), 'utf8'));
            assert.ok(got.length >= 200 && got.length < expected.length, `${got.length} frames before Escape`);
            assert.deepEqual(got, expected.slice(0, got.length), 'each frame is the headless run\'s');
            const status = await page.evaluate(() => document.getElementById('status').textContent);
            assert.equal(status, '', 'no line about missing sound');
            // The farewell screen stays on the page: its one line of text.
            const lit = await page.evaluate(() => {
                const canvas = document.getElementById('screen');
                const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
                let n = 0;
                for (let i = 0; i < data.length; i += 4) if (data[i] | data[i + 1] | data[i + 2]) ++n;
                return n;
            });
            assert.ok(lit > 200, `the farewell line is on the canvas (${lit} pixels lit)`);
        });
    }),
    // Scene 7 drawn by the 3D renderer reaches the canvas, letterboxed.
    'scene7-picture': () => test('a screenshot during scene 7 shows the textured tori', async () => {
        await withPage('?seed=1&first=7', async (page) => {
            await page.waitForFunction(() => document.body.dataset.state === 'prompt', {timeout: 60000});
            await page.keyboard.press('Enter');
            await page.waitForFunction(() => window.goodenoughAudio.stats.consumed >= 2 * 49716,
                                       {timeout: 60000, polling: 100});
            const shot = process.env.GE_WEB_SCREENSHOT;
            if (shot) await page.screenshot({path: shot});
            // 960 x 600: the 4:3 picture is 800 x 600 from x = 80.
            const picture = await page.evaluate(() => {
                const canvas = document.getElementById('screen');
                const view = canvas.getContext('2d');
                const inside = view.getImageData(80, 0, 800, 600).data;
                const colours = new Set();
                let lit = 0;
                for (let i = 0; i < inside.length; i += 4) {
                    const rgb = (inside[i] << 16) | (inside[i + 1] << 8) | inside[i + 2];
                    colours.add(rgb);
                    if (rgb !== 0) ++lit;
                }
                const bar = view.getImageData(0, 0, 80, 600).data;
                let barLit = 0;
                for (let i = 0; i < bar.length; i += 4) if (bar[i] | bar[i + 1] | bar[i + 2]) ++barLit;
                return {colours: colours.size, lit: lit / (inside.length / 4), barLit, width: canvas.width};
            });
            assert.equal(picture.width, 960);
            assert.ok(picture.colours >= 16, `a shaded picture, ${picture.colours} colours`);
            assert.ok(picture.lit > 0.1, `${(picture.lit * 100).toFixed(1)} % of the picture lit`);
            assert.equal(picture.barLit, 0, 'the bars beside the 4:3 picture stay black');
            await page.keyboard.press('Escape');
            await ended(page, 30000);
        });
    }),
    // Wrong addresses are said on the page, and nothing plays.
    'bad-parameter': () => test('a bad parameter is said on the page', async () => {
        const bad = [
            ['?seed=abc', /seed must be a whole number/],
            ['?opl=nosuch', /opl must be one of/],
            ['?frames=0', /frames must be a whole number/],
            ['?speed=2', /unknown parameter "speed"/],
        ];
        for (const [query, message] of bad) {
            await withPage(query, async (page) => {
                await ended(page, 30000);
                assert.equal(await exitCode(page), '2', query);
                const status = await page.evaluate(() => document.getElementById('status').textContent);
                assert.match(status, message, query);
            });
        }
    }),
};

if (!cases[which]) {
    console.error(`unknown case ${which}; one of ${Object.keys(cases).join(', ')}`);
    process.exit(2);
}
cases[which]();
