// The leaderboard name typed on a phone: a tap on the settings panel's name focuses the
// page's own input inside the tap (so a phone shows its keyboard), typing and Backspace
// reach the game, which caps the text, and Enter renames the player on a real
// zigtail-server on loopback.
'use strict';
const h = require('./harness');

// The page's input over the field, as the player sees it.
const input = (page) => page.evaluate(() => {
  const e = document.getElementById('zt-text');
  return e && {focused: document.activeElement === e, shown: e.style.opacity === '1', value: e.value};
});

async function untilInput(page, what, test) {
  const end = Date.now() + 10000;
  let s = null;
  while (Date.now() < end) {
    s = await input(page);
    if (s && test(s)) return s;
    await h.sleep(50);
  }
  throw new Error('timed out waiting for ' + what + '; the input: ' + JSON.stringify(s));
}

module.exports = function (test, {load}) {
  test('on a phone the name field opens the keyboard, and the name typed there is the server\'s', async (b, url) => {
    return h.withServer(new URL(url).origin, [], async (server, openPage) => {
      const page = await openPage(b, {width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true});
      const online = new URL(url);
      online.searchParams.set('services', server.url);
      await load(page, online.href);
      await h.until(page, 'the sign-in', (r) => r.log.some((l) => l.includes('Signed in to the leaderboard server')));
      const before = (await page.evaluate(() => zigtail.online())).player_name;
      await h.tap(page, 'OpenCloseSettings');
      await h.sleep(800);
      await h.tap(page, 'EditName');
      const open = await untilInput(page, 'the input to take the name', (s) => s.focused && s.shown);
      if (open.value !== before) throw new Error(`the input holds '${open.value}', not the name '${before}'`);
      for (let i = 0; i < before.length; ++i) await page.keyboard.press('Backspace');
      await page.keyboard.type('Abcdefghij Klmnopqrst Uvwxyz');
      // The game keeps 24 characters and hands them back to the input.
      await untilInput(page, 'the cap', (s) => s.value === 'Abcdefghij Klmnopqrst Uv');
      for (let i = 0; i < 13; ++i) await page.keyboard.press('Backspace');
      await page.keyboard.type('Zo\u00eb');
      await untilInput(page, 'the typing', (s) => s.value === 'Abcdefghij Zo\u00eb');
      await page.keyboard.press('Enter');
      await untilInput(page, 'the input to go away', (s) => !s.focused && !s.shown);
      const end = Date.now() + 10000;
      let name = null;
      while (Date.now() < end && name !== 'Abcdefghij Zo\u00eb') {
        name = (await page.evaluate(() => zigtail.online())).player_name;
        await h.sleep(50);
      }
      if (name !== 'Abcdefghij Zo\u00eb') throw new Error('the server did not take the name: ' + name);
      const r = await h.report(page);
      if (r.menu_open !== true) throw new Error('Enter reached the menu too');
      return page;
    });
  });
};
