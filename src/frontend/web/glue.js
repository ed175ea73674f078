// What the browser front end asks of the page: pictures and text as WebGL textures,
// Web Audio, the IndexedDB copy of the data folder, and a few page-level switches.
// The page's script (web/zigtail.js) loads pictures, sounds and the font before the
// program starts, so every call here answers at once.
mergeInto(LibraryManager.library, {
  zt_web_image_texture__deps: ['$GL'],
  zt_web_image_texture: function (pathPtr, wPtr, hPtr) {
    var bitmap = Module.ztImages && Module.ztImages[UTF8ToString(pathPtr)];
    if (!bitmap) return 0;
    var gl = GLctx, tex = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, tex);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
    Module.ztTexParams(gl);
    var id = GL.getNewId(GL.textures);
    tex.name = id;
    GL.textures[id] = tex;
    HEAP32[wPtr >> 2] = bitmap.width;
    HEAP32[hPtr >> 2] = bitmap.height;
    return id;
  },

  // White text on clear, in the game's font at px pixels, as tall as the font's line.
  zt_web_text_texture__deps: ['$GL'],
  zt_web_text_texture: function (textPtr, px, wPtr, hPtr) {
    var text = UTF8ToString(textPtr);
    var c = Module.ztTextCanvas || (Module.ztTextCanvas = document.createElement('canvas'));
    var g = c.getContext('2d');
    var font = 'bold ' + px + 'px ' + (Module.ztFontFamily || 'sans-serif');
    g.font = font;
    var m = g.measureText(text);
    var ascent = m.fontBoundingBoxAscent || px * 0.93, descent = m.fontBoundingBoxDescent || px * 0.24;
    var w = Math.max(1, Math.ceil(m.width)), h = Math.max(1, Math.ceil(ascent + descent));
    c.width = w;
    c.height = h;
    g = c.getContext('2d');
    g.font = font;
    g.clearRect(0, 0, w, h);
    g.fillStyle = '#fff';
    g.textBaseline = 'alphabetic';
    g.fillText(text, 0, Math.round(ascent));
    var gl = GLctx, tex = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, tex);
    // The 2D canvas hands over premultiplied pixels; taken back to straight alpha.
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, c);
    Module.ztTexParams(gl);
    var id = GL.getNewId(GL.textures);
    tex.name = id;
    GL.textures[id] = tex;
    HEAP32[wPtr >> 2] = w;
    HEAP32[hPtr >> 2] = h;
    return id;
  },

  zt_web_canvas_size: function (wPtr, hPtr) {
    var canvas = Module.canvas, dpr = window.devicePixelRatio || 1;
    var r = canvas.getBoundingClientRect();
    var w = Math.max(1, Math.round(r.width * dpr)), h = Math.max(1, Math.round(r.height * dpr));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    HEAP32[wPtr >> 2] = w;
    HEAP32[hPtr >> 2] = h;
    return dpr;
  },

  zt_web_audio_play: function (source, pathPtr, volume, loop) {
    Module.ztAudio && Module.ztAudio.play(source, UTF8ToString(pathPtr), volume, !!loop);
  },
  zt_web_audio_stop: function (source) {
    Module.ztAudio && Module.ztAudio.stop(source);
  },
  zt_web_audio_pause: function (paused) {
    Module.ztAudio && Module.ztAudio.pause(!!paused);
  },

  // The data folder changed: copied to IndexedDB within a moment, and at once when the
  // page is hidden or closed (the page's script listens for those).
  zt_web_storage_dirty: function () {
    Module.ztStorageDirty && Module.ztStorageDirty();
  },

  zt_web_open_url: function (urlPtr) {
    window.open(UTF8ToString(urlPtr), '_blank', 'noopener');
  },

  zt_web_page_visible: function () {
    return document.visibilityState !== 'hidden';
  },

  // Text entry: a real input element over the field, so a phone's keyboard, its
  // suggestions and input methods work. What it holds goes to the game (which edits
  // and caps the text) and the game's text comes back into it; Enter and Escape reach
  // the game through the document's key handler.
  zt_web_text_entry: function (editing, textPtr, x, y, w, h, fontPx, hasField) {
    var t = Module.ztText;
    if (!t) {
      var input = document.createElement('input');
      input.type = 'text';
      input.id = 'zt-text';
      input.autocomplete = 'off';
      input.setAttribute('autocapitalize', 'words');
      input.spellcheck = false;
      input.enterKeyHint = 'done';
      input.style.cssText = 'position:fixed;margin:0;border:0;outline:0;box-sizing:border-box;' +
        'padding:0 0.4em;border-radius:0.5em;background:#fff;color:#1d2b64;font-weight:bold;opacity:0;' +
        'pointer-events:none;z-index:5';
      document.body.appendChild(input);
      t = Module.ztText = {input: input, editing: false, composing: false, quiet: false};
      var send = function () {
        if (!t.composing) Module.ccall('zigtail_web_text', null, ['string'], [input.value]);
      };
      input.addEventListener('input', function (e) { if (!e.isComposing) send(); });
      input.addEventListener('compositionstart', function () { t.composing = true; });
      input.addEventListener('compositionend', function () { t.composing = false; send(); });
      // The player put the keyboard away (a phone's Done): the name as it stands counts.
      input.addEventListener('blur', function () {
        if (t.editing && !t.quiet) Module.ccall('zigtail_web_text_done', null, [], []);
      });
    }
    var input = t.input, r = Module.canvas.getBoundingClientRect();
    if (hasField) {
      input.style.left = (r.left + x) + 'px';
      input.style.top = (r.top + y) + 'px';
      input.style.width = w + 'px';
      input.style.height = h + 'px';
      input.style.fontSize = fontPx + 'px';
      input.style.fontFamily = Module.ztFontFamily || 'sans-serif';
    }
    t.editing = !!editing;
    input.style.opacity = editing ? '1' : '0';
    input.style.pointerEvents = editing ? 'auto' : 'none';
    if (editing) {
      var text = UTF8ToString(textPtr);
      if (!t.composing && input.value !== text) input.value = text;
      if (document.activeElement !== input) input.focus({preventScroll: true});
    } else if (document.activeElement === input) {
      t.quiet = true;
      input.blur();
      t.quiet = false;
    }
  },

  zt_web_text_focus: function () {
    var t = Module.ztText;
    if (t && document.activeElement !== t.input) t.input.focus({preventScroll: true});
  },
});
