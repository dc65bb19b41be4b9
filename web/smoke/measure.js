// Figures of the web build in Debian's headless chromium: download size per file (gzipped),
// memory (the wasm heap and the renderer process's resident memory, after booting and after
// playing a while) and the time the engine takes per frame on the title, during a transition and
// while text is typed.
//   node web/smoke/measure.js WEB_BUILD_DIR
// The engine's time is measured between its yields to the browser: the main loop runs under
// Asyncify, and every wait or present ends in the sleep import, which is wrapped here to note
// when the engine stops and when it runs again. A frame's time is the engine's running time
// between two pictures sent to the canvas.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { serve, launch, rendererMemory, sleep, click, hookLines, waitFor } = require('./browser');

const webDir = process.argv[2] && path.resolve(process.argv[2]);
if (!webDir) {
  console.error('usage: node measure.js WEB_BUILD_DIR');
  process.exit(2);
}

// Runs in the page before its scripts.
function instrument() {
  const perf = { running: [], presents: [] };
  window.__veltPerf = perf;
  let runningSince = null;
  let asleep = false;
  const wrapImports = (imports) => {
    const env = imports && imports.env;
    if (!env) return;
    for (const name of Object.keys(env)) {
      const f = env[name];
      if (typeof f !== 'function' || !/handleSleep/.test(String(f))) continue;
      // Called twice per sleep: when the engine stops (unwinding) and when it goes on (rewinding).
      env[name] = function (...args) {
        const t = performance.now();
        if (!asleep) {
          if (runningSince !== null) perf.running.push([runningSince, t]);
          asleep = true;
        } else {
          asleep = false;
          runningSince = t;
        }
        return f.apply(this, args);
      };
    }
  };
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = function (source, imports) {
    wrapImports(imports);
    return instantiate.call(this, source, imports);
  };
  const streaming = WebAssembly.instantiateStreaming;
  WebAssembly.instantiateStreaming = function (source, imports) {
    wrapImports(imports);
    return streaming.call(this, source, imports);
  };
  // The engine starts running right after the runtime is ready.
  let module;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get: () => module,
    set: (m) => {
      if (m && m !== module && typeof m.onRuntimeInitialized === 'function') {
        const ready = m.onRuntimeInitialized;
        m.onRuntimeInitialized = function (...args) {
          runningSince = performance.now();
          return ready.apply(this, args);
        };
      }
      module = m;
    },
  });
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (this.canvas && this.canvas.id === 'canvas') perf.presents.push(performance.now());
    return put.apply(this, args);
  };
}

// The engine's running time per presented frame within [from, to] (page clock, ms).
async function frameTimes(page, from, to) {
  const perf = await page.evaluate(() => window.__veltPerf);
  const presents = perf.presents.filter((t) => t >= from && t <= to);
  const frames = [];
  for (let i = 1; i < presents.length; i++) {
    let busy = 0;
    for (const [a, b] of perf.running) {
      busy += Math.max(0, Math.min(b, presents[i]) - Math.max(a, presents[i - 1]));
    }
    frames.push(busy);
  }
  frames.sort((a, b) => a - b);
  const seconds = (to - from) / 1000;
  let busyAll = 0;
  for (const [a, b] of perf.running) busyAll += Math.max(0, Math.min(b, to) - Math.max(a, from));
  return {
    frames: frames.length,
    perSecond: frames.length / seconds,
    mean: frames.reduce((a, b) => a + b, 0) / Math.max(1, frames.length),
    p95: frames.length ? frames[Math.min(frames.length - 1, Math.floor(frames.length * 0.95))] : 0,
    max: frames.length ? frames[frames.length - 1] : 0,
    busyShare: busyAll / (to - from),
  };
}

function show(name, f) {
  console.log(`  ${name}: ${f.frames} frames (${f.perSecond.toFixed(1)}/s), engine time per frame ` +
    `mean ${f.mean.toFixed(2)} ms, 95% ${f.p95.toFixed(2)} ms, max ${f.max.toFixed(2)} ms; ` +
    `engine busy ${(100 * f.busyShare).toFixed(0)}% of the time`);
}

async function memory(page, browser) {
  const m = await page.evaluate(() => ({
    heap: Module.HEAP8.length,
    js: performance.memory ? performance.memory.usedJSHeapSize : 0,
  }));
  // The game's renderer is taken to be the largest (the others draw the browser's own pages).
  const rss = rendererMemory(browser).map((r) => r.rssKiB).sort((a, b) => b - a);
  return `wasm heap ${(m.heap / 1048576).toFixed(0)} MiB, JavaScript heap ` +
    `${(m.js / 1048576).toFixed(0)} MiB, game renderer's resident memory ` +
    (rss.length ? `${(rss[0] / 1024).toFixed(0)} MiB` : 'unknown');
}

