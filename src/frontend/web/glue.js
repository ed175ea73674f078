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
});
