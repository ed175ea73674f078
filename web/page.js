// The page around the game: one tab at a time on the saved progress, the module's start
// (its command line and where its lines go), the full-screen button, the service worker.
(function () {
  var params = new URLSearchParams(location.search);
  var seed = /^\d{1,19}$/.test(params.get('seed') || '') ? params.get('seed') : '1';
  // ?services=URL: play online against that zigtail-server (it must allow this page's
  // origin: --cors-origin). Without it, the ServicesURL setting, else the local board.
  var services = params.get('services') || '';
  if (!/^https?:\/\/[^\s"'<>]{1,200}$/.test(services)) services = '';

  function notice(text) {
    var n = document.getElementById('notice');
    n.textContent = text;
    n.style.display = 'flex';
  }

  function start() {
    window.Module = {
      canvas: document.getElementById('canvas'),
      // ?bot: the game's own bot plays (a demonstration, and the page's benchmark).
      arguments: ['--data-dir', '/data', '--assets', '/assets', '--seed', seed].concat(params.has('bot') ? ['--bot'] : [])
        .concat(services ? ['--services', services] : []),
      print: function (line) { console.log(line); },
      printErr: function (line) { console.warn(line); },
      onAbort: function (what) {
        console.error('zigtail stopped: ' + what);
        notice('Zigtail stopped. Reload the page to play again.');
      },
    };
    var s = document.createElement('script');
    s.src = 'zigtail-web.js';
    s.onerror = function () { notice('Zigtail could not be loaded.'); };
    document.body.appendChild(s);
  }

  // The saved progress is one folder: a second tab waits until the first one is closed.
  if (navigator.locks && navigator.locks.request) {
    var started = false;
    navigator.locks.request('zigtail-data', {ifAvailable: true}, function (lock) {
      if (!lock) {
        notice('Zigtail is open in another tab. Close it to play here.');
        return navigator.locks.request('zigtail-data', function () {
          location.reload();
          return new Promise(function () {});
        });
      }
      started = true;
      start();
      return new Promise(function () {});  // held while the page lives
    });
  } else {
    start();
  }

  // For the page's tests and anyone curious: the game's report, as the program writes it.
  function ready() { return window.Module && Module.calledRun; }
  window.zigtail = {
    report: function () {
      return ready() ? JSON.parse(Module.UTF8ToString(Module._zigtail_report())) : null;
    },
    // Where a button is on the page (CSS pixels), as the program's hit test sees it.
    buttonPoint: function (name) {
      if (!ready()) return null;
      var p = Module.ccall('zigtail_button_point', 'string', ['string'], [name]).split(' ');
      var dpr = window.devicePixelRatio || 1;
      return p.length === 2 ? {x: Number(p[0]) / dpr, y: Number(p[1]) / dpr} : null;
    },
    // The online client: its board as last fetched and the player's name (null offline by choice).
    online: function () { return ready() ? JSON.parse(Module.UTF8ToString(Module._zigtail_online())) : null; },
    frameMs: function () { return ready() ? Module._zigtail_frame_ms() : 0; },
    firstFrameAt: function () { return ready() ? Module._zigtail_first_frame_at() : 0; },
    saves: function () { return (window.Module && Module.ztSaves) || 0; },
  };

  var fs = document.getElementById('fullscreen');
  var root = document.documentElement;
  if (document.fullscreenEnabled && root.requestFullscreen) {
    fs.style.display = 'block';
    fs.addEventListener('click', function () {
      if (document.fullscreenElement) document.exitFullscreen();
      else root.requestFullscreen().catch(function () {});
    });
    document.addEventListener('fullscreenchange', function () {
      fs.style.display = document.fullscreenElement ? 'none' : 'block';
    });
  }

  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    window.addEventListener('load', function () {
      navigator.serviceWorker.register('sw.js').catch(function (e) { console.warn('zigtail: offline copy unavailable: ' + e); });
    });
  }
})();
