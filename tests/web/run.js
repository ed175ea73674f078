// The page in a real headless Chromium, played as a player would: touches through the
// browser's input, pictures compared with the native program's, progress across reloads.
//   node tests/web/run.js [BUILD_DIR]      (default build-web; scripts/test runs it)
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const h = require('./harness');

const buildDir = path.resolve(process.argv[2] || path.join(h.root, 'build-web'));
const tests = [];
// ZIGTAIL_WEB_TESTS=REGEX runs only the tests whose names match.
const only = process.env.ZIGTAIL_WEB_TESTS ? new RegExp(process.env.ZIGTAIL_WEB_TESTS) : null;
const test = (name, fn) => (!only || only.test(name)) && tests.push({name, fn});

async function load(page, url) {
  await page.goto(url, {waitUntil: 'load'});
  return h.until(page, 'the first frames', (r) => r.frames > 2);
}

async function startRun(page) {
  // Play slides in with the menu, as a native script's press waits for it: a tap while it
  // moves may lift off another place than it went down.
  const before = await h.until(page, 'the menu to come in', (r) => r.simulated_seconds >= 0.5);
  await h.tap(page, 'PlayGame');
  // Started once the car drives off up the track.
  return h.until(page, 'the run to start',
    (r) => r.menu_open === false && r.screen === 'gameplay' && r.car.y > before.car.y + 1);
}

test('the menu draws, with Play where the native program draws it', async (b, url) => {
  const page = await h.openPage(b, {width: 540, height: 960});
  await load(page, url);
  await h.until(page, 'a second of the menu', (r) => r.simulated_seconds >= 1);
  const shot = await page.screenshot({encoding: 'base64'});
  const p = await h.buttonPoint(page, 'PlayGame');
  // The layout puts Play a little below the middle, centred.
  if (Math.abs(p.x - 270) > 2 || p.y < 480 || p.y > 720) throw new Error('Play is at ' + JSON.stringify(p));
  const blank = await h.compare(b, shot, shot);
  if (blank.error) throw new Error(blank.error);
  const native = h.nativeScreenshot('540x960', 1);
  if (native) {
    const d = await h.compare(b, shot, native);
    if (d.error || d.mean > 6 || d.far > 0.03) throw new Error('differs from the native menu: ' + JSON.stringify(d));
  }
  return page;
});

