// Smoke test of the web build in Debian's chromium: the demo's opening movie plays, its pictures
// pixel for pixel those of the native headless run; the title is the same picture, pixel for
// pixel, as the native headless screenshot of the same frame; a click starts
// the game; a quick save survives a page reload (IndexedDB); and a quick load after the reload
// shows the saved line again (the engine's text hook names the page it shows).
//   node web/smoke/smoke.js WEB_BUILD_DIR NATIVE_VELT NATIVE_DEMO_DIR
// Prints "N passed, N failed"; exits with 1 when a check failed.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const {
  serve, launch, sleep, click, hookLines, waitFor, scriptArgs, checker, runNative, pageHelpers,
} = require('./browser');

const { webDir, nativeVelt, nativeDemo } = scriptArgs('smoke.js');
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'velt-web-smoke-'));
const { results, check, failed } = checker();
const BOOT_TIMEOUT = 300000;
const STEP_TIMEOUT = 60000;

// The title, settled, in the native headless run (a click at frame 1 skips the opening movie).
const TITLE_FRAME = 100;
function nativeTitle() {
  const input = path.join(tmp, 'input.txt');
  fs.writeFileSync(input, '1 click 10 10\n');
  const shot = path.join(tmp, 'title.png');
  runNative(nativeVelt, [nativeDemo, '--headless', '--frames', String(TITLE_FRAME + 1),
    '--input', input, '--config-dir', path.join(tmp, 'cfg'), '--save-dir', path.join(tmp, 'save'),
    '--screenshot', `${TITLE_FRAME}:${shot}`]);
  return shot;
}

// The native headless run through the opening movie, which plays from the start for three
// seconds (180 frames at 60 a second) at 24 pictures a second: each picture is shown for two or
// three frames, so every other frame has them all.
const MOVIE_FRAMES = 180;
function nativeMovie() {
  const dir = path.join(tmp, 'movie');
  fs.mkdirSync(dir);
  const shots = [];
  const args = [nativeDemo, '--headless', '--frames', String(MOVIE_FRAMES), '--config-dir',
    path.join(tmp, 'cfg-movie'), '--save-dir', path.join(tmp, 'save-movie')];
  for (let f = 0; f < MOVIE_FRAMES; f += 2) {
    shots.push(path.join(dir, `${f}.png`));
    args.push('--screenshot', `${f}:${shots[shots.length - 1]}`);
  }
  runNative(nativeVelt, args);
  return shots;
}

// In the page, before its scripts: a hash of the RGB of a picture's pixels.
function defineHash() {
  window.__veltHash = (data) => {
    let h = 0x811c9dc5;
    for (let i = 0; i < data.length; i += 4) {
      for (let k = 0; k < 3; k++) h = Math.imul(h ^ data[i + k], 0x01000193);
    }
    return (h >>> 0).toString(16);
  };
}

// Watches the canvas from the start until it shows the title, noting the hash of every picture
// seen on the way (the opening movie plays meanwhile). Returns the hashes.
async function watchBoot(page) {
  const seen = new Set();
  const end = Date.now() + BOOT_TIMEOUT;
  while (Date.now() < end) {
    const h = await page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      if (!canvas || canvas.width !== 800 || canvas.height !== 600) return null;
      return window.__veltHash(canvas.getContext('2d').getImageData(0, 0, 800, 600).data);
    }).catch(() => null);
    if (h && !seen.has(h)) {
      seen.add(h);
      await page.evaluate(() => {
        (window.__veltSeen = window.__veltSeen || []).push(
          document.getElementById('canvas').getContext('2d').getImageData(0, 0, 800, 600).data);
      });
    }
    if (h && (await compareWith(page, '/__ref/title.png'))?.differ === 0) break;
    await sleep(10);
  }
  return seen;
}

