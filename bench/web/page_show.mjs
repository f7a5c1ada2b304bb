// The page's whole headless show (?headless&seed=1) against the native
// binary's `--frame-log` run, both on one core, interleaved.
//
// The browser's renderer process (every thread of it: the page's main
// thread that runs the show, and V8's compiler and collector threads) is
// moved to the core the native runs use before the page opens (and a
// renderer started for the page when the show starts); the browser's other processes (the browser itself, which serves
// this script's DevTools connection, the network and display services) stay
// on the other cores, so that their work is not billed to the show. Each
// page run gives the wall time from the start of main to its end as the
// page measures it, and the processor time of the renderer's main thread,
// which runs the show, from opening the page to the show's end (its loading
// included, as a native run's time includes its start-up), and of all the
// renderer's threads (from /proc, in nanoseconds); each
// native run its wall time and its own processor time (user and system).
//
// Usage: node bench/web/page_show.mjs NATIVE_BINARY DATA_DIR BUNDLE_DIR [BUNDLE_DIR...]
// (PAIRS sets the rounds, default 5; CPU the core, default the last this
// process may use.) With several bundles each round runs the native binary
// and then every bundle, so builds are compared side by side.
import {readFileSync, readdirSync, rmSync} from 'node:fs';
import {execFileSync, spawnSync} from 'node:child_process';
import {resolve} from 'node:path';
import puppeteer from 'puppeteer-core';
import {serve, launch} from '../../tests/web/page_harness.mjs';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
export const spread = (xs, digits, scale = 1) =>
    `${(median(xs) / scale).toFixed(digits)} (${(Math.min(...xs) / scale).toFixed(digits)}..${
        (Math.max(...xs) / scale).toFixed(digits)})`;

// The cores this process may use, from its own affinity.
function allowedCores() {
    const r = spawnSync('taskset', ['-c', '-p', String(process.pid)], {encoding: 'utf8'});
    const list = /:\s*(\S+)\s*$/.exec(r.stdout || '')?.[1] ?? '0';
    const cores = [];
    for (const part of list.split(',')) {
        const [a, b] = part.split('-').map(Number);
        for (let c = a; c <= (b ?? a); ++c) cores.push(c);
    }
    return cores;
}

const statFields = (text) => text.slice(text.lastIndexOf(')') + 2).split(' ');
// The processes below the browser `root` (and itself): all of them, or the
// renderers of web pages only.
function descendants(root, renderersOnly) {
    const parent = new Map(), isRenderer = new Set();
    for (const name of readdirSync('/proc')) {
        if (!/^\d+$/.test(name)) continue;
        try {
            parent.set(Number(name), Number(statFields(readFileSync(`/proc/${name}/stat`, 'utf8'))[1]));
            // Not the browser's own pages (--top-chrome-webui), which start
            // with it and use a core of their own for a while.
            const cmd = readFileSync(`/proc/${name}/cmdline`, 'utf8');
            if (cmd.includes('--type=renderer') && !cmd.includes('-webui')) isRenderer.add(Number(name));
        } catch {
            // gone meanwhile
        }
    }
    const within = (pid) => {
        for (let p = pid; p > 1; p = parent.get(p) ?? 0) if (p === root) return true;
        return false;
    };
    return [...parent.keys()].filter((pid) => within(pid) && (!renderersOnly || isRenderer.has(pid)));
}
const renderers = (root) => descendants(root, true);
// Nanoseconds on a processor of every thread of process `pid`.
function processCpuNs(pid) {
    let ns = 0;
    for (const tid of readdirSync(`/proc/${pid}/task`)) {
        try {
            ns += Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
        } catch {
            // gone meanwhile
        }
    }
    return ns;
}
// Nanoseconds on a processor of the main thread of process `pid`.
const mainThreadCpuNs = (pid) => Number(readFileSync(`/proc/${pid}/task/${pid}/schedstat`, 'utf8').split(' ')[0]);
const pin = (pid, core) => execFileSync('taskset', ['-a', '-c', '-p', String(core), String(pid)], {stdio: 'ignore'});

