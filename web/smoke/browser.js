// What the browser scripts share: a small HTTP server for the web build, Debian's chromium
// through puppeteer-core, game coordinates turned into page coordinates, checks, native runs and
// the pictures a page compares against.
'use strict';

const { spawnSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const path = require('path');
const puppeteer = require('puppeteer-core');

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.png': 'image/png', '.data': 'application/octet-stream',
};

// Serves ROOT, and EXTRA's files under their own URL paths.
function serve(root, extra = {}) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    const file = extra[url.pathname] || path.join(root, path.normalize(url.pathname));
    if (!extra[url.pathname] && !file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Content-Length': data.length });
      res.end(data);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function launch(profileDir) {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profileDir,
    // Boot and long evaluations on a busy two-core machine can take minutes.
    protocolTimeout: 600000,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
  });
}

// The renderer processes of BROWSER, with their resident memory (Linux).
function rendererMemory(browser) {
  const out = [];
  const root = browser.process() && browser.process().pid;
  if (!root) return out;
  const children = (pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').split(/\s+/).filter(Boolean);
    } catch (e) {
      return [];
    }
  };
  const walk = (pid) => {
    for (const c of children(pid)) {
      try {
        const cmd = fs.readFileSync(`/proc/${c}/cmdline`, 'utf8');
        if (cmd.includes('--type=renderer')) {
          const m = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${c}/status`, 'utf8'));
          if (m) out.push({ pid: Number(c), rssKiB: Number(m[1]) });
        }
      } catch (e) {
        // gone meanwhile
      }
      walk(c);
    }
  };
  walk(root);
  return out;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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

// The lines the engine wrote to its text hook (the page runs it with ?text-hook=1).
async function hookLines(page) {
  return page.evaluate(() => {
    try {
      return new TextDecoder().decode(Module.FS.readFile('/tmp/text-hook.txt')).split('\n').filter((l) => l);
    } catch (e) {
      return [];
    }
  });
}

// Waits until TEST(page) gives something true, and returns it (or null after TIMEOUT ms).
async function waitFor(page, test, timeout) {
  const end = Date.now() + timeout;
  for (;;) {
    const got = await test(page).catch(() => null);
    if (got) return got;
    if (Date.now() >= end) return null;
    await sleep(200);
  }
}

// The three arguments of the browser scripts, as absolute paths; a usage message and exit status 2
// when one is missing.
function scriptArgs(script) {
  const [webDir, nativeVelt, nativeDemo] = process.argv.slice(2).map((p) => p && path.resolve(p));
  if (!webDir || !nativeVelt || !nativeDemo) {
    console.error(`usage: node ${script} WEB_BUILD_DIR NATIVE_VELT NATIVE_DEMO_DIR`);
    process.exit(2);
  }
  return { webDir, nativeVelt, nativeDemo };
}

// Checks, printed as they are made.
function checker() {
  const results = [];
  return {
    results,
    check(name, ok, detail) {
      results.push({ name, ok });
      console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
    },
    failed: () => results.filter((r) => !r.ok).length,
  };
}

// Runs the native velt headless with ARGS; throws when it fails.
function runNative(velt, args) {
  const run = spawnSync(velt, args,
    { env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' } });
  if (run.status !== 0) throw new Error('native velt failed: ' + run.stderr);
}

// Runs in the page before its scripts: window.__veltPixels(url) gives a picture's size and RGBA
// pixels.
function pageHelpers() {
  window.__veltPixels = async (url) => {
    const img = new Image();
    img.src = url;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const x = c.getContext('2d');
    x.drawImage(img, 0, 0);
    return { w: c.width, h: c.height, data: x.getImageData(0, 0, c.width, c.height).data };
  };
}

module.exports = {
  serve, launch, rendererMemory, sleep, at, click, hookLines, waitFor, scriptArgs, checker,
  runNative, pageHelpers,
};