test('tapping Play with a finger starts a run, holding steers left and a wall ends it', async (b, url) => {
  const page = await h.openPage(b, {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  await load(page, url);
  const started = await startRun(page);
  // Hold: the car swings to its left heading (positive); release: back to the right.
  await page.touchscreen.touchStart(195, 600);
  const left = await h.until(page, 'the car to turn left', (r) => r.car.heading > 20, 5000);
  await page.touchscreen.touchEnd();
  await h.until(page, 'the car to turn right', (r) => r.car.heading < -20, 5000);
  if (left.score < started.score) throw new Error('the score went down');
  // Held for good, the car drives into the left wall.
  await page.touchscreen.touchStart(195, 600);
  await h.until(page, 'the game-over screen', (r) => r.screen === 'gameover', 20000);
  await page.touchscreen.touchEnd();
  return page;
});

test('fingers reach the game one by one, with no mouse events made up from them', async (b, url) => {
  const page = await h.openPage(b, {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  await load(page, url);
  await page.evaluate(() => {
    window.mouseEvents = 0;
    for (const t of ['mousedown', 'mouseup', 'click']) window.addEventListener(t, () => ++window.mouseEvents, true);
  });
  await startRun(page);
  const cdp = await page.createCDPSession();
  // touchStart lists every finger down; touchEnd the fingers that lift.
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: points});
  await touch('touchStart', [{x: 100, y: 600, id: 1}]);
  await touch('touchStart', [{x: 100, y: 600, id: 1}, {x: 300, y: 600, id: 2}]);
  await h.until(page, 'the car to turn left', (r) => r.car.heading > 20, 5000);
  await touch('touchEnd', [{x: 300, y: 600, id: 2}]);
  await touch('touchEnd', [{x: 100, y: 600, id: 1}]);
  await h.until(page, 'the car to turn right', (r) => r.car.heading < -20 || r.screen === 'gameover', 5000);
  const mouse = await page.evaluate(() => window.mouseEvents);
  if (mouse !== 0) throw new Error(mouse + ' mouse events came from the touches');
  return page;
});

test('sound starts at the first touch, and the music switch stops and starts the loop', async (b, url) => {
  const page = await h.openPage(b, {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  await load(page, url);
  const audio = () => page.evaluate(() => Module.ztAudio.state());
  const music = (r) => r.music_on;
  await h.tap(page, 'OpenCloseSettings');
  await h.sleep(800);
  const before = await audio();
  if (before.playing + before.waiting < 1) throw new Error('the music loop is not asked for: ' + JSON.stringify(before));
  await h.tap(page, 'StopMusic');
  const off = await h.until(page, 'the music to be switched off', (r) => !music(r));
  const silent = await audio();
  if (silent.context !== 'running') throw new Error('the first touch did not unlock sound: ' + silent.context);
  if (silent.playing !== 0 || silent.waiting !== 0) throw new Error('sounds go on with the music off: ' + JSON.stringify(silent));
  await h.sleep(300);
  await h.tap(page, 'StopMusic');
  await h.until(page, 'the music to be switched on', (r) => music(r) && r.music_on !== off.music_on);
  await h.sleep(300);
  const again = await audio();
  if (again.playing < 1) throw new Error('the music did not come back: ' + JSON.stringify(again));
  return page;
});

test('Space holds like a finger', async (b, url) => {
  const page = await h.openPage(b);
  await load(page, url);
  await startRun(page);
  await page.keyboard.down('Space');
  await h.until(page, 'the car to turn left', (r) => r.car.heading > 20, 5000);
  await page.keyboard.up('Space');
  await h.until(page, 'the car to turn right', (r) => r.car.heading < -20, 5000);
  return page;
});

// The settings database as the game stores it, with a purse of 500 gems.
function seededDatabase() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zigtail-purse-'));
  const db = path.join(dir, 'settings.db');
  execFileSync('sqlite3', [db,
    'CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;' +
    "INSERT INTO settings VALUES('BestScore', 0), ('Gems', 500), ('GamePlayedCount', 0);"]);
  const bytes = fs.readFileSync(db).toString('base64');
  fs.rmSync(dir, {recursive: true, force: true});
  return bytes;
}

test('a purchase with a seeded purse survives a reload', async (b, url) => {
  const page = await h.openPage(b);
  // The page keeps its data folder in IndexedDB as the file system's copy of /data:
  // put the purse there before the game first starts.
  await page.goto(url + 'manifest.webmanifest');
  await page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    await new Promise((resolve, reject) => {
      const open = indexedDB.open('/data', 21);
      open.onupgradeneeded = () => {
        const store = open.result.createObjectStore('FILE_DATA');
        store.createIndex('timestamp', 'timestamp', {unique: false});
      };
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const tx = open.result.transaction('FILE_DATA', 'readwrite');
        tx.objectStore('FILE_DATA').put({timestamp: new Date(), mode: 0o100644, contents: bytes}, '/data/settings.db');
        tx.oncomplete = () => {
          open.result.close();
          resolve();
        };
        tx.onerror = () => reject(tx.error);
      };
    });
  }, seededDatabase());
  const first = await load(page, url);
  if (first.gems !== 500) throw new Error('the purse was not read: ' + first.gems + ' gems');
  await h.tap(page, 'openCarShop');
  await h.sleep(600);
  await h.tap(page, 'Buy_red_car');
  const bought = await h.until(page, 'the purchase', (r) => r.gems < 500);
  // Stored within a second, without the page being hidden or closed.
  await h.sleep(1000);
  await load(page, url);
  const after = await h.until(page, 'the stored progress', (r) => r.frames > 2);
  if (after.gems !== bought.gems || after.current_car !== bought.current_car)
    throw new Error(`after the reload: ${after.gems} gems, car ${after.current_car}; ` +
      `before: ${bought.gems} gems, car ${bought.current_car}`);
  return page;
});