// In the page: the hashes of the native pictures and whether each is of one colour, and for each
// picture seen while booting how far it is from the closest of them.
async function hashPictures(page, urls) {
  return page.evaluate(async (list) => {
    const out = [];
    for (const u of list) {
      const { data } = await window.__veltPixels(u);
      let plain = true;
      for (let i = 4; i < data.length && plain; i += 4) {
        plain = data[i] === data[0] && data[i + 1] === data[1] && data[i + 2] === data[2];
      }
      out.push({ hash: window.__veltHash(data), plain, data });
    }
    // For each picture seen while booting, the closest native picture (on every 64th pixel),
    // and how far it is from it over all pixels.
    const near = [];
    for (const got of window.__veltSeen || []) {
      let best = null;
      let bestSum = Infinity;
      for (const p of out) {
        if (p.plain) continue;
        let sum = 0;
        for (let i = 0; i < got.length; i += 256) {
          for (let k = 0; k < 3; k++) sum += Math.abs(got[i + k] - p.data[i + k]);
        }
        if (sum < bestSum) { bestSum = sum; best = p; }
      }
      if (!best) continue;
      let differ = 0;
      let maxDelta = 0;
      for (let i = 0; i < got.length; i += 4) {
        let d = 0;
        for (let k = 0; k < 3; k++) d = Math.max(d, Math.abs(got[i + k] - best.data[i + k]));
        if (d) differ++;
        maxDelta = Math.max(maxDelta, d);
      }
      near.push({ differ, maxDelta });
    }
    return { pictures: out.map((p) => ({ hash: p.hash, plain: p.plain })), near };
  }, urls);
}

// In the page: the game canvas against a reference picture: how many pixels differ, the largest
// difference in a colour channel, and the first few differing pixels.
async function compareWith(page, refUrl) {
  return page.evaluate(async (url) => {
    if (!window.__veltRef || window.__veltRef.url !== url) {
      window.__veltRef = { url, ...(await window.__veltPixels(url)) };
    }
    const ref = window.__veltRef;
    const canvas = document.getElementById('canvas');
    if (canvas.width !== ref.w || canvas.height !== ref.h) return null;
    const got = canvas.getContext('2d').getImageData(0, 0, ref.w, ref.h).data;
    let differ = 0;
    let maxDelta = 0;
    const first = [];
    for (let i = 0; i < got.length; i += 4) {
      let d = 0;
      for (let k = 0; k < 3; k++) d = Math.max(d, Math.abs(got[i + k] - ref.data[i + k]));
      if (!d) continue;
      differ++;
      maxDelta = Math.max(maxDelta, d);
      if (first.length < 5) {
        const p = i / 4;
        first.push(`(${p % ref.w},${Math.floor(p / ref.w)}) ${got.slice(i, i + 3).join('/')} ` +
          `instead of ${ref.data.slice(i, i + 3).join('/')}`);
      }
    }
    return { differ, maxDelta, first };
  }, refUrl);
}

// Waits for the title: the canvas equal to the reference. Returns the last comparison.
async function waitForTitle(page, refUrl) {
  let last = null;
  await waitFor(page, async () => {
    last = (await compareWith(page, refUrl)) || last;
    return last && last.differ === 0;
  }, BOOT_TIMEOUT);
  return last;
}

// Clicks on until the text hook has its Nth line. The hook names a page when the script reaches
// its end, while the text may still be typing out: a click then shows the rest of the page at
// once, and the next one turns it.
async function turnPage(page, n) {
  for (let tries = 0; tries < 4; tries++) {
    await click(page, 250, 262);
    if (await waitFor(page, async () => (await hookLines(page)).length >= n, 4000)) return true;
  }
  return false;
}

function describe(c) {
  if (!c) return 'no picture';
  return c.differ ? `${c.differ} pixels differ by up to ${c.maxDelta}: ${c.first.join('; ')}` : '';
}

