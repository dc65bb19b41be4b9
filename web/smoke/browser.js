// What the smoke test and the measuring script share: a small HTTP server for the web build,
// Debian's chromium through puppeteer-core, and game coordinates turned into page coordinates.
'use strict';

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

module.exports = { serve, launch, rendererMemory, sleep, at, click, hookLines, waitFor };