// One page run of `bundle`: {wall, cpu, all} in ms (cpu: the main thread's).
async function pageRun(bundle, core, others) {
    const site = await serve(bundle);
    const {browser, close} = await launch(puppeteer);
    try {
        const root = browser.process().pid;
        // The browser and its helpers off the measuring core (what starts
        // later inherits this).
        for (const pid of descendants(root, false)) pin(pid, others);
        const page = await browser.newPage();
        // The page's states reach this script at once, while the show still
        // holds the page's thread: a binding sends its message as it is
        // called.
        let onState = () => {};
        await page.exposeFunction('__geMeasureState', (name) => onState(name));
        await page.evaluateOnNewDocument(() => {
            let times;
            Object.defineProperty(window, 'goodenoughTimes', {
                configurable: true,
                get: () => times,
                set: (t) => {
                    t.states = new Proxy(t.states, {
                        set(target, name, value) {
                            target[name] = value;
                            window.__geMeasureState(String(name));
                            return true;
                        },
                    });
                    times = t;
                },
            });
        });
        // The processor time of every renderer from here, where the page's
        // own origin is open with nothing running, to the show's end: the
        // page's loading, the module's compiling and the show itself, as
        // the native run's time is its whole process.
        await page.goto(site.url + 'goodenough.png');
        const before = new Map(renderers(root).map((pid) => [pid, [processCpuNs(pid), mainThreadCpuNs(pid)]]));
        for (const pid of renderers(root)) pin(pid, core);
        const ended = new Promise((done) => {
            onState = (name) => {
                // A renderer of its own for the show is moved over too.
                if (name === 'started') for (const pid of renderers(root)) pin(pid, core);
                if (name !== 'ended') return;
                // The show's renderer: the one whose main thread worked most.
                let all = 0, main = 0;
                for (const pid of renderers(root)) {
                    try {
                        const [p0, m0] = before.get(pid) ?? [0, 0];
                        const m = mainThreadCpuNs(pid) - m0;
                        if (m > main) [main, all] = [m, processCpuNs(pid) - p0];
                    } catch {
                        // gone meanwhile
                    }
                }
                done({all: all / 1e6, main: main / 1e6});
            };
        });
        await page.goto(site.url + '?headless&seed=1');
        const {all, main} = await ended;
        const wall = await page.evaluate(() => window.goodenoughTimes.states.ended - window.goodenoughTimes.states.started);
        return {wall, cpu: main, all};
    } finally {
        await close();
        await site.close();
    }
}

function nativeRun(binary, dataDir, core) {
    const log = '/tmp/goodenough_measure_frames.log';
    // The run's own processor time: bash's `times` for its finished children.
    const out = execFileSync('taskset', ['-c', String(core), 'bash', '-c',
                                         `s=$(date +%s%N); "$0" --headless --seed 1 --frame-log "$1" >/dev/null 2>&1; ` +
                                             'e=$(date +%s%N); echo $(( (e - s) / 1000 )); times',
                                         binary, log],
                             {cwd: dataDir, encoding: 'utf8'});
    rmSync(log, {force: true});
    const lines = out.trim().split('\n');
    const seconds = (text) => {
        const m = /(\d+)m([\d.]+)s/.exec(text);
        return Number(m[1]) * 60 + Number(m[2]);
    };
    const [user, sys] = lines[2].trim().split(/\s+/).map(seconds);
    return {wall: Number(lines[0]) / 1000, cpu: (user + sys) * 1000};
}

// Rounds of the native run and each bundle's page run; returns the lines
// that say what was measured.
export async function measureShow(nativeBinary, dataDir, bundles, pairs, core) {
    const cores = allowedCores();
    core = core ?? cores[cores.length - 1];
    const others = cores.filter((c) => c !== core).join(',') || String(core);
    nativeRun(nativeBinary, dataDir, core);  // the files in the page cache, the core awake
    const native = [], pages = bundles.map(() => []);
    for (let i = 0; i < pairs; ++i) {
        native.push(nativeRun(nativeBinary, dataDir, core));
        for (let b = 0; b < bundles.length; ++b) pages[b].push(await pageRun(bundles[b], core, others));
    }
    const lines = [];
    lines.push(`whole show headless with its frame log, ${pairs} interleaved rounds on core ${core} ` +
               `(median, min..max): native ${spread(native.map((r) => r.wall), 3, 1000)} s wall, ` +
               `${spread(native.map((r) => r.cpu), 3, 1000)} s processor`);
    for (let b = 0; b < bundles.length; ++b) {
        const p = pages[b];
        const ratio = (k) => p.map((r, i) => r[k] / native[i][k]);
        lines.push(`  page ${bundles[b]}: ${spread(p.map((r) => r.wall), 3, 1000)} s wall from the start of main to ` +
                   `its end; processor from opening the page to the end ${spread(p.map((r) => r.cpu), 3, 1000)} s on the ` +
                   `renderer's main thread, ${spread(p.map((r) => r.all), 3, 1000)} s with its other threads (V8's ` +
                   `compiling and collecting); ` +
                   `per round ${spread(ratio('wall'), 2)} x native wall, ${spread(ratio('cpu'), 2)} x native ` +
                   `processor on the main thread (goal <= 1.3 x)`);
        if (b > 0) {
            const against = (k) => p.map((r, i) => r[k] / pages[0][i][k]);
            lines.push(`    against the first page, per round: ${spread(against('wall'), 3)} x its wall, ` +
                       `${spread(against('cpu'), 3)} x its main thread`);
        }
    }
    return lines;
}

if (import.meta.url === `file://${resolve(process.argv[1])}`) {
    const [nativeBinary, dataDir, ...bundles] = process.argv.slice(2);
    const pairs = Number(process.env.PAIRS || 5);
    const core = process.env.CPU === undefined ? undefined : Number(process.env.CPU);
    for (const line of await measureShow(resolve(nativeBinary), resolve(dataDir), bundles.map((b) => resolve(b)), pairs,
                                         core))
        console.log(line);
}
