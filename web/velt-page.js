// The page around the engine: choosing a game (the bundled demo, a folder or zip the player
// picks, or ?game=URL), loading it with a progress bar, scaling the picture, full screen, audio
// that starts with the first click or key, and saves and settings kept in IndexedDB.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const canvas = $('canvas');
  const params = new URLSearchParams(location.search);
  const USER = '/user';  // IndexedDB-backed: saves per game, settings shared
  const GAME = '/game';

  let game = null;  // {id, title, files?: [{name, data}], demo?: true}
  let running = false;

  // --- status and progress --------------------------------------------------------------------
  function status(text, fraction) {
    $('velt-status').textContent = text || '';
    const bar = $('velt-progress');
    bar.style.display = fraction === undefined ? 'none' : 'block';
    if (fraction !== undefined) bar.firstElementChild.style.width = (fraction * 100).toFixed(1) + '%';
  }

  function fail(what) {
    status(what);
    console.error(what);
  }

  // --- scaling: the same three choices as the desktop's --scale -------------------------------
  const scaleSelect = $('velt-scale');
  scaleSelect.value = localStorage.getItem('velt-scale') || 'sharp';
  // Sharp scaling enlarges by the whole factor first (nearest neighbour) and filters only the
  // rest: the game canvas is drawn that way onto a display canvas beneath it, the game canvas
  // itself staying on top, transparent, to take the mouse.
  const display = document.createElement('canvas');
  const wholeStep = document.createElement('canvas');
  display.id = 'velt-display';
  display.style.cssText = 'position:absolute;pointer-events:none;display:none';
  canvas.insertAdjacentElement('beforebegin', display);

  function fitFactor() {
    const stage = $('velt-stage');
    const f = Math.min(stage.clientWidth / canvas.width, stage.clientHeight / canvas.height);
    if (scaleSelect.value === 'integer' && f >= 1) return Math.floor(f);
    return f;
  }

  function layout() {
    if (!canvas.width || !canvas.height) return;
    const f = fitFactor();
    const w = Math.max(1, Math.round(canvas.width * f));
    const h = Math.max(1, Math.round(canvas.height * f));
    canvas.style.setProperty('--w', w + 'px');
    canvas.style.setProperty('--h', h + 'px');
    canvas.className = scaleSelect.value;
    const sharpBlend = scaleSelect.value === 'sharp' && f > 1 && f !== Math.floor(f);
    display.style.display = sharpBlend ? 'block' : 'none';
    canvas.style.opacity = sharpBlend ? '0' : '1';
    if (sharpBlend) {
      const ratio = window.devicePixelRatio || 1;
      display.width = Math.round(w * ratio);
      display.height = Math.round(h * ratio);
      display.style.width = w + 'px';
      display.style.height = h + 'px';
      const whole = Math.max(1, Math.floor(f * ratio));
      wholeStep.width = canvas.width * whole;
      wholeStep.height = canvas.height * whole;
    }
  }

  function drawSharp() {
    if (display.style.display === 'block') {
      const a = wholeStep.getContext('2d');
      a.imageSmoothingEnabled = false;
      a.drawImage(canvas, 0, 0, wholeStep.width, wholeStep.height);
      const b = display.getContext('2d');
      b.imageSmoothingEnabled = true;
      b.imageSmoothingQuality = 'low';
      b.drawImage(wholeStep, 0, 0, display.width, display.height);
    }
    requestAnimationFrame(drawSharp);
  }

  scaleSelect.addEventListener('change', () => {
    localStorage.setItem('velt-scale', scaleSelect.value);
    layout();
  });
  window.addEventListener('resize', layout);
  new MutationObserver(layout).observe(canvas, { attributes: true, attributeFilter: ['width', 'height'] });

  $('velt-full').addEventListener('click', () => {
    const stage = $('velt-stage');
    if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
    canvas.focus();
  });
  document.addEventListener('fullscreenchange', () => {
    document.body.classList.toggle('full', !!document.fullscreenElement);
    layout();
  });

  // --- audio: browsers start sound only after the player did something -----------------------
  function resumeAudio() {
    const sdl = window.Module && Module.SDL2;
    if (sdl && sdl.audioContext && sdl.audioContext.state !== 'running') sdl.audioContext.resume();
  }
  for (const kind of ['pointerdown', 'keydown', 'touchend']) {
    document.addEventListener(kind, resumeAudio, true);
  }

  // --- lasting storage --------------------------------------------------------------------------
  let syncing = false;
  let syncAgain = false;
  // Called by the engine after each flushed write (saves, the global file, settings).
  function persist() {
    if (syncing) {
      syncAgain = true;
      return;
    }
    syncing = true;
    Module.FS.syncfs(false, (err) => {
      syncing = false;
      if (err) console.warn('velt: saving to browser storage failed', err);
      if (syncAgain) {
        syncAgain = false;
        persist();
      }
    });
  }
  window.veltStorageIdle = () => !syncing && !syncAgain;

  function gameId(name) {
    return (name || 'game').replace(/[^A-Za-z0-9._-]/g, '_').slice(-80) || 'game';
  }

  function listFiles(FS, root) {
    const out = [];
    const walk = (dir, rel) => {
      for (const name of FS.readdir(dir)) {
        if (name === '.' || name === '..') continue;
        const path = dir + '/' + name;
        const r = rel ? rel + '/' + name : name;
        if (FS.isDir(FS.stat(path).mode)) walk(path, r);
        else out.push({ name: r, data: FS.readFile(path) });
      }
    };
    try {
      walk(root, '');
    } catch (e) {
      // no folder yet: nothing saved
    }
    return out;
  }

  function saveFolder() {
    return USER + '/' + game.id + '/save';
  }

  $('velt-export').addEventListener('click', () => {
    const files = listFiles(Module.FS, saveFolder());
    const a = document.createElement('a');
    a.href = URL.createObjectURL(VeltZip.write(files));
    a.download = game.id + '-saves.zip';
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  });

  $('velt-import').addEventListener('change', async (ev) => {
    const file = ev.target.files[0];
    ev.target.value = '';
    if (!file || !running) return;
    try {
      const entries = await VeltZip.read(await file.arrayBuffer());
      const FS = Module.FS;
      for (const e of entries) {
        const path = saveFolder() + '/' + e.name;
        FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
        FS.writeFile(path, e.data);
      }
      FS.syncfs(false, () => {
        // The running game read its saves at start: start it again to see the imported ones.
        if (game.files) status('Saves imported: open the game again to use them.');
        else location.reload();
      });
    } catch (e) {
      fail(String(e.message || e));
    }
  });

  $('velt-other').addEventListener('click', () => {
    location.href = location.pathname;
  });

  // --- choosing a game -------------------------------------------------------------------------
  async function fromFolder(fileList) {
    const files = [];
    let top = '';
    for (const f of fileList) {
      const rel = f.webkitRelativePath || f.name;
      const cut = rel.indexOf('/');
      top = cut > 0 ? rel.slice(0, cut) : top;
      const name = VeltZip.safeName(cut > 0 ? rel.slice(cut + 1) : rel);
      if (name) files.push({ name, file: f });
    }
    const out = [];
    for (let i = 0; i < files.length; i++) {
      status('Reading ' + files[i].name, i / files.length);
      out.push({ name: files[i].name, data: new Uint8Array(await files[i].file.arrayBuffer()) });
    }
    return { id: gameId(top), title: top, files: out };
  }

  // A zip holding the game folder itself, or one folder with it inside.
  function unwrapZip(entries) {
    const tops = new Set(entries.map((e) => e.name.split('/')[0]));
    if (tops.size === 1 && entries.every((e) => e.name.includes('/'))) {
      const cut = [...tops][0].length + 1;
      return entries.map((e) => ({ name: e.name.slice(cut), data: e.data }));
    }
    return entries;
  }

  async function fetchBytes(url, onProgress) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(url + ': ' + response.status);
    const total = Number(response.headers.get('content-length')) || 0;
    const reader = response.body.getReader();
    const parts = [];
    let got = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      got += value.length;
      if (onProgress && total) onProgress(got / total);
    }
    const out = new Uint8Array(got);
    let at = 0;
    for (const p of parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  }

  // ?game=URL: a zip, or a folder whose velt-index.txt lists its files, one relative path a line.
  async function fromUrl(url) {
    const id = gameId(url.replace(/\/+$/, ''));
    if (/\.zip$/i.test(url)) {
      const bytes = await fetchBytes(url, (f) => status('Downloading the game', f));
      return { id, title: url, files: unwrapZip(await VeltZip.read(bytes.buffer)) };
    }
    const base = url.endsWith('/') ? url : url + '/';
    const index = new TextDecoder().decode(await fetchBytes(base + 'velt-index.txt'));
    const names = index.split(/\r?\n/).map((n) => VeltZip.safeName(n.trim())).filter((n) => n);
    const files = [];
    for (let i = 0; i < names.length; i++) {
      status('Downloading ' + names[i], i / names.length);
      const path = names[i].split('/').map(encodeURIComponent).join('/');
      files.push({ name: names[i], data: await fetchBytes(base + path) });
    }
    return { id, title: url, files };
  }

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = src;
      s.onload = resolve;
      s.onerror = () => reject(new Error('cannot load ' + src));
      document.body.appendChild(s);
    });
  }

  // --- starting the engine -----------------------------------------------------------------------
  function start(chosen) {
    game = chosen;
    running = true;
    $('velt-start').style.display = 'none';
    $('velt-title').textContent = game.title;
    $('velt-export').disabled = false;
    $('velt-other').hidden = false;
    status('Loading', 0);
    if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});

    window.Module = {
      canvas,
      // ?stats=1: frame statistics on the console; ?text-hook=1: each page's text as a line in
      // /tmp/text-hook.txt (what a tool reading along, or the smoke test, looks at).
      arguments: [GAME, '--save-dir', saveFolder(), '--config-dir', USER + '/config'].concat(
        params.get('stats') ? ['--stats'] : [],
        params.get('text-hook') ? ['--text-hook', '/tmp/text-hook.txt'] : []),
      preRun: [setUpFiles],
      veltPersist: persist,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      setStatus: (text) => {
        const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
        if (m) status('Loading', Number(m[1]) / Math.max(1, Number(m[2])));
        else if (!text) status('');
      },
      onRuntimeInitialized: () => {
        status('');
        layout();
        canvas.focus();
      },
      onAbort: (what) => fail('The engine stopped: ' + what),
    };
    const scripts = game.demo ? ['demo.js'] : [];
    // The engine's own script tag, kept in a template so that it loads only now.
    const tag = $('velt-script').content.querySelector('script');
    scripts.push(tag ? tag.getAttribute('src') : 'velt.js');
    (async () => {
      for (const s of scripts) await loadScript(s);
    })().catch((e) => fail(String(e.message || e)));
  }

  // Before main(): the lasting folders from IndexedDB, then the picked game's files.
  function setUpFiles() {
    const FS = Module.FS;
    FS.mkdir(USER);
    FS.mount(FS.filesystems.IDBFS, {}, USER);
    Module.addRunDependency('velt-storage');
    FS.syncfs(true, (err) => {
      if (err) console.warn('velt: browser storage unavailable, saves last only this visit', err);
      FS.mkdirTree(saveFolder());
      FS.mkdirTree(USER + '/config');
      Module.removeRunDependency('velt-storage');
    });
    if (game.files) {
      for (const f of game.files) {
        const path = GAME + '/' + f.name;
        FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
        FS.writeFile(path, f.data);
      }
      game.files = true;  // the bytes now live in the file system only
    }
  }

  window.addEventListener('pagehide', () => {
    if (running && Module.FS) persist();
  });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden' && running && Module.FS) persist();
  });

  $('velt-play-demo').addEventListener('click', () => start({ id: 'demo', title: 'Demo', demo: true }));
  $('velt-pick-folder').addEventListener('change', async (ev) => {
    if (!ev.target.files.length) return;
    try {
      start(await fromFolder(ev.target.files));
    } catch (e) {
      fail(String(e.message || e));
    }
  });
  $('velt-pick-zip').addEventListener('change', async (ev) => {
    const file = ev.target.files[0];
    if (!file) return;
    try {
      status('Reading ' + file.name, 0);
      const entries = unwrapZip(await VeltZip.read(await file.arrayBuffer()));
      start({ id: gameId(file.name.replace(/\.zip$/i, '')), title: file.name, files: entries });
    } catch (e) {
      fail(String(e.message || e));
    }
  });

  requestAnimationFrame(drawSharp);
  const wanted = params.get('game');
  if (wanted) {
    $('velt-start').style.display = 'none';
    fromUrl(wanted).then(start, (e) => fail(String(e.message || e)));
  } else if (params.get('play') === 'demo') {
    start({ id: 'demo', title: 'Demo', demo: true });
  }
})();
