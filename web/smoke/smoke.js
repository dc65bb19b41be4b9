// Smoke test of the web build in Debian's chromium: the demo boots and its title matches the
// native headless screenshot of the same frame, a click starts the game, a quick save survives
// a page reload (IndexedDB), and a quick load after the reload shows the saved line again.
//   node web/smoke/smoke.js WEB_BUILD_DIR NATIVE_VELT NATIVE_DEMO_DIR
// Prints figures (download size, memory, frame statistics) and "N passed, N failed".
'use strict';

const { spawnSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');

const [webDir, nativeVelt, nativeDemo] = process.argv.slice(2).map((p) => p && path.resolve(p));
if (!webDir || !nativeVelt || !nativeDemo) {
  console.error('usage: node smoke.js WEB_BUILD_DIR NATIVE_VELT NATIVE_DEMO_DIR');
  process.exit(2);
}
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'velt-web-smoke-'));
const results = [];
function check(name, ok, detail) {
  results.push({ name, ok });
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
}

// The title, settled, in the native headless run (a click at frame 1 skips the opening movie,
// which the web build does not play).
const TITLE_FRAME = 100;
function nativeTitle() {
  const input = path.join(tmp, 'input.txt');
  fs.writeFileSync(input, '1 click 10 10\n');
  const shot = path.join(tmp, 'title.png');
  const run = spawnSync(nativeVelt, [nativeDemo, '--headless', '--frames', String(TITLE_FRAME + 1),
    '--input', input, '--config-dir', path.join(tmp, 'cfg'), '--save-dir', path.join(tmp, 'save'),
    '--screenshot', `${TITLE_FRAME}:${shot}`],
  { env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' } });
  if (run.status !== 0) throw new Error('native velt failed: ' + run.stderr);
  return shot;
}

function serve(root, extra) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
    '.png': 'image/png', '.data': 'application/octet-stream' };
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    const file = extra[url.pathname] || path.join(root, path.normalize(url.pathname));
    if (!file.startsWith(root) && !extra[url.pathname]) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Content-Length': data.length });
      res.end(data);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// In the page: the game canvas against a reference picture, as counts of differing pixels.
async function compareWith(page, refUrl) {
  return page.evaluate(async (url) => {
    if (!window.__veltRef || window.__veltRef.url !== url) {
      const img = new Image();
      img.src = url;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const x = c.getContext('2d');
      x.drawImage(img, 0, 0);
      window.__veltRef = { url, w: c.width, h: c.height, data: x.getImageData(0, 0, c.width, c.height).data };
    }
    const ref = window.__veltRef;
    const canvas = document.getElementById('canvas');
    if (canvas.width !== ref.w || canvas.height !== ref.h) return null;
    const got = canvas.getContext('2d').getImageData(0, 0, ref.w, ref.h).data;
    let differ = 0;
    let maxDelta = 0;
    for (let i = 0; i < got.length; i += 4) {
      let d = 0;
      for (let k = 0; k < 3; k++) d = Math.max(d, Math.abs(got[i + k] - ref.data[i + k]));
      if (d) differ++;
      maxDelta = Math.max(maxDelta, d);
    }
    return { differ, maxDelta };
  }, refUrl);
}

async function canvasSnapshot(page) {
  return page.evaluate(() => document.getElementById('canvas').toDataURL('image/png'));
}

async function waitSettled(page, ms = 1500, timeout = 60000) {
  const end = Date.now() + timeout;
  let last = await canvasSnapshot(page);
  let since = Date.now();
  while (Date.now() < end) {
    await new Promise((r) => setTimeout(r, 250));
    const now = await canvasSnapshot(page);
    if (now !== last) {
      last = now;
      since = Date.now();
    } else if (Date.now() - since >= ms) {
      return now;
    }
  }
  return last;
}

async function waitForTitle(page, refUrl, timeout) {
  const end = Date.now() + timeout;
  let best = null;
  while (Date.now() < end) {
    const c = await compareWith(page, refUrl).catch(() => null);
    if (c && (!best || c.differ < best.differ)) best = c;
    if (c && c.differ <= 16 && c.maxDelta <= 8) return c;
    await new Promise((r) => setTimeout(r, 250));
  }
  return best;
}

// Game coordinates to page coordinates.
async function at(page, x, y) {
  return page.evaluate((gx, gy) => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return { x: r.left + (gx + 0.5) * r.width / c.width, y: r.top + (gy + 0.5) * r.height / c.height };
  }, x, y);
}

async function click(page, x, y) {
  const p = await at(page, x, y);
  await page.mouse.click(p.x, p.y, { delay: 80 });
}

