// The page's figures for bench/report.py, as one JSON line: what it transfers (gzip),
// navigation to the first drawn frame, and the processor time of a frame of a run.
//   node tests/web/bench.js [BUILD_DIR]
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const h = require('./harness');

const buildDir = path.resolve(process.argv[2] || path.join(h.root, 'build-web'));
const median = (v) => v.slice().sort((a, b) => a - b)[Math.floor(v.length / 2)];

async function main() {
  const server = await h.serve(buildDir);
  const browser = await h.launch();
  try {
    // Fresh contexts: no cache, no offline copy, as a first visit.
    const firsts = [];
    let bytes = 0;
    for (let i = 0; i < 5; ++i) {
      const page = await h.openPage(browser, {width: 540, height: 960});
      const files = new Set();
      page.on('response', (r) => {
        const u = new URL(r.url());
        if (u.origin === new URL(server.url).origin) files.add(u.pathname === '/' ? '/index.html' : u.pathname);
      });
      await page.goto(server.url, {waitUntil: 'load'});
      await page.waitForFunction(() => window.zigtail && zigtail.firstFrameAt() > 0, {timeout: 20000});
      firsts.push(await page.evaluate(() => zigtail.firstFrameAt()));
      await h.sleep(1500);  // the service worker's copy goes too
      if (i === 0) {
        for (const f of files) {
          const local = path.join(buildDir, f);
          if (fs.existsSync(local)) bytes += zlib.gzipSync(fs.readFileSync(local), {level: 9}).length;
        }
      }
      await page.context.close();
    }
    // A run at 540x960 with the bot driving: the median of its last 600 frames.
    const page = await h.openPage(browser, {width: 540, height: 960});
    await page.goto(server.url + '?bot', {waitUntil: 'load'});
    await h.until(page, 'the first frames', (r) => r.frames > 2, 20000);
    await h.tap(page, 'PlayGame');
    await h.until(page, 'ten seconds of the run', (r) => r.menu_open === false && r.simulated_seconds > 11, 30000);
    const frameMs = await page.evaluate(() => zigtail.frameMs());
    const screen = (await h.report(page)).screen;
    await page.context.close();
    console.log(JSON.stringify({transfer_gzip_bytes: bytes, first_frame_ms: median(firsts), frame_ms: frameMs, screen}));
  } finally {
    await browser.close();
    server.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
