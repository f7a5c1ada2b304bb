// What the page costs a viewer, measured in Debian's chromium on 127.0.0.1:
// - opening it: the time to the start screen's first paint, to the show's
//   first picture (its start-up log) and to the prompt, median of fresh
//   browsers, and what it transfers until then (raw and gzipped);
// - playing it: chromium's processor time (every process of the browser)
//   per second of a live run, against the desktop window's for the same
//   stretch of the show on a virtual display (Xvfb, sound to SDL's disk
//   driver), both at 960 x 720.
// Usage: node bench/web/page_costs.mjs BUNDLE_DIR NATIVE_BUILD_DIR [SECONDS]
import {readFileSync, readdirSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {gzipSync} from 'node:zlib';
import {spawn, spawnSync} from 'node:child_process';
import puppeteer from 'puppeteer-core';
import {serve, launch} from '../../tests/web/page_harness.mjs';

const [bundleArg, buildArg, secondsArg] = process.argv.slice(2);
const bundle = resolve(bundleArg), build = resolve(buildArg);
const seconds = Number(secondsArg || 30);
const settle = 2;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const ticks = Number(spawnSync('getconf', ['CLK_TCK'], {encoding: 'utf8'}).stdout.trim()) || 100;

// utime + stime of a process and every process below it, in seconds.
function treeCpu(root) {
    const stats = new Map();
    for (const name of readdirSync('/proc')) {
        if (!/^\d+$/.test(name)) continue;
        try {
            const text = readFileSync(`/proc/${name}/stat`, 'utf8');
            const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
            stats.set(Number(name), {ppid: Number(f[1]), cpu: (Number(f[11]) + Number(f[12])) / ticks});
        } catch {
            // gone meanwhile
        }
    }
    let total = 0;
    const within = (pid) => {
        for (let p = pid; p > 1; p = stats.get(p)?.ppid ?? 0) if (p === root) return true;
        return false;
    };
    for (const [pid, s] of stats) if (within(pid)) total += s.cpu;
    return total;
}

async function open(viewport, body) {
    const site = await serve(bundle);
    const {browser, close} = await launch(puppeteer);
    try {
        const page = await browser.newPage();
        await page.setViewport(viewport);
        return await body(page, site, browser);
    } finally {
        await close();
        await site.close();
    }
}

// ---- opening ----
const opened = [];
let transferred = null;
for (let i = 0; i < 5; ++i) {
    opened.push(await open({width: 1280, height: 800}, async (page, site) => {
        await page.goto(site.url + '?seed=1');
        await page.waitForFunction(() => document.body.dataset.state === 'prompt', {timeout: 60000, polling: 5});
        await sleep(300);
        transferred = new Map(site.bytes);
        return page.evaluate(() => ({
            paint: performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? NaN,
            picture: window.goodenoughTimes.firstPicture,
            prompt: window.goodenoughTimes.states.prompt,
        }));
    }));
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
const ms = (key) => median(opened.map((o) => o[key])).toFixed(0);
console.log(`opening (median of 5 fresh browsers, 1280 x 800, load ${load()}): start screen painted ${ms('paint')} ms, ` +
            `first picture of the show ${ms('picture')} ms, prompt ${ms('prompt')} ms`);
console.log(`transfer to the prompt: ${(gz / 1024).toFixed(1)} KB gzipped, ${(raw / 1024).toFixed(1)} KB raw: ${parts.join(', ')}`);

// ---- playing: the page ----
const pageCpu = await open({width: 960, height: 720}, async (page, site, browser) => {
    await page.goto(site.url + '?seed=1');
    await page.waitForFunction(() => document.body.dataset.state === 'prompt', {timeout: 60000, polling: 50});
    await page.keyboard.press('Enter');
    await sleep(settle * 1000);
    const pid = browser.process().pid;
    const c0 = treeCpu(pid), t0 = performance.now();
    await sleep(seconds * 1000);
    const c1 = treeCpu(pid), t1 = performance.now();
    const stats = await page.evaluate(() => window.goodenoughAudio.stats);
    if (stats.consumed < seconds * 49716) throw new Error(`the page's sound did not play through (${JSON.stringify(stats)})`);
    return (c1 - c0) / ((t1 - t0) / 1000);
});

// ---- playing: the window ----
function windowCpu() {
    return new Promise((resolve, reject) => {
        const display = ':' + (90 + (process.pid % 100));
        const xvfb = spawn('Xvfb', [display, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {stdio: 'ignore'});
        const env = {...process.env, DISPLAY: display, SDL_AUDIODRIVER: 'disk', SDL_DISKAUDIOFILE: '/dev/null'};
        delete env.WAYLAND_DISPLAY;
        setTimeout(async () => {
            const player = spawn(join(build, 'goodenough'), ['--seed', '1', '--scale', '3'],
                                 {cwd: join(build, 'data'), env, stdio: 'ignore'});
            try {
                spawnSync('xdotool', ['search', '--sync', '--name', '^goodenough$', 'sleep', '1', 'windowfocus', '--sync',
                                      'key', 'Return'], {env, stdio: 'ignore', timeout: 30000});
                await sleep(settle * 1000);
                const c0 = treeCpu(player.pid), t0 = performance.now();
                await sleep(seconds * 1000);
                const c1 = treeCpu(player.pid), t1 = performance.now();
                resolve((c1 - c0) / ((t1 - t0) / 1000));
            } catch (e) {
                reject(e);
            } finally {
                player.kill('SIGTERM');
                xvfb.kill('SIGTERM');
            }
        }, 1000);
    });
}
const desktopCpu = await windowCpu();
console.log(`playing ${seconds} s from the start of the show at 960 x 720 (load ${load()}): chromium ` +
            `${pageCpu.toFixed(3)} s of processor per second, the window ${desktopCpu.toFixed(3)} s: ` +
            `${(pageCpu / desktopCpu).toFixed(2)}x the window's (goal <= 1.5x)`);
