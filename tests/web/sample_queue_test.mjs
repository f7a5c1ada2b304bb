// The audio thread's sample queue (src/web/audio_out.js): sample i of the
// show plays at context frame start + i whatever the blocks and chunks, late
// samples are silence and counted, and nothing is read past a chunk.
// Usage: node sample_queue_test.mjs SOURCE_DIR
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import vm from 'node:vm';

const [source] = process.argv.slice(2);
const context = {};
vm.runInNewContext(readFileSync(join(source, 'src', 'web', 'audio_out.js'), 'utf8') +
                   '\nthis.SampleQueue = SampleQueue;', context);
const {SampleQueue} = context;

// Samples 1, 2, 3, ... in chunks of the given lengths; the queue begins at
// frame `start`, and blocks of `block` frames are filled from frame `from`.
function play({start, chunks, block, from, blocks}) {
    const q = new SampleQueue();
    q.begin(start);
    let next = 1;
    for (const length of chunks) {
        q.push(Float32Array.from({length}, () => next++));
    }
    const heard = [];
    for (let b = 0; b < blocks; ++b) {
        const out = new Float32Array(block).fill(-1);
        q.fill(out, from + b * block);
        heard.push(...out);
    }
    return {heard, stats: q.stats()};
}
const range = (a, b) => Array.from({length: b - a + 1}, (_, i) => a + i);
const zeros = (n) => new Array(n).fill(0);

const cases = [
    {name: 'chunks across blocks play in order', start: 0, chunks: [3, 5, 2], block: 4, from: 0, blocks: 3,
     heard: [...range(1, 10), 0, 0], stats: {consumed: 10, nonzero: 10, missed: 2}},
    {name: 'frames before the start are silent and not missed', start: 6, chunks: [4], block: 4, from: 0, blocks: 3,
     heard: [...zeros(6), 1, 2, 3, 4, 0, 0], stats: {consumed: 4, nonzero: 4, missed: 2}},
    {name: 'a block that starts inside a chunk', start: 0, chunks: [10], block: 4, from: 3, blocks: 2,
     heard: range(4, 11).map((v) => (v > 10 ? 0 : v)), stats: {consumed: 7, nonzero: 7, missed: 1}},
    {name: 'samples already past are skipped, not played late', start: 0, chunks: [8], block: 4, from: 6, blocks: 1,
     heard: [7, 8, 0, 0], stats: {consumed: 2, nonzero: 2, missed: 2}},
    {name: 'a gap between chunks is silence up to the next one', start: 0, chunks: [2], block: 6, from: 0, blocks: 1,
     heard: [1, 2, 0, 0, 0, 0], stats: {consumed: 2, nonzero: 2, missed: 4}},
    {name: 'nothing pushed yet: all missed', start: 0, chunks: [], block: 4, from: 0, blocks: 2,
     heard: zeros(8), stats: {consumed: 0, nonzero: 0, missed: 8}},
];
for (const c of cases) {
    test(c.name, () => {
        const got = play(c);
        assert.deepEqual(got.heard, c.heard);
        assert.deepEqual({...got.stats}, c.stats);
    });
}

test('zero samples count as played but not as sound', () => {
    const q = new SampleQueue();
    q.begin(0);
    q.push(Float32Array.from([0, 0.5, 0, -0.5]));
    const out = new Float32Array(4);
    q.fill(out, 0);
    assert.deepEqual({...q.stats()}, {consumed: 4, nonzero: 2, missed: 0});
});

test('after the end nothing plays and nothing is missed', () => {
    const q = new SampleQueue();
    q.begin(0);
    q.push(Float32Array.from([1, 2]));
    q.end();
    const out = new Float32Array(4).fill(-1);
    q.fill(out, 0);
    assert.deepEqual([...out], [0, 0, 0, 0]);
    assert.deepEqual({...q.stats()}, {consumed: 0, nonzero: 0, missed: 0});
});