const now = (page) => page.evaluate(() => performance.now());

async function main() {
  console.log('download (bytes, gzipped -9):');
  let total = 0;
  let totalGz = 0;
  for (const f of ['velt.html', 'velt-page.js', 'velt-zip.js', 'velt.js', 'velt.wasm', 'velt.data',
    'demo.js', 'demo.data']) {
    const data = fs.readFileSync(path.join(webDir, f));
    const gz = zlib.gzipSync(data, { level: 9 }).length;
    total += data.length;
    totalGz += gz;
    console.log(`  ${f.padEnd(13)} ${String(data.length).padStart(10)} ${String(gz).padStart(10)}`);
  }
  console.log(`  ${'total'.padEnd(13)} ${String(total).padStart(10)} ${String(totalGz).padStart(10)}`);

  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'velt-web-measure-'));
  const server = await serve(webDir);
  const browser = await launch(path.join(tmp, 'profile'));
  const logs = [];
  try {
    const page = await browser.newPage();
    page.on('console', (m) => logs.push(m.text()));
    await page.setViewport({ width: 800, height: 632 });
    await page.evaluateOnNewDocument(instrument);
    const bootStart = Date.now();
    await page.goto(`http://127.0.0.1:${server.address().port}/velt.html?play=demo&text-hook=1&stats=1`);
    // Booted: the title's transition is over when nothing is presented for a while.
    await waitFor(page, () => page.evaluate(() => {
      const p = window.__veltPerf.presents;
      return p.length > 10 && performance.now() - p[p.length - 1] > 1500;
    }), 300000);
    console.log(`booted to the title in ${((Date.now() - bootStart) / 1000).toFixed(1)} s; the ` +
      'longest stretch the engine ran without giving the page a turn: ' +
      `${(await page.evaluate(() => Math.max(0, ...window.__veltPerf.running.map(([a, b]) => b - a)))).toFixed(0)} ms`);
    console.log('memory after boot: ' + (await memory(page, browser)));

    console.log('frame time:');
    let t0 = await now(page);
    await sleep(3000);
    show('title, idle', await frameTimes(page, t0, await now(page)));

    // "New game": the room fades in with the sprite, the window opens, the first page is typed.
    t0 = await now(page);
    await click(page, 400, 232);
    await sleep(1500);
    show('transition (new game: the room fades in)', await frameTimes(page, t0, await now(page)));
    await waitFor(page, async () => (await hookLines(page)).length >= 1, 60000);

    // Pages typed out: the second after a click that turns the page. (The text hook names a
    // page when the script reaches its end, while it may still be typing: a click then shows
    // the rest at once, and is followed by another.)
    const typing = [];
    for (let n = 2; n <= 4; n++) {
      for (let tries = 0; tries < 4; tries++) {
        const a = await now(page);
        await click(page, 250, 262);
        if (await waitFor(page, async () => (await hookLines(page)).length >= n, 4000)) {
          await sleep(Math.max(0, 1000 - ((await now(page)) - a)));
          typing.push([a, a + 1000]);
          break;
        }
      }
    }
    const f = await Promise.all(typing.map(([a, b]) => frameTimes(page, a, b)));
    const all = f.reduce((acc, x) => ({
      frames: acc.frames + x.frames,
      perSecond: 0,
      mean: acc.mean + x.mean * x.frames,
      p95: Math.max(acc.p95, x.p95),
      max: Math.max(acc.max, x.max),
      busyShare: acc.busyShare + x.busyShare / Math.max(1, f.length),
    }), { frames: 0, perSecond: 0, mean: 0, p95: 0, max: 0, busyShare: 0 });
    all.mean /= Math.max(1, all.frames);
    all.perSecond = all.frames / Math.max(1, typing.length);
    show(`text typing (the first second of ${typing.length} pages)`, all);

    // Playing on: more pages, the choice, the next scene.
    for (let i = 0; i < 12; i++) {
      await click(page, 250, 262);
      await sleep(700);
    }
    console.log('memory after playing a while: ' + (await memory(page, browser)));
    for (const l of logs.filter((t) => t.startsWith('velt stats')).slice(-2)) console.log('  ' + l);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e.stack || String(e));
  process.exitCode = 1;
});
