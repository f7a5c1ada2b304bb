// Serves the built page on 127.0.0.1 and opens it in Debian's chromium
// through puppeteer-core (which never downloads a browser of its own).
import {createServer} from 'node:http';
import {readFile, mkdtemp, rm} from 'node:fs/promises';
import {existsSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, extname, normalize} from 'node:path';
import {execFileSync} from 'node:child_process';

const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript',
    '.wasm': 'application/wasm',
    '.data': 'application/octet-stream',
    '.png': 'image/png',
};

// A static server for `root` on a free port; resolves to {url, close, bytes}.
// `bytes` counts what was sent, per path.
export function serve(root) {
    const bytes = new Map();
    const server = createServer(async (req, res) => {
        const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
        const file = join(root, path.endsWith('/') ? path + 'index.html' : path);
        try {
            const body = await readFile(file);
            res.writeHead(200, {'Content-Type': types[extname(file)] || 'application/octet-stream',
                                'Cache-Control': 'no-store'});
            res.end(body);
            bytes.set(path, (bytes.get(path) || 0) + body.length);
        } catch {
            res.writeHead(404);
            res.end();
        }
    });
    return new Promise((resolve) => {
        server.listen(0, '127.0.0.1', () => {
            const {port} = server.address();
            resolve({url: `http://127.0.0.1:${port}/`, bytes, close: () => new Promise((r) => server.close(r))});
        });
    });
}

export function chromiumPath() {
    for (const name of ['chromium', 'chromium-browser']) {
        try {
            return execFileSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'}).trim();
        } catch {
            // try the next name
        }
    }
    return null;
}

// Debian's chromium, headless, with a profile of its own that is removed
// again by close(), and no window until a caller opens a page: the blank
// tab a browser starts with otherwise (puppeteer waits for it) takes a
// renderer of its own and some 0.4 to 0.6 s of processor time per start
// that no page asked for.
// `extraArgs` go to chromium after the usual ones; with `dumpio` its
// processes' output comes to this one's (what V8's tracing flags print).
export async function launch(puppeteer, {extraArgs = [], dumpio = false} = {}) {
    const profile = await mkdtemp(join(tmpdir(), 'goodenough-chromium-'));
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update', '--disable-sync',
                  `--user-data-dir=${profile}`, '--autoplay-policy=document-user-activation-required',
                  '--no-startup-window'];
    // The sandbox needs an unprivileged user; as root chromium refuses to start with it.
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    args.push(...extraArgs);
    const browser = await puppeteer.launch({executablePath: chromiumPath(), headless: true, args, dumpio,
                                            waitForInitialPage: false, protocolTimeout: 600000});
    return {
        browser,
        close: async () => {
            await browser.close();
            await rm(profile, {recursive: true, force: true});
        },
    };
}

export function bundleReady(dir) {
    return ['index.html', 'goodenough.js', 'goodenough.wasm', 'goodenough.data', 'audio_out.js']
        .every((f) => existsSync(join(dir, f)));
}