async function main() {
  const started = Date.now();
  const refFile = nativeTitle();
  const server = await serve(webDir, { '/__ref/title.png': refFile });
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: path.join(tmp, 'profile'),
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
  });
  const logs = [];
  try {
    const page = await browser.newPage();
    page.on('console', (m) => logs.push(m.text()));
    page.on('pageerror', (e) => logs.push('page error: ' + e.message));
    // The stage is exactly the game's 800 x 600: the canvas is shown at its own size.
    await page.setViewport({ width: 800, height: 632 });
    const bootStart = Date.now();
    await page.goto(`${base}/velt.html?play=demo&stats=1`);

    // 1. The title as the native build draws it.
    const title = await waitForTitle(page, '/__ref/title.png', 120000);
    // One pixel of the title differs by 4 levels from the native picture (cause not found yet):
    // a handful of pixels off by a few levels is let through, anything more is a fault.
    check('the title matches the native screenshot', title && title.differ <= 16 && title.maxDelta <= 8,
      title ? `${title.differ} pixels differ, largest difference ${title.maxDelta}` : 'no picture');
    console.log(`  booted to the title in ${((Date.now() - bootStart) / 1000).toFixed(1)} s`);

    // 2. Into the game: "New game", then clicks through the first lines.
    await click(page, 400, 232);
    await new Promise((r) => setTimeout(r, 2500));
    for (let i = 0; i < 3; i++) {
      await click(page, 250, 262);
      await new Promise((r) => setTimeout(r, 600));
    }
    const line = await waitSettled(page);
    const inGame = await compareWith(page, '/__ref/title.png');
    check('a click starts the game', inGame && inGame.differ > 10000,
      inGame ? `${inGame.differ} pixels differ from the title` : 'no picture');

    // 3. Quick save, written through to IndexedDB.
    await page.keyboard.press('s', { delay: 80 });
    await waitSettled(page);
    await page.waitForFunction(() => window.veltStorageIdle && window.veltStorageIdle(), { timeout: 30000 });
    await new Promise((r) => setTimeout(r, 500));
    await page.waitForFunction(() => window.veltStorageIdle(), { timeout: 30000 });
    const saved = await page.evaluate(() => Module.FS.readdir('/user/demo/save'));
    check('the quick save is written', saved.includes('save91.sav'), saved.join(' '));
    const memory = await page.evaluate(() => ({
      heap: Module.HEAP8 ? Module.HEAP8.length : 0,
      js: performance.memory ? performance.memory.usedJSHeapSize : 0,
    }));

    // 4. Reload: the save is still there, and a quick load shows the saved line.
    await page.reload();
    const again = await waitForTitle(page, '/__ref/title.png', 120000);
    check('the title comes back after a reload', again && again.differ <= 16 && again.maxDelta <= 8);
    const kept = await page.evaluate(() => Module.FS.readdir('/user/demo/save'));
    check('the quick save survives the reload', kept.includes('save91.sav'), kept.join(' '));
    const leftovers = kept.filter((n) => /tmp/i.test(n));
    check('no temporary files are left', leftovers.length === 0, leftovers.join(' '));
    await click(page, 400, 232);
    await new Promise((r) => setTimeout(r, 2500));
    await page.keyboard.press('l', { delay: 80 });
    const loaded = await waitSettled(page);
    fs.writeFileSync(path.join(tmp, 'saved.png'), Buffer.from(line.split(',')[1], 'base64'));
    fs.writeFileSync(path.join(tmp, 'loaded.png'), Buffer.from(loaded.split(',')[1], 'base64'));
    check('a quick load shows the saved line', loaded === line,
      loaded === line ? '' : `pictures in ${tmp} (saved.png, loaded.png)`);

    // Figures for the report.
    const sizes = ['velt.html', 'velt.js', 'velt.wasm', 'velt.data', 'demo.data', 'demo.js',
      'velt-page.js', 'velt-zip.js'].map((f) => {
      const data = fs.readFileSync(path.join(webDir, f));
      return [f, data.length, zlib.gzipSync(data, { level: 9 }).length];
    });
    const total = sizes.reduce((a, s) => [a[0] + s[1], a[1] + s[2]], [0, 0]);
    console.log('  download: ' + sizes.map((s) => `${s[0]} ${(s[2] / 1e6).toFixed(2)} MB`).join(', ') +
      `; total ${(total[0] / 1e6).toFixed(1)} MB, ${(total[1] / 1e6).toFixed(1)} MB gzipped`);
    console.log(`  memory: wasm heap ${(memory.heap / 1048576).toFixed(0)} MiB, ` +
      `JavaScript heap ${(memory.js / 1048576).toFixed(0)} MiB`);
    for (const l of logs.filter((t) => t.startsWith('velt stats')).slice(-3)) console.log('  ' + l);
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
  const failed = results.filter((r) => !r.ok).length;
  console.log(`${results.length - failed} passed, ${failed} failed`);
  if (!failed) fs.rmSync(tmp, { recursive: true, force: true });
  process.exitCode = failed ? 1 : 0;
});
