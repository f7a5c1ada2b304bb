// Where the live page's processor time goes, in Debian's chromium on
// 127.0.0.1: every thread of every process of the browser over a live run
// from the start of the show at 960 x 720 (grouped by process type and
// thread name, from /proc), and the main thread's JavaScript and
// WebAssembly functions by their own time (chromium's sampling profiler).
// Usage: node bench/web/page_profile.mjs BUNDLE_DIR [SECONDS] [QUERY]
// (PROFILE=0 leaves the sampling profiler out, which costs time of its own.)
import {readFileSync, readdirSync} from 'node:fs';
import {resolve} from 'node:path';
import {spawnSync} from 'node:child_process';
import puppeteer from 'puppeteer-core';
import {serve, launch} from '../../tests/web/page_harness.mjs';

const [bundleArg, secondsArg, queryArg] = process.argv.slice(2);
const bundle = resolve(bundleArg);
const seconds = Number(secondsArg || 20);
const query = queryArg || '?seed=1';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const ticks = Number(spawnSync('getconf', ['CLK_TCK'], {encoding: 'utf8'}).stdout.trim()) || 100;

const statFields = (text) => text.slice(text.lastIndexOf(')') + 2).split(' ');
// Every thread below `root`: "process type / thread name" -> seconds.
function threadCpu(root) {
    const procs = new Map();
    for (const name of readdirSync('/proc')) {
        if (!/^\d+$/.test(name)) continue;
        try {
            const f = statFields(readFileSync(`/proc/${name}/stat`, 'utf8'));
            // chromium writes its arguments back as one line.
            const cmd = readFileSync(`/proc/${name}/cmdline`, 'utf8').replace(/\0/g, ' ');
            const type = / --type=(\S+)/.exec(cmd)?.[1] ?? 'browser';
            const sub = (/ --utility-sub-type=(\S+)/.exec(cmd)?.[1] ?? '').replace(/.*\./, '');
            procs.set(Number(name), {ppid: Number(f[1]), type: sub ? `${type}:${sub}` : type});
        } catch {
            // gone meanwhile
        }
    }
    const within = (pid) => {
        for (let p = pid; p > 1; p = procs.get(p)?.ppid ?? 0) if (p === root) return true;
        return false;
    };
    const out = new Map();
    for (const [pid, p] of procs) {
        if (!within(pid)) continue;
        let tasks = [];
        try {
            tasks = readdirSync(`/proc/${pid}/task`);
        } catch {
            continue;
        }
        for (const tid of tasks) {
            try {
                const f = statFields(readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8'));
                const comm = readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim().replace(/\d+$/, '#');
                const key = `${p.type} / ${comm}`;
                out.set(key, (out.get(key) || 0) + (Number(f[11]) + Number(f[12])) / ticks);
            } catch {
                // gone meanwhile
            }
        }
    }
    return out;
}

const site = await serve(bundle);
const {browser, close} = await launch(puppeteer);
try {
    const page = await browser.newPage();
    await page.setViewport({width: 960, height: 720});
    await page.goto(site.url + query);
    await page.waitForFunction(() => document.body.dataset.state === 'prompt', {timeout: 60000, polling: 50});
    await page.keyboard.press('Enter');
    await sleep(2000);
    const cdp = await page.createCDPSession();
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', {interval: 500});
    const pid = browser.process().pid;
    const c0 = threadCpu(pid), t0 = performance.now();
    const profiling = process.env.PROFILE !== '0';
    if (profiling) await cdp.send('Profiler.start');
    await sleep(seconds * 1000);
    const {profile} = profiling ? await cdp.send('Profiler.stop') : {profile: null};
    const c1 = threadCpu(pid), t1 = performance.now();
    const wall = (t1 - t0) / 1000;
    const rows = [...c1].map(([k, v]) => [k, (v - (c0.get(k) || 0)) / wall]).filter(([, v]) => v >= 0.002);
    rows.sort((a, b) => b[1] - a[1]);
    const total = rows.reduce((s, [, v]) => s + v, 0);
    console.log(`${seconds} s live from the start of the show, 960 x 720, load ${load()}: ` +
                `${total.toFixed(3)} s of processor per second in all`);
    for (const [k, v] of rows) console.log(`  ${v.toFixed(3)}  ${k}`);
    const played = await page.evaluate(() => window.goodenoughAudio.stats);
    console.log(`  sound: ${JSON.stringify(played)}, pictures drawn ${
        await page.evaluate(() => window.goodenoughTimes.presents.length)}`);
    if (profile) {
        // Self time per function of the main thread, from the profile's samples.
        const self = new Map();
        const byId = new Map(profile.nodes.map((n) => [n.id, n]));
        const dt = new Map();
        for (let i = 0; i < profile.samples.length; ++i)
            dt.set(profile.samples[i], (dt.get(profile.samples[i]) || 0) + (profile.timeDeltas[i + 1] ?? 0));
        for (const [id, us] of dt) {
            const f = byId.get(id).callFrame;
            const key = `${f.functionName || '(anonymous)'} ${f.url.replace(/.*\//, '')}:${f.lineNumber + 1}`;
            self.set(key, (self.get(key) || 0) + us);
        }
        const top = [...self].sort((a, b) => b[1] - a[1]).slice(0, 25);
        console.log('main thread, own time per second:');
        for (const [k, us] of top) console.log(`  ${(us / 1e6 / wall).toFixed(4)}  ${k}`);
    }
} finally {
    await close();
    await site.close();
}
