// Zip files for the page: reading a game or a save folder (stored and deflated entries) and
// writing a save folder (stored entries). Every offset and length is checked against the file.
'use strict';

const VeltZip = (() => {
  const CRC_TABLE = (() => {
    const t = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      t[n] = c >>> 0;
    }
    return t;
  })();

  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  // A name inside the archive as a relative path of plain components, or null when it would
  // leave the folder it is unpacked into (absolute, "..", drive letters) or names a folder.
  function safeName(name) {
    const parts = name.replace(/\\/g, '/').split('/');
    if (parts[parts.length - 1] === '') return null;
    const kept = [];
    for (const p of parts) {
      if (p === '' || p === '.') continue;
      if (p === '..' || p.includes(':') || p.includes('\0')) return null;
      kept.push(p);
    }
    return kept.length ? kept.join('/') : null;
  }

  async function inflate(raw) {
    const stream = new Blob([raw]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // Reads the entries of a zip: [{name, data}] with safe relative names. Throws on a damaged file.
  async function read(buffer) {
    const bytes = new Uint8Array(buffer);
    const view = new DataView(buffer);
    const fail = (why) => { throw new Error('not a usable zip file: ' + why); };
    // The end-of-central-directory record, searched backwards over the longest comment.
    let eocd = -1;
    for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 22 - 0xffff); i--) {
      if (view.getUint32(i, true) === 0x06054b50) { eocd = i; break; }
    }
    if (eocd < 0) fail('no central directory');
    const count = view.getUint16(eocd + 10, true);
    const dirSize = view.getUint32(eocd + 12, true);
    let p = view.getUint32(eocd + 16, true);
    if (p + dirSize > eocd) fail('central directory out of range');
    const utf8 = new TextDecoder('utf-8');
    const sjis = new TextDecoder('shift_jis');
    const entries = [];
    for (let n = 0; n < count; n++) {
      if (p + 46 > eocd || view.getUint32(p, true) !== 0x02014b50) fail('bad directory entry');
      const flags = view.getUint16(p + 8, true);
      const method = view.getUint16(p + 10, true);
      const crc = view.getUint32(p + 16, true);
      const packed = view.getUint32(p + 20, true);
      const size = view.getUint32(p + 24, true);
      const nameLen = view.getUint16(p + 28, true);
      const extraLen = view.getUint16(p + 30, true);
      const commentLen = view.getUint16(p + 32, true);
      const local = view.getUint32(p + 42, true);
      if (p + 46 + nameLen > eocd) fail('name out of range');
      const rawName = bytes.subarray(p + 46, p + 46 + nameLen);
      // Japanese archivers write Shift_JIS names without saying so.
      const name = safeName((flags & 0x800 ? utf8 : sjis).decode(rawName));
      p += 46 + nameLen + extraLen + commentLen;
      if (name === null) continue;
      if (flags & 1) fail(name + ' is encrypted');
      if (local + 30 > bytes.length || view.getUint32(local, true) !== 0x04034b50) {
        fail('bad local header for ' + name);
      }
      const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
      if (start + packed > bytes.length) fail(name + ' is cut short');
      const raw = bytes.subarray(start, start + packed);
      let data;
      if (method === 0) data = raw.slice();
      else if (method === 8) data = await inflate(raw);
      else fail(name + ' uses an unsupported compression method');
      if (data.length !== size || crc32(data) !== crc) fail(name + ' is damaged');
      entries.push({ name, data });
    }
    return entries;
  }

  // Writes entries [{name, data}] as a zip of stored (uncompressed) files with UTF-8 names.
  function write(entries) {
    const enc = new TextEncoder();
    const chunks = [];
    const dir = [];
    let offset = 0;
    for (const e of entries) {
      const name = enc.encode(e.name);
      const crc = crc32(e.data);
      const head = new DataView(new ArrayBuffer(30));
      head.setUint32(0, 0x04034b50, true);
      head.setUint16(4, 20, true);
      head.setUint16(6, 0x800, true);
      head.setUint32(14, crc, true);
      head.setUint32(18, e.data.length, true);
      head.setUint32(22, e.data.length, true);
      head.setUint16(26, name.length, true);
      chunks.push(new Uint8Array(head.buffer), name, e.data);
      const d = new DataView(new ArrayBuffer(46));
      d.setUint32(0, 0x02014b50, true);
      d.setUint16(4, 20, true);
      d.setUint16(6, 20, true);
      d.setUint16(8, 0x800, true);
      d.setUint32(16, crc, true);
      d.setUint32(20, e.data.length, true);
      d.setUint32(24, e.data.length, true);
      d.setUint16(28, name.length, true);
      d.setUint32(42, offset, true);
      dir.push(new Uint8Array(d.buffer), name);
      offset += 30 + name.length + e.data.length;
    }
    const dirSize = dir.reduce((n, c) => n + c.length, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, entries.length, true);
    end.setUint16(10, entries.length, true);
    end.setUint32(12, dirSize, true);
    end.setUint32(16, offset, true);
    return new Blob([...chunks, ...dir, new Uint8Array(end.buffer)], { type: 'application/zip' });
  }

  return { read, write, safeName, crc32 };
})();
