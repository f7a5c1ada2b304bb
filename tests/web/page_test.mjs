// The show in Debian's chromium: the page must play exactly the frames of
// the native headless run, with its sound running, and show its picture.
// Usage: node page_test.mjs BUNDLE_DIR GOLDEN_DIR CASE
//   CASE: one of the keys of `cases` below
// Screenshots go to GE_WEB_SHOTS (a directory) when it is set.
// Exits 77 (skipped, with the reason) when the bundle or chromium is missing.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync, readdirSync, statSync, mkdirSync, existsSync} from 'node:fs';
import {join} from 'node:path';
import {serve, launch, chromiumPath, bundleReady} from './page_harness.mjs';

const [bundle, goldenDir, which] = process.argv.slice(2);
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

// The case's server and browser, started by its first page and closed as
// it ends: a start of chromium costs more than a page, and start-screen and
// bad-parameter open several.
let shared = null;
const caseSite = () => (shared ??= Promise.all([serve(bundle), launch(puppeteer)]));
async function closeCaseSite() {
    if (!shared) return;
    const [site, {close}] = await shared;
    await close();
    await site.close();
}

// Opens `query` in a browser context of its own (its own storage, cache,
// permissions and renderer, gone with it: each page is a viewer's first
// visit); `body(page, site)` does the rest. `viewport` as puppeteer's (a
// phone: isMobile and hasTouch); `before(page)` runs before the page is
// opened (to hold back requests), and `waitUntil` is the load event the
// opening waits for.
async function withPage(query, body, viewport = {width: 960, height: 600}, {before, waitUntil = 'load'} = {}) {
    const [site, {browser}] = await caseSite();
    const context = await browser.createBrowserContext();
    try {
        const page = await context.newPage();
        const problems = [];
        page.on('pageerror', (e) => problems.push(e.message));
        await page.setViewport(viewport);
        if (before) await before(page);
        await page.goto(site.url + query, {waitUntil});
        await body(page, site);
        assert.deepEqual(problems, [], 'the page raised no errors');
    } finally {
        await context.close();
    }
}

const ended = (page, timeout) =>
    page.waitForFunction(() => document.body.dataset.state === 'ended', {timeout, polling: 200});
const frameLog = (page) => page.evaluate(() => document.getElementById('frame-log').textContent);
const exitCode = (page) => page.evaluate(() => document.body.dataset.exit);

const golden = (name) => lines(readFileSync(join(goldenDir, name), 'utf8'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const state = (page) => page.evaluate(() => document.body.dataset.state);
const played = (page) => page.evaluate(() => window.goodenoughAudio.stats.consumed);
const playedAtLeast = (page, samples, timeout = 30000) =>
    page.waitForFunction((n) => window.goodenoughAudio.stats.consumed >= n, {timeout, polling: 100}, samples);
const phone = {width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2};
const phoneLandscape = {width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 2};

// Script run in the page without the user activation puppeteer's own
// evaluate grants, so that what it does is no gesture in the browser's eyes.
// One session a page: attaching one is some 5 ms of processor time, and the
// prompt is polled for every 50 ms.
const quietSessions = new WeakMap();
async function quietly(page, expression) {
    if (!quietSessions.has(page)) quietSessions.set(page, page.createCDPSession());
    const cdp = await quietSessions.get(page);
    const r = await cdp.send('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true});
    return r.result.value;
}
// The prompt, waited for without puppeteer's evaluate, whose activation
// would let any later gesture start the sound: the page is as a viewer who
// has not touched it yet meets it.
async function atPrompt(page) {
    for (let i = 0; i < 1200; ++i) {
        if (await quietly(page, 'document.body.dataset.state') === 'prompt') return;
        await sleep(50);
    }
    throw new Error('no prompt within 60 s');
}
// Taps whose touches last 40 ms, 120 ms apart, by the times the browser
// gives the events: puppeteer's own tap is two round trips, and a loaded
// machine can hold the second back past what the page counts as a tap.
async function tap(page, x, y, count = 1) {
    const client = await page.createCDPSession();
    const start = Date.now() / 1000;
    for (let i = 0; i < count; i++) {
        const at = start + 0.12 * i;
        await client.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x, y}], timestamp: at});
        await client.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: [], timestamp: at + 0.04});
    }
    await client.detach();
}
// A touch the browser does not count as a user's activation (as some
// browsers treat a touch's pointerdown): the events without the gesture.
const touchWithoutActivation = (page, x, y) => quietly(page, `(() => {
    const target = document.elementFromPoint(${x}, ${y});
    const at = {bubbles: true, cancelable: true, clientX: ${x}, clientY: ${y}, pointerType: 'touch', isPrimary: true};
    target.dispatchEvent(new PointerEvent('pointerdown', at));
    target.dispatchEvent(new PointerEvent('pointerup', at));
    target.dispatchEvent(new MouseEvent('click', at));
})()`);

