/*
 * Holds the live page as one constant text and hands out copies with the reload period filled in.
 * In the browser, connect() opens the event stream and passes each generation to show(), which
 * keeps it in wanted; next() loads one slide at a time and, when done, looks at wanted again.
 * shown holds the slide on display, full its larger source, and view the zoom and position that
 * place() applies to whichever of the two is in the stage. While the events are away, a timer
 * calls show() without a generation, until the stream opens again and stops it.
 */
#include "net/server/live_page.h"

namespace vantelo {

namespace {

// The page shows the picture fitted to the window. Each event names the picture's
// generation; the page fetches that picture, decodes it off screen and only then puts it in
// place of the one shown, so that no blank frame comes between them. A zoom that needs more
// pixels than slide.jpg has fetches full.jpg of the same generation and shows it in the same
// box. Without events it reloads the picture every refresh period, and says so.
// window.vanteloLive tells tests and benchmarks what the page did.
constexpr char PAGE[] = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1,maximum-scale=1,user-scalable=no">
<title>Vantelo live</title>
<style>
html,body{margin:0;height:100%;background:#000;overflow:hidden}
#stage{position:fixed;left:0;top:0;right:0;bottom:0;touch-action:none;user-select:none;-webkit-user-select:none}
#stage img{position:absolute;left:0;top:0;transform-origin:0 0;-webkit-user-drag:none;user-select:none;pointer-events:none}
#state{position:fixed;right:6px;bottom:6px;font:11px/1.4 sans-serif;color:#ccc;background:rgba(0,0,0,.5);padding:1px 7px;border-radius:9px;pointer-events:none}
#state.off{color:#fa6}
</style>
</head>
<body data-refresh="@REFRESH@">
<div id="stage"></div>
<div id="state" role="status">connecting</div>
<script>
(function () {
'use strict';
var refreshMs = +document.body.getAttribute('data-refresh') || 3000;
var stage = document.getElementById('stage');
var state = document.getElementById('state');
var live = window.vanteloLive = {generation: null, full: false, connected: false, zoom: 1, steps: []};
var now = function () { return performance.timeOrigin + performance.now(); };

// What is shown: the element, its generation, its natural size, and the server's age of it.
var shown = null, full = null;
var view = {k: 1, x: 0, y: 0, w: 0, h: 0, maxK: 8};

function place() {
  var el = full && full.img && shown && full.gen === shown.gen ? full.img : shown && shown.img;
  if (!el) return;
  el.style.width = view.w + 'px';
  el.style.height = view.h + 'px';
  el.style.transform = 'translate(' + view.x + 'px,' + view.y + 'px) scale(' + view.k + ')';
  live.zoom = view.k;
}
function clampView() {
  var W = stage.clientWidth, H = stage.clientHeight;
  view.k = Math.min(Math.max(view.k, 1), view.maxK);
  var w = view.w * view.k, h = view.h * view.k;
  view.x = w <= W ? (W - w) / 2 : Math.min(0, Math.max(W - w, view.x));
  view.y = h <= H ? (H - h) / 2 : Math.min(0, Math.max(H - h, view.y));
}
function fit(reset) {
  if (!shown) return;
  var W = stage.clientWidth, H = stage.clientHeight;
  var s = Math.min(W / shown.nw, H / shown.nh);
  var w = Math.max(1, shown.nw * s), h = Math.max(1, shown.nh * s);
  if (reset || Math.abs(w - view.w) > 0.5 || Math.abs(h - view.h) > 0.5) {
    view.w = w; view.h = h; view.k = 1;
  }
  limitZoom();
  clampView();
  place();
}
// Up to the source's own pixels: before full.jpg has told its size, as far as asked.
function limitZoom() {
  var dpr = window.devicePixelRatio || 1, px = 1;
  if (shown) px = Math.max(shown.nw / (view.w * dpr), shown.nh / (view.h * dpr));
  if (full && shown && full.gen === shown.gen)
    px = Math.max(px, full.nw / (view.w * dpr), full.nh / (view.h * dpr));
  view.maxK = full && shown && full.gen === shown.gen ? Math.max(1, px) : Math.max(8, px);
}
function zoomAt(k, px, py) {
  var r = stage.getBoundingClientRect();
  px -= r.left; py -= r.top;
  var old = view.k;
  view.k = Math.min(Math.max(k, 1), view.maxK);
  view.x = px - (px - view.x) * view.k / old;
  view.y = py - (py - view.y) * view.k / old;
  clampView();
  place();
  wantFull();
}

function swapIn(entry) {
  var old = stage.firstChild;
  if (old) stage.replaceChild(entry.img, old); else stage.appendChild(entry.img);
  place();
}
function drop(entry) { if (entry && entry.img) URL.revokeObjectURL(entry.url); }

// Fetches a picture and decodes it off screen; reload asks the server even when the
// browser holds a copy (a copy from before a restart of the program may be stale).
function load(path, gen, reload) {
  var started = now();
  return fetch(path + (gen === null ? '' : '?g=' + gen), {cache: reload ? 'no-cache' : 'default'}).then(function (res) {
    if (!res.ok) throw new Error('HTTP ' + res.status);
    var modified = Date.parse(res.headers.get('Last-Modified')), date = Date.parse(res.headers.get('Date'));
    return res.blob().then(function (blob) {
      var url = URL.createObjectURL(blob), img = new Image();
      img.alt = '';
      img.draggable = false;
      img.src = url;
      return img.decode().then(function () {
        return {img: img, url: url, gen: gen, nw: img.naturalWidth, nh: img.naturalHeight, modified: modified,
                age: isNaN(modified) || isNaN(date) ? 0 : Math.max(0, date - modified), at: now(), started: started};
      }, function (e) { URL.revokeObjectURL(url); throw e; });
    });
  });
}

var loading = false, wanted = null;
function show(gen, reload, eventAt) {
  wanted = {gen: gen, reload: reload, eventAt: eventAt};
  if (!loading) next();
}
function next() {
  var w = wanted;
  wanted = null;
  if (!w) return;
  if (shown && w.gen !== null && shown.gen === w.gen && !w.reload) return next();
  loading = true;
  load('/slide.jpg', w.gen, w.reload).then(function (entry) {
    // Without a generation (the events are away) only a changed picture is put in place.
    if (w.gen === null && shown && shown.modified === entry.modified) { drop(entry); return; }
    var first = !shown, old = shown;
    shown = entry;
    if (full) { drop(full); full = null; live.full = false; }
    fit(first || old.nw / old.nh !== entry.nw / entry.nh);
    swapIn(entry);
    drop(old);
    live.generation = entry.gen;
    requestAnimationFrame(function () {
      live.steps.push({gen: entry.gen, event: w.eventAt, fetched: entry.at, painted: now()});
      if (live.steps.length > 200) live.steps.shift();
    });
    wantFull();
    status();
  }).catch(function () {}).then(function () { loading = false; next(); });
}

var fullLoading = false;
function wantFull() {
  if (!shown || fullLoading || shown.gen === null) return;
  if (full && full.gen === shown.gen) return;
  // Only a viewer who zooms fetches it, and only past the pixels slide.jpg has.
  var dpr = window.devicePixelRatio || 1;
  if (view.k <= 1.001 || (view.w * view.k * dpr <= shown.nw * 1.05 && view.h * view.k * dpr <= shown.nh * 1.05)) return;
  fullLoading = true;
  var gen = shown.gen;
  load('/full.jpg', gen, false).then(function (entry) {
    if (!shown || shown.gen !== gen) { drop(entry); return; }
    drop(full);
    // A source no larger than slide.jpg has nothing to add but its size.
    if (entry.nw <= shown.nw && entry.nh <= shown.nh) { drop(entry); entry.img = null; }
    full = entry;
    live.full = !!entry.img;
    limitZoom();
    clampView();
    if (entry.img) swapIn(entry); else place();
  }).catch(function () {}).then(function () { fullLoading = false; });
}

// Events: each names the generation now published; one comes at once on every (re)connect.
var source = null, fresh = true, fallback = null;
function connect() {
  source = new EventSource('/events');
  source.onopen = function () { live.connected = true; fresh = true; stopFallback(); status(); };
  source.onmessage = function (e) {
    if (!/^\d+$/.test(e.data)) return;
    show(+e.data, fresh, now());
    fresh = false;
  };
  source.onerror = function () {
    live.connected = false;
    startFallback();
    status();
    // A refused stream (a proxy's error page, say) is not retried by the browser itself.
    if (source.readyState === 2) { source.close(); setTimeout(connect, refreshMs); }
  };
}
function startFallback() {
  if (fallback === null) fallback = setInterval(function () { show(null, true, now()); }, refreshMs);
}
function stopFallback() { if (fallback !== null) { clearInterval(fallback); fallback = null; } }

function age(ms) {
  var s = Math.round(ms / 1000);
  return s < 60 ? s + ' s' : s < 3600 ? Math.floor(s / 60) + ' min' : Math.floor(s / 3600) + ' h';
}
function status() {
  var text = live.connected ? 'live' : 'offline, reloading every ' + age(refreshMs);
  if (shown) text += ' \u00b7 ' + age(shown.age + now() - shown.at);
  state.textContent = text;
  state.className = live.connected ? '' : 'off';
}
setInterval(status, 1000);

// Zoom and pan: pinch, double-tap, wheel, double-click; drag pans.
var pointers = {}, pinch = null, drag = null, lastTap = null;
function pointerList() { return Object.keys(pointers).map(function (id) { return pointers[id]; }); }
stage.addEventListener('pointerdown', function (e) {
  stage.setPointerCapture && stage.setPointerCapture(e.pointerId);
  pointers[e.pointerId] = {x: e.clientX, y: e.clientY};
  var p = pointerList();
  if (p.length === 2) {
    pinch = {d: Math.hypot(p[0].x - p[1].x, p[0].y - p[1].y) || 1, k: view.k};
    drag = null;
  } else if (p.length === 1) {
    drag = {x: e.clientX, y: e.clientY, vx: view.x, vy: view.y};
  }
});
stage.addEventListener('pointermove', function (e) {
  if (!pointers[e.pointerId]) return;
  pointers[e.pointerId] = {x: e.clientX, y: e.clientY};
  var p = pointerList();
  if (pinch && p.length >= 2) {
    var d = Math.hypot(p[0].x - p[1].x, p[0].y - p[1].y) || 1;
    zoomAt(pinch.k * d / pinch.d, (p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2);
    pinch = {d: d, k: view.k};
  } else if (drag) {
    view.x = drag.vx + e.clientX - drag.x;
    view.y = drag.vy + e.clientY - drag.y;
    clampView();
    place();
  }
});
function pointerEnd(e) {
  if (!pointers[e.pointerId]) return;
  delete pointers[e.pointerId];
  if (Object.keys(pointers).length < 2) pinch = null;
  drag = null;
  if (e.type === 'pointerup' && e.pointerType === 'touch') {
    var t = performance.now();
    if (lastTap && t - lastTap.t < 350 && Math.hypot(e.clientX - lastTap.x, e.clientY - lastTap.y) < 30) {
      toggleZoom(e.clientX, e.clientY);
      lastTap = null;
    } else {
      lastTap = {t: t, x: e.clientX, y: e.clientY};
    }
  }
}
stage.addEventListener('pointerup', pointerEnd);
stage.addEventListener('pointercancel', pointerEnd);
var toggledAt = -1e9;
function toggleZoom(x, y) {
  toggledAt = performance.now();
  if (view.k > 1.01) zoomAt(1, x, y);
  else zoomAt(Math.min(view.maxK, Math.max(2.5, view.maxK === 8 ? 2.5 : view.maxK)), x, y);
}
// A double tap also makes the browser send a double click: one toggle, not two.
stage.addEventListener('dblclick', function (e) { if (performance.now() - toggledAt > 500) toggleZoom(e.clientX, e.clientY); });
stage.addEventListener('wheel', function (e) {
  e.preventDefault();
  zoomAt(view.k * Math.exp(-e.deltaY * (e.deltaMode === 1 ? 0.05 : 0.002)), e.clientX, e.clientY);
}, {passive: false});
window.addEventListener('resize', function () { fit(true); });

connect();
})();
</script>
</body>
</html>
)PAGE";

} // namespace

// Builds the page anew on each call, so the caller keeps the result as long as the period stays
// the same; LiveHandler does so in m_page and calls again from setRefreshMs(). The period must be
// above zero: the script takes 0 as 3000 but has no such fallback for a negative number, so
// LiveHandler puts its default in place of both before it calls. The same period paces two things
// in the script: the reloads while the events are away, and the wait before connect() is tried
// again after the browser has given up on the stream.
QByteArray livePage(qint64 refreshMs)
{
    // PAGE is a raw string, so the backslashes in the script reach the browser as written, and the
    // copy runs up to the terminating zero. The slide loading in that script relies on wanted
    // having one place: if 5 is loading when 6 and 7 arrive, 7 overwrites 6 and is the next one
    // fetched. A load that fails leaves the picture on display and clears loading, so that a later
    // event or reload can try again. Each loaded entry owns an object URL for its blob, which
    // drop() must release once the entry is replaced or refused.
    QByteArray page(PAGE);
    // The marker stands once in PAGE, in the data-refresh attribute of body, and must be spelled
    // the same in both places; a mismatch leaves the marker in the page, which the script cannot
    // read as a number, so it falls back to 3000. With refreshMs 5000 the attribute becomes "5000"
    // and the status line begins "offline, reloading every 5 s". Such a reload asks for slide.jpg
    // with no generation and drops the answer when its Last-Modified equals that of the picture
    // shown; a slide put in place this way has no generation, so no full.jpg is fetched for it.
    page.replace("@REFRESH@", QByteArray::number(refreshMs));
    // A page already open keeps the period it was loaded with, since its script reads the
    // attribute once at the start. As for zooming, a slide of 1920 by 1080 in a window of 960 by
    // 540 at pixel ratio 1 is laid out at 960 by 540. The script fetches full.jpg once the zoom
    // passes 2.1, where 960 * 2.1 reaches 1920 * 1.05. Until it has arrived maxK is 8; a source of
    // 5760 by 3240 then sets it to 6, its own pixels. A next slide of the same proportions keeps
    // the zoom, a resize sets it back to 1.
    return page;
}

} // namespace vantelo
