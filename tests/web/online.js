// The page online: the game's client through the browser's fetch, against a real
// zigtail-server on loopback on a port of its own (another origin, let in by --cors-origin).
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const h = require('./harness');

const nativeDir = h.nativeDir();

async function api(server, method, route, body, token) {
  const headers = {'Content-Type': 'application/json'};
  if (token) headers.Authorization = 'Bearer ' + token;
  const r = await fetch(server.url + route, {method, headers, body: body ? JSON.stringify(body) : undefined});
  return {status: r.status, body: await r.json()};
}

// A rival's proven run on the board: the fixture driven into the wall, its score as the game gives it.
async function seedRival(server) {
  const fixture = path.join(h.root, 'tests/server/fixtures/straight_into_wall.txt');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zigtail-web-rival-'));
  const replay = fs.readFileSync(fixture, 'utf8');
  fs.writeFileSync(path.join(dir, 'script.txt'), replay + '\nwait gameover 3600\nreport\nquit\n');
  const out = execFileSync(path.join(nativeDir, 'zigtail'), ['--headless', '--seed', '3', '--assets',
    path.join(h.root, 'assets'), '--data-dir', dir, '--input', path.join(dir, 'script.txt'), '--report', '-'],
  {encoding: 'utf8'});
  fs.rmSync(dir, {recursive: true, force: true});
  const score = JSON.parse(out.split('\n')[0]).score;
  const player = await api(server, 'POST', '/v1/players', {name: 'Web Rival'});
  const session = await api(server, 'POST', '/v1/sessions', player.body);
  const run = await api(server, 'POST', '/v1/runs', {}, session.body.token);
  const version = (await api(server, 'GET', '/healthz')).body.game_version;
  const result = await api(server, 'POST', `/v1/runs/${run.body.run_id}/result`,
    {score, replay, game_version: version}, session.body.token);
  if (result.status !== 200) throw new Error('the rival\'s run was refused: ' + JSON.stringify(result.body));
  return {score, run_id: run.body.run_id};
}

// Plays a run into the wall and opens the leaderboard from the game-over screen.
async function openBoard(page, startRun) {
  await startRun(page);
  await page.touchscreen.touchStart(270, 600);
  await h.until(page, 'the game-over screen', (r) => r.screen === 'gameover', 20000);
  await page.touchscreen.touchEnd();
  await h.sleep(1500);  // the screen's buttons come in
  await h.tap(page, 'ShowLeaderboard');
}

async function boardShown(page, what, test) {
  const end = Date.now() + 15000;
  let o = null;
  while (Date.now() < end) {
    o = await page.evaluate(() => zigtail.online()).catch(() => null);
    if (o && test(o)) return o;
    await h.sleep(50);
  }
  throw new Error('timed out waiting for ' + what + '; the client: ' + JSON.stringify(o).slice(0, 400));
}

module.exports = function (test, {load, startRun}) {
  test('online, the page signs in through fetch and shows the server\'s board; without it, the offline mark',
    async (b, url) => {
      const origin = new URL(url).origin;
      // Runs seeded here are sent at once: fast runs and a fixed seed (loopback only).
      return h.withServer(origin, ['--allow-fast-runs', '--fixed-seed', '3'], async (server, openPage) => {
        const rival = await seedRival(server);
        let page = await openPage(b, {width: 540, height: 960});
        const online = new URL(url);
        online.searchParams.set('services', server.url);
        await load(page, online.href);
        await h.until(page, 'the sign-in', (r) => r.log.some((l) => l.includes('leaderboard server')));
        const first = await h.report(page);
        if (!first.log.some((l) => l.includes('Signed in to the leaderboard server')))
          throw new Error('no sign-in: ' + JSON.stringify(first.log));
        const signedIn = await page.evaluate(() => zigtail.online());
        if (!/^Driver \d{4}$/.test(signedIn.player_name)) throw new Error('no default name: ' + JSON.stringify(signedIn));
        await openBoard(page, startRun);
        const o = await boardShown(page, 'the online board', (x) => x.board.status === 'online');
        const top = o.board.rows[0];
        if (!top || top.name !== 'Web Rival' || top.score !== rival.score || top.run_id !== rival.run_id || top.rank !== 1)
          throw new Error('the board is not the server\'s: ' + JSON.stringify(o.board));
        // The account reaches IndexedDB: the same player signs in after a reload.
        await page.waitForFunction(() => zigtail.saves() > 0, {timeout: 10000});
        await page.reload({waitUntil: 'load'});
        await h.until(page, 'the sign-in after the reload',
          (r) => r.log.some((l) => l.includes('Signed in to the leaderboard server')));
        const again = await page.evaluate(() => zigtail.online());
        if (again.player_name !== signedIn.player_name)
          throw new Error(`another player after the reload: ${again.player_name}, was ${signedIn.player_name}`);
        const made = server.log().split('\n').filter((l) => / POST \/v1\/players 201$/.test(l)).length;
        if (made !== 2) throw new Error(`${made} players made, not the rival and the page's one:\n` + server.log());
        // Every answer reached the page: no request was kept from it (CORS) or failed.
        if (page.problems.length) throw new Error(page.problems.join('\n'));
        await page.context.close();

        // Nothing listens there: the board is the local one, marked offline.
        page = await openPage(b, {width: 540, height: 960});
        const dead = new URL(url);
        dead.searchParams.set('services', 'http://127.0.0.1:1');
        await load(page, dead.href);
        await openBoard(page, startRun);
        await boardShown(page, 'the offline mark', (x) => x.board.status === 'offline');
        const r = await h.report(page);
        if (!r.log.some((l) => l.includes('Unable to sign in to the leaderboard server')))
          throw new Error('no line for the failed sign-in: ' + JSON.stringify(r.log));
        // A refused connection is a network error in the console, and nothing else.
        page.problems = page.problems.filter((p) => !/ERR_CONNECTION_REFUSED|Failed to load resource/.test(p));
        return page;
      });
    });
};