// Escape ends the show; every frame it played is the headless run's.
async function endsAsHeadless(page, log = 'imf.log') {
    await page.keyboard.press('Escape');
    await ended(page, 30000);
    assert.equal(await exitCode(page), '0');
    const got = lines(await frameLog(page));
    assert.ok(got.length > 0, 'frames were played');
    assert.deepEqual(got, golden(log).slice(0, got.length), 'each frame is the headless run\'s');
}
const statusText = (page) => page.evaluate(() => document.getElementById('status').textContent);

// Rectangles in CSS pixels: the 4:3 picture within the canvas (as the show
// letterboxes it), and any element's.
const pictureRect = (page) => page.evaluate(() => {
    const c = document.getElementById('screen').getBoundingClientRect();
    const w = Math.min(c.width, Math.floor(c.height * 4 / 3)), h = Math.min(c.height, Math.floor(c.width * 3 / 4));
    return {x: c.x + (c.width - w) / 2, y: c.y + (c.height - h) / 2, w, h};
});
const rectOf = (page, selector) => page.evaluate((sel) => {
    const e = document.querySelector(sel);
    const r = e.getBoundingClientRect();
    const style = getComputedStyle(e);
    return {x: r.x, y: r.y, w: r.width, h: r.height,
            shown: style.display !== 'none' && style.visibility !== 'hidden' && r.width > 0 && Number(style.opacity) > 0};
}, selector);
// An element's shown state once it is the one wanted, or after a limit that
// only a fault reaches: a loaded machine holds the page's timers and fades
// back by seconds.
async function untilShown(page, selector, wanted, timeout = 30000) {
    const end = Date.now() + timeout;
    for (;;) {
        const shown = (await rectOf(page, selector)).shown;
        if (shown === wanted || Date.now() > end) return shown;
        await sleep(50);
    }
}
// Overlap in CSS pixels beyond a pixel's rounding.
const overlaps = (a, b) => a.x < b.x + b.w - 1 && b.x < a.x + a.w - 1 && a.y < b.y + b.h - 1 && b.y < a.y + a.h - 1;
// The start screen's text boxes: each line of text, not the boxes' padding.
const introTextRects = (page) => page.evaluate(() => {
    const out = [];
    for (const e of document.querySelectorAll('#intro h1, #intro p, #intro kbd, #intro a')) {
        const style = getComputedStyle(e);
        if (style.display === 'none' || !e.textContent.trim()) continue;
        for (const r of e.getClientRects())
            out.push({text: e.textContent.trim().slice(0, 30), x: r.x, y: r.y, w: r.width, h: r.height,
                      size: parseFloat(style.fontSize)});
    }
    return out;
});
function shotPath(name) {
    const dir = process.env.GE_WEB_SHOTS;
    if (!dir) return null;
    mkdirSync(dir, {recursive: true});
    return join(dir, name + '.png');
}
async function screenshot(page, name) {
    const path = shotPath(name);
    if (path) await page.screenshot({path});
}

