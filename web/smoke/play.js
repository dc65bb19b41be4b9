// Plays the demo in Debian's headless chromium from the title to its ending, as the native
// playthrough test does: "New game", then a click every few frames on a point that picks the
// walk and the cafe and otherwise turns the pages, through the staff roll back to the title
// (a click at the start skips the opening movie).
// The ending was reached when the title offers the extras, pixel for pixel as in the native
// headless run with the same clicks; the sound the page played is checked for more than silence.
//   node web/smoke/play.js WEB_BUILD_DIR NATIVE_VELT NATIVE_DEMO_DIR
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const {
  serve, launch, sleep, click, hookLines, waitFor, scriptArgs, checker, runNative, pageHelpers,
} = require('./browser');

const { webDir, nativeVelt, nativeDemo } = scriptArgs('play.js');
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'velt-web-play-'));
const { check, failed } = checker();

// The title after the ending, with the extras, from the native run with the same clicks.
const PLAY = { x: 250, y: 262 };
function nativeEnding() {
  const lines = ['1 click 10 10'];
  for (let f = 60; f <= 120; f += 10) lines.push(`${f} click 400 232`);
  for (let f = 130; f < 1500; f += 10) lines.push(`${f} click ${PLAY.x} ${PLAY.y}`);
  fs.writeFileSync(path.join(tmp, 'input.txt'), lines.join('\n') + '\n');
  const shot = path.join(tmp, 'ending.png');
  runNative(nativeVelt, [nativeDemo, '--headless', '--frames', '1500', '--input',
    path.join(tmp, 'input.txt'), '--config-dir', path.join(tmp, 'cfg'), '--save-dir',
    path.join(tmp, 'save'), '--screenshot', `1499:${shot}`]);
  return shot;
}

// Runs in the page before its scripts: notes the loudest sample SDL's audio callback produced.
function listen() {
  window.__veltPeak = 0;
  const create = AudioContext.prototype.createScriptProcessor;
  AudioContext.prototype.createScriptProcessor = function (...args) {
    const node = create.apply(this, args);
    let handler = null;
    Object.defineProperty(node, 'onaudioprocess', {
      get: () => handler,
      set: (h) => {
        handler = h;
        node.addEventListener('audioprocess', (e) => {
          const out = e.outputBuffer;
          for (let c = 0; c < out.numberOfChannels; c++) {
            const data = out.getChannelData(c);
            for (let i = 0; i < data.length; i += 8) {
              window.__veltPeak = Math.max(window.__veltPeak, Math.abs(data[i]));
            }
          }
        });
      },
    });
    // The page's handler runs first (listeners added later run after it).
    node.addEventListener('audioprocess', (e) => handler && handler.call(node, e));
    return node;
  };
}

async function sameAs(page, url) {
  return page.evaluate(async (u) => {
    const { w, h, data: ref } = await window.__veltPixels(u);
    const canvas = document.getElementById('canvas');
    if (canvas.width !== w || canvas.height !== h) return false;
    const got = canvas.getContext('2d').getImageData(0, 0, w, h).data;
    for (let i = 0; i < got.length; i += 4) {
      if (got[i] !== ref[i] || got[i + 1] !== ref[i + 1] || got[i + 2] !== ref[i + 2]) return false;
    }
    return true;
  }, url);
}

async function main() {
  const started = Date.now();
  const ending = nativeEnding();
  const server = await serve(webDir, { '/__ref/ending.png': ending });
  const browser = await launch(path.join(tmp, 'profile'));
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 632 });
    await page.evaluateOnNewDocument(pageHelpers);
    await page.evaluateOnNewDocument(listen);
    await page.goto(`http://127.0.0.1:${server.address().port}/velt.html?play=demo&text-hook=1`);
    await waitFor(page, () => page.evaluate(() => document.getElementById('canvas').width === 800), 300000);
    // "New game", clicked until the game starts: a click while the opening movie plays skips it.
    let started = false;
    for (let tries = 0; tries < 20 && !started; tries++) {
      await sleep(1000);
      await click(page, 400, 232);
      started = !!(await waitFor(page, async () => (await hookLines(page)).length >= 1, 3000));
    }
    // Clicks about every ten frames, as the native run has them, until the ending's title.
    const end = Date.now() + 300000;
    let reached = false;
    let clicks = 0;
    while (!reached && Date.now() < end) {
      for (let i = 0; i < 10; i++) {
        await click(page, PLAY.x, PLAY.y);
        clicks++;
        await sleep(80);
      }
      reached = await sameAs(page, '/__ref/ending.png');
    }
    const pages = await hookLines(page);
    check('the demo plays to its ending and back to the title with the extras', reached,
      `${clicks} clicks, ${pages.length} pages, the last "${pages[pages.length - 1] || ''}"`);
    const peak = await page.evaluate(() => window.__veltPeak);
    check('sound was played', peak > 0.02, `loudest sample ${peak.toFixed(3)}`);
  } finally {
    await browser.close();
    server.close();
  }
  console.log(`  played in ${((Date.now() - started) / 1000).toFixed(0)} s`);
}

main().catch((e) => check('the playthrough ran', false, e.stack || String(e))).finally(() => {
  if (!failed()) fs.rmSync(tmp, { recursive: true, force: true });
  else console.log(`  files in ${tmp}`);
  process.exitCode = failed() ? 1 : 0;
});