test('a hidden page stands still and resumes without a jump', async (b, url) => {
  const page = await h.openPage(b);
  await load(page, url);
  await startRun(page);
  const hide = (hidden) => page.evaluate((hidden) => {
    Object.defineProperty(document, 'hidden', {value: hidden, configurable: true});
    Object.defineProperty(document, 'visibilityState', {value: hidden ? 'hidden' : 'visible', configurable: true});
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await hide(true);
  await h.sleep(200);
  const before = await h.report(page);
  await h.sleep(1500);
  const during = await h.report(page);
  if (during.simulated_seconds !== before.simulated_seconds) throw new Error('the game ran on while hidden');
  await hide(false);
  await h.until(page, 'the game to go on', (r) => r.simulated_seconds > during.simulated_seconds);
  const after = await h.report(page);
  if (after.simulated_seconds - during.simulated_seconds > 0.5)
    throw new Error('the game caught up on the hidden time: ' + (after.simulated_seconds - during.simulated_seconds));
  return page;
});

test('a second tab waits for the first one, which holds the saved progress', async (b, url) => {
  const first = await h.openPage(b);
  await load(first, url);
  const second = await first.context.newPage();
  second.on('console', (m) => m.type() === 'error' && first.problems.push('console error: ' + m.text()));
  await second.goto(url, {waitUntil: 'load'});
  await h.sleep(1500);
  const waiting = await second.evaluate(() => [document.getElementById('notice').textContent, !!window.Module]);
  if (!waiting[0].includes('another tab') || waiting[1]) throw new Error('the second tab started: ' + waiting);
  // Closing the first lets the second one in.
  await first.close();
  await h.until(second, 'the second tab to start', (r) => r.frames > 2, 20000);
  second.problems = first.problems;
  second.context = first.context;
  return second;
});

test('once loaded, the page plays offline', async (b, url) => {
  const page = await h.openPage(b);
  await load(page, url);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await h.sleep(500);
  await page.setOfflineMode(true);
  await load(page, url);
  await startRun(page);
  await page.setOfflineMode(false);
  return page;
});

test('the page can be installed: Chromium finds nothing missing in its manifest and worker', async (b, url) => {
  // In the browser's own profile: a fresh context is incognito, where nothing installs.
  const page = await b.newPage();
  page.problems = [];
  page.on('console', (m) => m.type() === 'error' && page.problems.push('console error: ' + m.text()));
  page.context = {close: () => page.close()};
  await load(page, url);
  await page.evaluate(() => navigator.serviceWorker.ready);
  const cdp = await page.createCDPSession();
  const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
  if (installabilityErrors.length) throw new Error('not installable: ' + JSON.stringify(installabilityErrors));
  return page;
});

for (const [w, hgt, dpr] of [[390, 844, 3], [1280, 720, 1]]) {
  test(`a ${w}x${hgt} page at ${dpr}x draws the menu as the native program does`, async (b, url) => {
    const mobile = dpr > 1;
    const page = await h.openPage(b, {width: w, height: hgt, deviceScaleFactor: dpr, isMobile: mobile, hasTouch: mobile});
    await load(page, url);
    await h.until(page, 'a second of the menu', (r) => r.simulated_seconds >= 1);
    const shot = await page.screenshot({encoding: 'base64'});
    fs.writeFileSync(path.join(os.tmpdir(), `zigtail-web-${w}x${hgt}.png`), Buffer.from(shot, 'base64'));
    const native = h.nativeScreenshot(`${w * dpr}x${hgt * dpr}`, 1);
    if (!native) return page;
    const d = await h.compare(b, shot, native);
    if (d.error || d.mean > 6 || d.far > 0.03) throw new Error('differs from the native menu: ' + JSON.stringify(d));
    return page;
  });
}

require('./online')(test, {load, startRun});
require('./name')(test, {load});

async function main() {
  if (!fs.existsSync(path.join(buildDir, 'zigtail-web.wasm'))) {
    console.error(`no page in ${buildDir}: run scripts/web first`);
    process.exit(2);
  }
  const server = await h.serve(buildDir);
  const browser = await h.launch();
  let failed = 0;
  try {
    for (const t of tests) {
      const start = Date.now();
      let page = null;
      try {
        page = await t.fn(browser, server.url);
        // Whatever the test did, the console must have stayed clean.
        if (page && page.problems.length) throw new Error(page.problems.join('\n'));
        console.log(`ok    ${t.name} (${Date.now() - start} ms)`);
      } catch (e) {
        ++failed;
        console.log(`FAIL  ${t.name}: ${e.message}`);
      } finally {
        if (page) await page.context.close().catch(() => {});
      }
    }
  } finally {
    await browser.close();
    server.stop();
  }
  console.log(failed ? `${failed} of ${tests.length} page tests failed` : `all ${tests.length} page tests passed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