async function main() {
  const started = Date.now();
  const refFile = nativeTitle();
  const movieShots = nativeMovie();
  const extra = { '/__ref/title.png': refFile };
  movieShots.forEach((f, i) => { extra[`/__ref/movie/${i}.png`] = f; });
  const server = await serve(webDir, extra);
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await launch(path.join(tmp, 'profile'));
  const logs = [];
  try {
    const page = await browser.newPage();
    page.on('console', (m) => logs.push(m.text()));
    page.on('pageerror', (e) => logs.push('page error: ' + e.message));
    page.on('error', (e) => logs.push('page crashed: ' + e.message));
    // The stage is exactly the game's 800 x 600: the canvas is shown at its own size.
    await page.setViewport({ width: 800, height: 632 });
    const url = `${base}/velt.html?play=demo&text-hook=1`;
    await page.evaluateOnNewDocument(pageHelpers);
    await page.evaluateOnNewDocument(defineHash);
    let bootStart = Date.now();
    await page.goto(url);

    // 1. The opening movie: the pictures seen while it plays are those of the native run. Which
    // of them the page shows depends on its speed, so two are enough; the movie's pictures all
    // differ (the sun rises), and pictures of one colour are left out. The decoded pictures
    // are turned into RGB by FFmpeg's C converter here and by its x86 SIMD one natively, which
    // rounds differently: the same picture differs by up to MOVIE_TOLERANCE levels in most
    // pixels. Anything else (a wrong frame, a wrong colour, a broken decode) is far beyond it.
    const MOVIE_TOLERANCE = 2;
    const seen = await watchBoot(page);
    const nativeMovie = await hashPictures(page, movieShots.map((f, i) => `/__ref/movie/${i}.png`));
    const moviePictures = new Set(nativeMovie.pictures.filter((p) => !p.plain).map((p) => p.hash));
    const exact = [...seen].filter((h) => moviePictures.has(h)).length;
    const close = nativeMovie.near.filter((n) => n.maxDelta <= MOVIE_TOLERANCE);
    const worst = Math.max(0, ...close.map((n) => n.maxDelta));
    check('the opening movie plays, its pictures those of the native run', close.length >= 2,
      `${close.length} of ${seen.size} pictures seen while booting are native movie pictures ` +
      `(${exact} exactly, the others differ by up to ${worst} levels in up to ` +
      `${Math.max(0, ...close.map((n) => n.differ))} pixels)`);

    // 2. The title as the native build draws it.
    const title = await waitForTitle(page, '/__ref/title.png');
    check('the title is the native screenshot, pixel for pixel', title && title.differ === 0,
      describe(title));
    console.log(`  booted to the title in ${((Date.now() - bootStart) / 1000).toFixed(1)} s`);

    // 3. Into the game: "New game", then clicks through the first pages.
    await click(page, 400, 232);
    const first = await waitFor(page, async () => (await hookLines(page)).length >= 1, STEP_TIMEOUT);
    check('a click starts the game', !!first, (await hookLines(page)).join(' | '));
    for (let n = 2; n <= 4; n++) await turnPage(page, n);
    const before = await hookLines(page);
    const savedLine = before[before.length - 1];
    check('clicks turn the pages', before.length === 4, before.join(' | '));

    // 4. Quick save, written through to IndexedDB.
    await page.keyboard.press('s', { delay: 80 });
    const saved = await waitFor(page, () => page.evaluate(() => {
      const names = Module.FS.readdir('/user/demo/save');
      return names.includes('save91.sav') && window.veltStorageIdle() && names;
    }), STEP_TIMEOUT);
    check('the quick save is written', !!saved, saved ? saved.join(' ') : '');
    // The page syncs after every flushed write; one more round makes sure the last is through.
    await sleep(500);
    await waitFor(page, () => page.evaluate(() => window.veltStorageIdle()), STEP_TIMEOUT);

    // 5. Reload: the save is still there, and a quick load shows the saved line.
    bootStart = Date.now();
    await page.reload();
    const again = await waitForTitle(page, '/__ref/title.png');
    check('the title comes back after a reload', again && again.differ === 0, describe(again));
    console.log(`  booted again in ${((Date.now() - bootStart) / 1000).toFixed(1)} s`);
    const kept = await page.evaluate(() => Module.FS.readdir('/user/demo/save'));
    check('the quick save survives the reload', kept.includes('save91.sav'), kept.join(' '));
    const leftovers = kept.filter((n) => /tmp/i.test(n));
    check('no temporary files are left', leftovers.length === 0, leftovers.join(' '));
    await click(page, 400, 232);
    const fresh = await waitFor(page, async () => {
      const lines = await hookLines(page);
      return lines.length >= 1 && lines;
    }, STEP_TIMEOUT);
    check('the new game shows its first page', fresh && fresh[0] !== savedLine,
      fresh ? fresh.join(' | ') : 'no page');
    await page.keyboard.press('l', { delay: 80 });
    const loaded = await waitFor(page, async () => {
      const lines = await hookLines(page);
      return lines.length > fresh.length && lines;
    }, STEP_TIMEOUT);
    const shown = loaded ? loaded[loaded.length - 1] : '';
    check('a quick load shows the saved line', shown === savedLine,
      `saved "${savedLine}", shown "${shown}"`);
  } finally {
    if (results.some((r) => !r.ok)) console.log(logs.slice(-40).map((l) => '  page: ' + l).join('\n'));
    await browser.close();
    server.close();
  }
  console.log(`  smoke test took ${((Date.now() - started) / 1000).toFixed(0)} s`);
}

main().catch((e) => {
  check('the smoke test ran', false, e.stack || String(e));
}).finally(() => {
  const n = failed();
  console.log(`${results.length - n} passed, ${n} failed`);
  if (!n) fs.rmSync(tmp, { recursive: true, force: true });
  process.exitCode = n ? 1 : 0;
});