// The sizes a new viewer meets the page at: desktop windows and a phone.
const sizes = [
    {name: '1280x800', viewport: {width: 1280, height: 800}},
    {name: '1024x768', viewport: {width: 1024, height: 768}},
    {name: '800x600', viewport: {width: 800, height: 600}},
    {name: '1366x768', viewport: {width: 1366, height: 768}},
    {name: 'phone-portrait-390x844', viewport: phone},
    {name: 'phone-landscape-844x390', viewport: phoneLandscape},
];

const cases = {
    // The whole show on the page's virtual clock, frame for frame the native
    // run's log (its golden copy), for both music formats.
    'headless-imf': () => test('the whole IMF show in the page is the native headless run', async () => {
        await withPage('?headless&seed=1', async (page) => {
            await ended(page, 600000);
            assert.equal(await exitCode(page), '0');
            const expected = lines(readFileSync(join(goldenDir, 'imf.log'), 'utf8'));
            const got = lines(await frameLog(page));
            assert.equal(got.length, expected.length, 'as many frames as the native run');
            assert.deepEqual(got, expected);
        });
    }),
    'headless-dro': () => test('the whole DRO show in the page is the native headless run', async () => {
        await withPage('?headless&seed=1&music=dro', async (page) => {
            await ended(page, 600000);
            assert.equal(await exitCode(page), '0');
            const expected = lines(readFileSync(join(goldenDir, 'dro.log'), 'utf8'));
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
            const expected = lines(readFileSync(join(goldenDir, 'imf.log'), 'utf8'));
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

    // ---- the first gesture and the sound ----
    // A phone's tap at the prompt starts the show with its sound: the tap is
    // a user's activation only as it ends.
    'touch-tap': () => test('a tap at the prompt on a phone starts the show with its sound', async () => {
        await withPage('?seed=1', async (page) => {
            await atPrompt(page);
            await tap(page, 195, 120);
            await playedAtLeast(page, 2 * 49716);
            assert.equal(await page.evaluate(() => window.goodenoughAudio.ctx.state), 'running');
            assert.doesNotMatch(await statusText(page), /sound/i, 'no note about missing sound');
            await endsAsHeadless(page);
        }, phone);
    }),
    // A tap while the page still loads (its module held back here) is kept
    // for the prompt: the show then starts with its sound.
    'early-tap': () => test('a tap while the page loads starts the show with its sound once it is ready', async () => {
        // The module arrives two seconds late.
        const holdBackTheModule = async (page) => {
            await page.setRequestInterception(true);
            page.on('request', (request) => {
                if (request.url().endsWith('/goodenough.wasm')) setTimeout(() => request.continue(), 2000);
                else request.continue();
            });
        };
        await withPage('?seed=1', async (page) => {
            await sleep(300);
            assert.equal(await quietly(page, 'document.body.dataset.state'), 'loading');
            await tap(page, 195, 120);
            await page.waitForFunction(() => document.body.dataset.state === 'playing', {timeout: 30000, polling: 50});
            await playedAtLeast(page, 49716);
            assert.equal(await page.evaluate(() => window.goodenoughAudio.ctx.state), 'running');
            await endsAsHeadless(page);
        }, phone, {before: holdBackTheModule, waitUntil: 'domcontentloaded'});
    }),
    // A gesture the browser does not let start the sound keeps the prompt,
    // which asks again; the next tap starts the show with its sound.
    'tap-again': () => test('a gesture that cannot start the sound keeps the prompt, asking for another', async () => {
        await withPage('?seed=1', async (page) => {
            await atPrompt(page);
            await touchWithoutActivation(page, 195, 120);
            await sleep(1500);
            assert.equal(await quietly(page, 'document.body.dataset.state'), 'prompt', 'the show did not start silently');
            assert.equal(await quietly(page, 'window.goodenoughAudio.stats.consumed'), 0);
            assert.match(await quietly(page, 'document.getElementById("prompt").textContent'), /^Tap again for sound/);
            await tap(page, 195, 120);
            await playedAtLeast(page, 49716);
            assert.equal(await state(page), 'playing');
            await endsAsHeadless(page);
        }, phone);
    }),
    // The sound taken away while the show plays (the browser suspends the
    // context, as a phone does for another app): the show goes on by the
    // timer, and the sound comes back in step when the page may run it again.
    'sound-returns': () => test('sound that stopped comes back with a later gesture or the page brought back', async () => {
        const ways = [
            {name: 'the page brought back', act: (page) =>
                quietly(page, 'document.dispatchEvent(new Event("visibilitychange"))')},
            {name: 'a later key', act: (page) => page.keyboard.press('Shift')},
        ];
        await withPage('?seed=1', async (page) => {
            await atPrompt(page);
            await page.keyboard.press('Enter');
            await playedAtLeast(page, 49716);
            for (const way of ways) {
                await quietly(page, 'window.goodenoughAudio.ctx.suspend()');
                await page.waitForFunction(() => /sound stopped/.test(document.getElementById('status').textContent),
                                           {timeout: 10000, polling: 50});
                // 20 frames, a third of a second at the show's pace, for as
                // long as a loaded machine may hold the page back.
                const drawn = await page.evaluate(() => window.goodenoughTimes.presents.length);
                const goesOn = await page.waitForFunction((n) => window.goodenoughTimes.presents.length > n + 20,
                                                          {timeout: 30000, polling: 50}, drawn).then(() => true, () => false);
                assert.ok(goesOn, `${way.name}: the show goes on by the timer meanwhile`);
                const before = await played(page);
                await way.act(page);
                await playedAtLeast(page, before + 49716, 10000);
                const stats = await page.evaluate(() => window.goodenoughAudio.stats);
                assert.ok(stats.nonzero > before / 2, `${way.name}: the show's own sound plays again`);
            }
            await endsAsHeadless(page);
        });
    }),

    // ---- the start screen, the controls and the notes at every size ----
    'start-screen': () => test('the start screen says what this is, around the picture, at every size', async () => {
        for (const size of sizes) {
            await withPage('?seed=1&first=3', async (page) => {
                const touch = !!size.viewport.hasTouch;
                await atPrompt(page);
                await sleep(200);
                const text = await page.evaluate(() => document.getElementById('intro').innerText);
                for (const wanted of ['goodenough', 'remake of a 1990s PC demo', 'five minutes', 'FM music', 'Sound on',
                                      'Click, tap or press a key to start', 'Esc', 'P', 'M', '+', '\u2212', 'F11',
                                      'Source', 'Licence'])
                    assert.ok(text.includes(wanted), `${size.name}: the start screen says "${wanted}"`);
                const picture = await pictureRect(page);
                assert.ok(picture.w >= 0.6 * Math.min(size.viewport.width, size.viewport.height * 4 / 3),
                          `${size.name}: the picture keeps most of its size (${picture.w} wide)`);
                for (const r of await introTextRects(page)) {
                    assert.ok(!overlaps(r, picture), `${size.name}: "${r.text}" is beside the picture, not over it`);
                    assert.ok(r.size >= 14, `${size.name}: "${r.text}" is ${r.size} px, readable`);
                    assert.ok(r.x >= 0 && r.y >= 0 && r.x + r.w <= size.viewport.width + 1 &&
                              r.y + r.h <= size.viewport.height + 1, `${size.name}: "${r.text}" is on the screen`);
                }
                if (size.viewport.height > size.viewport.width) {
                    assert.ok(picture.y <= 1 && picture.w >= size.viewport.width - 1, 'portrait: full width at the top');
                } else if (touch) {
                    assert.ok(picture.h >= size.viewport.height - 1, 'a phone in landscape: the picture fills the height');
                }
                await screenshot(page, `${size.name}-start`);
                if (touch) await tap(page, size.viewport.width / 2, 20);
                else await page.keyboard.press('Enter');
                await playedAtLeast(page, 49716);
                assert.equal(await untilShown(page, '#intro-head', false), false, `${size.name}: the start screen has gone`);
                const playing = await pictureRect(page);
                if (size.viewport.height > size.viewport.width) assert.ok(playing.w >= size.viewport.width - 1);
                else assert.ok(playing.h >= size.viewport.height - 1, `${size.name}: the picture fills the height`);
                // The controls: 44 px at least, beside the picture or gone
                // once the pointer rests.
                await page.mouse.move(5, 5);
                for (const control of ['#playpause', '#fullscreen']) {
                    const r = await rectOf(page, control);
                    assert.ok(r.shown && r.w >= 44 && r.h >= 44, `${size.name}: ${control} is ${r.w} x ${r.h}`);
                }
                const placement = await page.evaluate(() => document.body.dataset.controls);
                if (placement === 'margin') {
                    for (const control of ['#playpause', '#fullscreen'])
                        assert.ok(!overlaps(await rectOf(page, control), playing), `${size.name}: ${control} in the margin`);
                } else {
                    assert.equal(await untilShown(page, '#controls', false), false,
                                 `${size.name}: the controls over the picture hide after 2 s`);
                }
                // A note is a toast in a corner, off the picture's middle.
                await page.keyboard.press('m');
                await sleep(100);
                const toast = await rectOf(page, '#status');
                assert.ok(toast.shown, `${size.name}: the note shows`);
                const middle = {x: playing.x + playing.w / 4, y: playing.y + playing.h / 4, w: playing.w / 2, h: playing.h / 2};
                assert.ok(!overlaps(toast, middle), `${size.name}: the note stays off the picture's middle`);
                assert.ok(toast.w <= size.viewport.width * 0.65, `${size.name}: the note is small (${toast.w} px)`);
                await page.keyboard.press('m');
                await screenshot(page, `${size.name}-playing`);
                await page.keyboard.press('Escape');
                await ended(page, 30000);
                assert.equal(await untilShown(page, '#intro-head', true), true, `${size.name}: the start screen is back`);
                assert.equal(await untilShown(page, '#again', true), true, `${size.name}: it offers to play again`);
                await screenshot(page, `${size.name}-end`);
            }, size.viewport);
        }
    }),
    // Touch as on a video player: a tap pauses and plays, a double tap
    // toggles fullscreen; the fullscreen control says what it will do.
    'touch-controls': () => test('on a phone a tap pauses and plays and a double tap toggles fullscreen', async () => {
        await withPage('?seed=1', async (page) => {
            await atPrompt(page);
            await tap(page, 195, 120);
            await playedAtLeast(page, 49716);
            const label = () => page.evaluate(() => document.getElementById('fullscreen').getAttribute('aria-label'));
            assert.match(await label(), /^Enter fullscreen/);
            await tap(page, 195, 120);
            await page.waitForFunction(() => window.goodenoughAudio.ctx.state === 'suspended', {timeout: 5000});
            assert.equal(await page.evaluate(() => document.getElementById('playpause').getAttribute('aria-label')),
                         'Play (P)');
            const held = await played(page);
            await sleep(600);
            assert.equal(await played(page), held, 'paused: the sound stands still');
            await tap(page, 195, 120);
            await playedAtLeast(page, held + 49716 / 2, 10000);
            await tap(page, 195, 120, 2);
            await page.waitForFunction(() => !!document.fullscreenElement, {timeout: 5000});
            await page.waitForFunction(() => /^Exit fullscreen/.test(
                document.getElementById('fullscreen').getAttribute('aria-label')), {timeout: 5000});
            await sleep(500);
            assert.equal(await page.evaluate(() => window.goodenoughAudio.ctx.state), 'running',
                         'a double tap does not pause');
            await endsAsHeadless(page);
        }, phone);
    }),

    // ---- what a shared link shows ----
    'link-preview': () => test('a shared link has a title, a description and a preview picture from the show', async () => {
        await withPage('?seed=1', async (page, site) => {
            const meta = await page.evaluate(() => {
                const m = {};
                for (const e of document.querySelectorAll('meta[name], meta[property]'))
                    m[e.getAttribute('name') || e.getAttribute('property')] = e.content;
                return {m, title: document.title, icon: document.querySelector('link[rel=icon]')?.href};
            });
            assert.match(meta.title, /goodenough/);
            assert.ok(meta.title.length > 'goodenough'.length + 10, `a title that says something: "${meta.title}"`);
            for (const key of ['description', 'og:title', 'og:description', 'og:image', 'twitter:card',
                               'twitter:image', 'theme-color'])
                assert.ok(meta.m[key], `${key} is given`);
            assert.match(meta.m.description, /remake of a 1990s PC demo/);
            assert.equal(meta.m['twitter:card'], 'summary_large_image');
            const load = (url) => page.evaluate((u) => new Promise((resolve) => {
                const image = new Image();
                image.onload = () => resolve([image.naturalWidth, image.naturalHeight]);
                image.onerror = () => resolve(null);
                image.src = u;
            }), url);
            const preview = await load(new URL(meta.m['og:image'], site.url).href);
            assert.deepEqual(preview, [1200, 900], 'the preview picture loads at 1200 x 900');
            assert.deepEqual(await load(new URL(meta.m['twitter:image'], site.url).href), [1200, 900]);
            assert.ok(await load(meta.icon), 'the icon loads');
            // A picture of the show, not a blank: many colours.
            const colours = await page.evaluate((u) => new Promise((resolve) => {
                const image = new Image();
                image.onload = () => {
                    const c = document.createElement('canvas');
                    c.width = 300;
                    c.height = 225;
                    const v = c.getContext('2d');
                    v.drawImage(image, 0, 0, 300, 225);
                    const d = v.getImageData(0, 0, 300, 225).data;
                    const set = new Set();
                    for (let i = 0; i < d.length; i += 4) set.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
                    resolve(set.size);
                };
                image.src = u;
            }), new URL(meta.m['og:image'], site.url).href);
            assert.ok(colours > 64, `the preview is a picture of the show (${colours} colours)`);
            await screenshot(page, 'link-preview-page');
        });
    }),
    // build-web/ goes on a static server as it is: only what the page loads
    // or links to, no build tree, no directories.
    'bundle-files': () => test('the web build holds only what the page loads or links to', async () => {
        await withPage('?seed=1', async (page, site) => {
            await atPrompt(page);
            await page.keyboard.press('Enter');
            await playedAtLeast(page, 49716 / 2);  // the worklet is loaded by now
            const linked = await page.evaluate(() => {
                const urls = [];
                for (const e of document.querySelectorAll('a[href], link[href]')) urls.push(e.href);
                for (const e of document.querySelectorAll('meta[property="og:image"], meta[name="twitter:image"]'))
                    urls.push(new URL(e.content, location.href).href);
                return urls;
            });
            const used = new Set(['index.html']);
            for (const path of site.bytes.keys()) used.add(path.replace(/^\//, '') || 'index.html');
            for (const url of linked) {
                const name = new URL(url).pathname.replace(/^\//, '');
                assert.ok(existsSync(join(bundle, name)), `${name}, which the page links to, is there`);
                used.add(name);
            }
            for (const name of readdirSync(bundle)) {
                assert.ok(statSync(join(bundle, name)).isFile(), `${name} is a file, not a directory`);
                assert.ok(used.has(name), `${name} is loaded or linked by the page`);
            }
            await endsAsHeadless(page);
        });
    }),
};

if (!cases[which]) {
    console.error(`unknown case ${which}; one of ${Object.keys(cases).join(', ')}`);
    process.exit(2);
}
try {
    await cases[which]();
} finally {
    await closeCaseSite();
}
