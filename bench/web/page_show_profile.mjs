// Where the page's headless show (?headless&seed=1) spends its time, in
// Debian's chromium on 127.0.0.1: the functions of the page's main thread
// (WebAssembly and JavaScript) by their own time, from chromium's sampling
// profiler over the whole run, with the show's time from the start of main
// to its end. WebAssembly functions have their names only in a module
// linked with them (a build tree of its own, beside the page's):
//   cmake --preset web -B build-emprof -DGE_ADPLUG_SOURCE=<scripts/web's> \
//         -DGE_WEB_OUTPUT=$PWD/build-webprof -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs
//   cmake --build build-emprof --target goodenough_web web_page
// Usage: node bench/web/page_show_profile.mjs BUNDLE_DIR [ROWS]
import puppeteer from 'puppeteer-core';
import {serve, launch} from '../../tests/web/page_harness.mjs';

const [bundle, rowsArg] = process.argv.slice(2);
const rows = Number(rowsArg || 30);
const site = await serve(bundle);
const {browser, close} = await launch(puppeteer);
try {
    const page = await browser.newPage();
    const cdp = await page.createCDPSession();
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', {interval: 200});
    await cdp.send('Profiler.start');
    await page.goto(site.url + '?headless&seed=1');
    await page.waitForFunction(() => document.body.dataset.state === 'ended', {timeout: 900000, polling: 50});
    const {profile} = await cdp.send('Profiler.stop');
    const states = await page.evaluate(() => window.goodenoughTimes.states);
    const self = new Map();
    const byId = new Map(profile.nodes.map((n) => [n.id, n]));
    let total = 0;
    for (let i = 0; i < profile.samples.length; ++i) {
        const us = profile.timeDeltas[i + 1] ?? 0;
        total += us;
        const f = byId.get(profile.samples[i]).callFrame;
        const key = `${f.functionName || '(anonymous)'} ${f.url.replace(/.*\//, '')}`;
        self.set(key, (self.get(key) || 0) + us);
    }
    console.log(`show ${(states.ended - states.started).toFixed(0)} ms from the start of main to its end; ` +
                `${(total / 1000).toFixed(0)} ms profiled from opening the page, own time per function:`);
    for (const [k, us] of [...self].sort((a, b) => b[1] - a[1]).slice(0, rows))
        console.log(`  ${(us / 1000).toFixed(1).padStart(7)} ms ${(100 * us / total).toFixed(1).padStart(5)} %  ${k}`);
} finally {
    await close();
    await site.close();
}
