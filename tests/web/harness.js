// What the page's tests and benchmarks share: the built page served on loopback, a
// headless Chromium found on PATH driven through its DevTools protocol, and a few looks
// into the running game (its report, where its buttons are).
'use strict';
const {spawn, execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const root = path.resolve(__dirname, '..', '..');

function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('which', [name], {encoding: 'utf8'}).trim();
    } catch (e) {}
  }
  throw new Error('no chromium on PATH (scripts/deps installs it)');
}

// Serves DIR on 127.0.0.1 at a free port; resolves to {url, stop}.
function serve(dir) {
  return new Promise((resolve, reject) => {
    const server = spawn('/usr/bin/python3', [path.join(root, 'tools', 'web_serve.py'), dir, '0'],
      {stdio: ['ignore', 'pipe', 'inherit']});
    server.on('error', reject);
    // However this process ends, the page server goes with it.
    process.on('exit', () => server.kill());
    server.stdout.once('data', (d) => {
      resolve({url: String(d).trim(), stop: () => server.kill()});
    });
  });
}

async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zigtail-chromium-'));
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-dev-shm-usage',
    '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: chromiumPath(), headless: true, userDataDir: profile, args});
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

// A page in a fresh browser context (its own IndexedDB), with its console collected.
async function openPage(browser, viewport) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.problems = [];
  page.on('console', (m) => {
    if (m.type() === 'error') page.problems.push('console error: ' + m.text());
  });
  page.on('pageerror', (e) => page.problems.push('page error: ' + e.message));
  await page.setViewport(viewport || {width: 540, height: 960});
  page.context = context;
  return page;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function report(page) {
  return page.evaluate(() => window.zigtail && zigtail.report());
}

// Waits until the game's report satisfies `test` (a function of the report, run here).
async function until(page, what, test, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  let r = null;
  while (Date.now() < end) {
    // A page that is navigating has no context to ask for a moment.
    r = await report(page).catch(() => null);
    if (r && test(r)) return r;
    await sleep(50);
  }
  throw new Error('timed out waiting for ' + what + '; last report: ' + JSON.stringify(r).slice(0, 400));
}

async function buttonPoint(page, name) {
  const p = await page.evaluate((n) => zigtail.buttonPoint(n), name);
  if (!p) throw new Error('no button ' + name + ' on the page');
  return p;
}

async function tap(page, name) {
  const p = await buttonPoint(page, name);
  await page.touchscreen.tap(p.x, p.y);
  return p;
}

// Compares two PNGs (base64) in the browser: the mean difference of the colour channels
// (0..255) and the share of pixels that differ by more than a quarter in any channel.
async function compare(browser, a, b) {
  const page = await browser.newPage();
  try {
    return await page.evaluate(async (pa, pb) => {
      const load = async (b64) => createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
      const [ia, ib] = [await load(pa), await load(pb)];
      if (ia.width !== ib.width || ia.height !== ib.height)
        return {error: `sizes differ: ${ia.width}x${ia.height} and ${ib.width}x${ib.height}`};
      const pixels = (img) => {
        const c = new OffscreenCanvas(img.width, img.height);
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        return g.getImageData(0, 0, img.width, img.height).data;
      };
      const da = pixels(ia), db = pixels(ib);
      let sum = 0, far = 0;
      for (let i = 0; i < da.length; i += 4) {
        let worst = 0;
        for (let k = 0; k < 3; ++k) {
          const d = Math.abs(da[i + k] - db[i + k]);
          sum += d;
          worst = Math.max(worst, d);
        }
        if (worst > 64) ++far;
      }
      const n = da.length / 4;
      return {mean: sum / (n * 3), far: far / n};
    }, a, b);
  } finally {
    await page.close();
  }
}

// A picture of the same moment from the native program, when it is built.
function nativeScreenshot(size, at) {
  const program = process.env.ZIGTAIL_NATIVE || path.join(root, 'build-test', 'zigtail');
  if (!fs.existsSync(program)) return null;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zigtail-native-'));
  const file = path.join(dir, 'shot.png');
  execFileSync(program, ['--screenshot', file, '--at', String(at), '--size', size, '--data-dir', dir],
    {stdio: ['ignore', 'ignore', 'inherit']});
  const png = fs.readFileSync(file).toString('base64');
  fs.rmSync(dir, {recursive: true, force: true});
  return png;
}

// Where the native programs are: beside ZIGTAIL_NATIVE, else build-test/.
function nativeDir() {
  return path.dirname(process.env.ZIGTAIL_NATIVE || path.join(root, 'build-test', 'zigtail'));
}

// zigtail-server (beside ZIGTAIL_NATIVE) on loopback on a fresh SQLite file, letting in
// `origin`; resolves to {url, stop, log}.
async function startServer(origin, extra = []) {
  const program = path.join(nativeDir(), 'zigtail-server');
  if (!fs.existsSync(program)) throw new Error(`no ${program}: build the native program (or set ZIGTAIL_NATIVE)`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zigtail-web-server-'));
  const logFile = path.join(dir, 'server.log');
  const out = fs.openSync(logFile, 'a');
  const server = spawn(program, ['--listen', '127.0.0.1', '--port', '0', '--port-file', path.join(dir, 'port'),
    '--data-dir', dir, '--assets', path.join(root, 'assets'), '--workers', '1', '--cors-origin', origin,
    ...extra], {stdio: ['ignore', out, out]});
  const log = () => fs.readFileSync(logFile, 'utf8');
  for (let i = 0; i < 400; ++i) {
    const port = fs.existsSync(path.join(dir, 'port')) ? Number(fs.readFileSync(path.join(dir, 'port'), 'utf8')) : 0;
    if (port > 0) {
      return {url: `http://127.0.0.1:${port}`, log, stop: () => {
        server.kill('SIGKILL');
        fs.rmSync(dir, {recursive: true, force: true});
      }};
    }
    if (server.exitCode !== null) throw new Error('the server stopped at start:\n' + log());
    await sleep(50);
  }
  server.kill('SIGKILL');
  throw new Error('the server did not listen:\n' + log());
}

// Runs `fn(server, openPage)` beside a zigtail-server of its own that lets in pages of `origin`,
// and stops the server afterwards. The `openPage` it is given opens a page as openPage does;
// should `fn` fail, every page it opened is closed. Returns what `fn` returns: the page it
// leaves open for the runner to check its console and close.
async function withServer(origin, extra, fn) {
  const server = await startServer(origin, extra);
  const pages = [];
  const open = async (browser, viewport) => {
    const page = await openPage(browser, viewport);
    pages.push(page);
    return page;
  };
  try {
    return await fn(server, open);
  } catch (e) {
    for (const page of pages) await page.context.close().catch(() => {});
    throw e;
  } finally {
    server.stop();
  }
}

module.exports = {root, nativeDir, startServer, withServer, serve, launch, openPage, sleep, report, until, buttonPoint, tap, compare, nativeScreenshot};
