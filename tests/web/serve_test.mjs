// scripts/web's arguments and its local server (src/web/serve.py): every
// refusal one line before any build, a port in use said plainly, the address
// announced the one served, files only (never a directory's listing).
// Usage: node serve_test.mjs SOURCE_DIR
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {spawn, spawnSync} from 'node:child_process';
import {createServer} from 'node:net';
import {mkdtempSync, mkdirSync, writeFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

const [source] = process.argv.slice(2);
const script = join(source, 'scripts', 'web');
const server = join(source, 'src', 'web', 'serve.py');
if (spawnSync('python3', ['--version']).status !== 0) {
    console.log('SKIPPED: python3 is not installed (scripts/install-deps web)');
    process.exit(77);
}

const run = (args) => spawnSync(script, args, {encoding: 'utf8', timeout: 60000});
const oneLine = (text) => text.split('\n').filter((l) => l.length > 0);

// A port nothing listens on now.
function freePort() {
    return new Promise((resolve) => {
        const s = createServer();
        s.listen(0, '127.0.0.1', () => {
            const {port} = s.address();
            s.close(() => resolve(port));
        });
    });
}

const refusals = [
    {name: 'port above 65535', args: ['--serve', '99999'], says: /port must be a number from 1 to 65535/},
    {name: 'port 0', args: ['--serve', '0'], says: /port must be a number from 1 to 65535/},
    {name: 'negative port', args: ['--serve', '-1'], says: /port must be a number from 1 to 65535/},
    {name: 'port not a number', args: ['--serve', '80a'], says: /port must be a number/},
    {name: 'extra argument after the port', args: ['--serve', '8000', 'extra'], says: /unknown argument "extra"/},
    {name: 'extra argument alone', args: ['extra'], says: /unknown argument "extra"/},
    {name: 'url with markup', args: ['--url', 'https://x.org/"><script>'], says: /--url must be/},
    {name: 'url of another scheme', args: ['--url', 'ftp://x.org/'], says: /--url must be/},
];
for (const c of refusals) {
    test(`scripts/web refuses a ${c.name} in one line`, () => {
        const r = run(c.args);
        assert.equal(r.status, 2, r.stderr);
        assert.deepEqual(r.stdout, '', 'nothing built or served');
        assert.equal(oneLine(r.stderr).length, 1, r.stderr);
        assert.match(r.stderr, c.says);
    });
}

test('scripts/web --serve says a port in use plainly, before building', async () => {
    const busy = createServer();
    await new Promise((resolve) => busy.listen(0, '127.0.0.1', resolve));
    const {port} = busy.address();
    try {
        const r = await new Promise((resolve) => {
            const child = spawn(script, ['--serve', String(port)]);
            let stderr = '', stdout = '';
            child.stderr.on('data', (d) => { stderr += d; });
            child.stdout.on('data', (d) => { stdout += d; });
            child.on('close', (status) => resolve({status, stderr, stdout}));
        });
        assert.equal(r.status, 1, r.stderr);
        assert.equal(r.stdout, '', 'nothing built');
        assert.deepEqual(oneLine(r.stderr), [`web: port ${port} on 127.0.0.1 is in use by another program; ` +
                                             'name a free one: scripts/web --serve PORT']);
    } finally {
        busy.close();
    }
});

test('the server serves on the port it announces, files only', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'goodenough-serve-'));
    mkdirSync(join(dir, 'inner'));
    writeFileSync(join(dir, 'index.html'), '<p>page</p>');
    writeFileSync(join(dir, 'inner', 'secret.txt'), 'not for a listing');
    const port = await freePort();
    const child = spawn('python3', [server, dir, String(port)]);
    try {
        const announced = await new Promise((resolve, reject) => {
            let out = '';
            child.stdout.on('data', (d) => {
                out += d;
                if (out.includes('\n')) resolve(out.split('\n')[0]);
            });
            child.on('close', (status) => reject(new Error(`the server ended (${status})`)));
        });
        assert.match(announced, new RegExp(`on http://127\\.0\\.0\\.1:${port}/ `));
        const get = async (path) => {
            const r = await fetch(`http://127.0.0.1:${port}${path}`, {redirect: 'follow'});
            return {status: r.status, body: await r.text()};
        };
        assert.deepEqual(await get('/'), {status: 200, body: '<p>page</p>'});
        for (const path of ['/inner/', '/inner']) {
            const r = await get(path);
            assert.equal(r.status, 404, `${path}: no listing`);
            assert.doesNotMatch(r.body, /secret/, `${path}: the directory's names are not shown`);
        }
        assert.equal((await get('/inner/secret.txt')).status, 200, 'files are served');
    } finally {
        child.kill('SIGINT');
        rmSync(dir, {recursive: true, force: true});
    }
});
