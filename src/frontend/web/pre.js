// Runs inside the module before the program starts: the data folder comes back from
// IndexedDB, and the pictures, sounds and font are decoded, so the first frame has all.
// Loaded in the module's own scope (FS, IDBFS and the run dependencies are at hand).
Module.preRun = Module.preRun || [];
// Pictures and text drawn at any scale: smooth, and clamped at their edges (WebGL 1
// allows nothing else for sizes that are not powers of two).
Module.ztTexParams = function (gl) {
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
};
Module.preRun.push(function () {
  var synced = false, loading = false;
  addRunDependency('zt-page');
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  FS.syncfs(true, function (err) {
    if (err) console.warn('zigtail: saved progress could not be read back: ' + err);
    synced = true;
    maybeLoad();
  });
  var before = Module.monitorRunDependencies;
  Module.monitorRunDependencies = function (left) {
    if (before) before(left);
    maybeLoad();
  };
  // The packed assets arrive as a run dependency of their own; the media wait for them.
  function maybeLoad() {
    if (loading || !synced || runDependencies !== 1) return;
    loading = true;
    loadMedia().then(function () {
      removeRunDependency('zt-page');
    }, function (e) {
      console.error('zigtail: cannot load the game: ' + e);
    });
  }

  function files(dir, ext) {
    try {
      return FS.readdir(dir).filter(function (n) { return n.endsWith(ext); }).map(function (n) { return dir + '/' + n; });
    } catch (e) {
      return [];
    }
  }

  function loadMedia() {
    Module.ztImages = {};
    var jobs = files('/assets/sprites', '.png').map(function (path) {
      // Packed as WebP beside a stand-in of the picture's name: its PNG header alone.
      var bytes = FS.readFile(path), type = 'image/png';
      if (bytes.length <= 33) {
        bytes = FS.readFile(path.replace(/\.png$/, '.webp'));
        type = 'image/webp';
      }
      var blob = new Blob([bytes], {type: type});
      return createImageBitmap(blob, {premultiplyAlpha: 'none', colorSpaceConversion: 'none'}).then(function (b) {
        Module.ztImages[path] = b;
      });
    });
    var font = files('/fonts', '.ttf')[0];
    if (font && typeof FontFace === 'function') {
      var face = new FontFace('ZigtailGame', FS.readFile(font), {weight: 'bold'});
      jobs.push(face.load().then(function (f) {
        document.fonts.add(f);
        Module.ztFontFamily = 'ZigtailGame';
      }));
    }
    // Sounds decode while the game starts: a loop asked for before its sound is ready
    // starts when it is.
    Module.ztAudio = makeAudio();
    Module.ztAudio.load(files('/assets/sounds', '.wav'));
    return Promise.all(jobs);
  }

  // Web Audio: a context unlocked by the player's first touch, click or key; each sound
  // source of the game plays one buffer at a time.
  function makeAudio() {
    var Ctx = window.AudioContext || window.webkitAudioContext;
    var ctx = Ctx ? new Ctx() : null, buffers = {}, playing = {}, waiting = {}, paused = false;
    function unlock() {
      if (ctx && ctx.state === 'suspended' && !paused) ctx.resume();
    }
    ['touchend', 'mousedown', 'keydown'].forEach(function (t) {
      window.addEventListener(t, unlock, {capture: true, passive: true});
    });
    var api = {
      // For the page's tests: whether sound can be heard, and the sounds playing now.
      state: function () {
        return {context: ctx ? ctx.state : 'none', playing: Object.keys(playing).length,
          waiting: Object.keys(waiting).length};
      },
      load: function (paths) {
        if (!ctx) return Promise.resolve();
        return Promise.all(paths.map(function (path) {
          // A long sound is packed compressed beside an empty stand-in of its name.
          var alt = path.replace(/\.wav$/, '.opus'), bytes = FS.readFile(path);
          try {
            if (bytes.length === 0) bytes = FS.readFile(alt);
          } catch (e) {}
          if (bytes.length === 0) return null;
          return ctx.decodeAudioData(bytes.slice().buffer).then(function (b) {
            buffers[path] = b;
            for (var source in waiting) {
              var w = waiting[source];
              if (w.path === path) {
                delete waiting[source];
                api.play(source, w.path, w.volume, true);
              }
            }
          }, function () {
            console.warn('zigtail: cannot decode ' + path);
          });
        }));
      },
      play: function (source, path, volume, loop) {
        api.stop(source);
        var b = buffers[path];
        if (ctx && !b && loop) waiting[source] = {path: path, volume: volume};
        if (!ctx || !b) return;
        var node = ctx.createBufferSource(), gain = ctx.createGain();
        node.buffer = b;
        node.loop = loop;
        gain.gain.value = volume;
        node.connect(gain).connect(ctx.destination);
        node.onended = function () {
          if (playing[source] === node) delete playing[source];
        };
        node.start();
        playing[source] = node;
      },
      stop: function (source) {
        delete waiting[source];
        var node = playing[source];
        if (!node) return;
        delete playing[source];
        try {
          node.stop();
        } catch (e) {}
      },
      pause: function (p) {
        paused = p;
        if (!ctx) return;
        if (p) ctx.suspend();
        else ctx.resume();
      },
    };
    return api;
  }

  // Progress: a commit in the data folder reaches IndexedDB within a moment, and at once
  // when the page is hidden or closed.
  var timer = null, busy = false, again = false;
  function save() {
    if (timer) {
      clearTimeout(timer);
      timer = null;
    }
    if (busy) {
      again = true;
      return;
    }
    busy = true;
    FS.syncfs(false, function (err) {
      busy = false;
      if (err) console.warn('zigtail: progress could not be saved: ' + err);
      Module.ztSaves = (Module.ztSaves || 0) + 1;
      if (again) {
        again = false;
        save();
      }
    });
  }
  Module.ztStorageDirty = function () {
    if (!timer) timer = setTimeout(save, 250);
  };
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') save();
  });
  window.addEventListener('pagehide', save);
});
