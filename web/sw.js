// Keeps the whole game for offline play once the page has loaded it. The build writes
// the version, so a new build replaces the old copy in one piece.
var VERSION = '@VERSION@';
var FILES = ['./', 'index.html', 'page.js', 'zigtail-web.js', 'zigtail-web.wasm', 'zigtail-web.data',
  'manifest.webmanifest', 'icon.png'];
var CACHE = 'zigtail-' + VERSION;

self.addEventListener('install', function (e) {
  e.waitUntil(caches.open(CACHE).then(function (c) { return c.addAll(FILES); }).then(function () {
    return self.skipWaiting();
  }));
});

self.addEventListener('activate', function (e) {
  e.waitUntil(caches.keys().then(function (keys) {
    return Promise.all(keys.filter(function (k) { return k.startsWith('zigtail-') && k !== CACHE; }).map(function (k) {
      return caches.delete(k);
    }));
  }).then(function () { return self.clients.claim(); }));
});

// The page's own files from the copy, anything else from the network.
self.addEventListener('fetch', function (e) {
  if (e.request.method !== 'GET') return;
  var url = new URL(e.request.url);
  if (url.origin !== location.origin) return;
  e.respondWith(caches.open(CACHE).then(function (c) {
    return c.match(e.request, {ignoreSearch: true}).then(function (hit) {
      return hit || fetch(e.request);
    });
  }));
});
