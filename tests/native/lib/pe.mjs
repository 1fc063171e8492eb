// Reading resources out of a 64-bit Windows executable (PE32+), for checking the icon group, the version
// resource and the setup program's payload.
export const RT = { ICON: 3, RCDATA: 10, GROUP_ICON: 14, VERSION: 16, MANIFEST: 24 };

// Map of type id -> Map of resource id -> bytes (first language of each).
export function resources(buf) {
  const pe = buf.readUInt32LE(0x3c);
  if (buf.toString('latin1', pe, pe + 4) !== 'PE\0\0') throw new Error('not a PE file');
  const sections = buf.readUInt16LE(pe + 6), optionalSize = buf.readUInt16LE(pe + 20), opt = pe + 24;
  if (buf.readUInt16LE(opt) !== 0x20b) throw new Error('not PE32+');
  const rsrcRva = buf.readUInt32LE(opt + 112 + 2 * 8);
  const table = [];
  for (let i = 0; i < sections; i++) {
    const s = opt + optionalSize + 40 * i;
    table.push({ va: buf.readUInt32LE(s + 12), vsize: buf.readUInt32LE(s + 8), rawSize: buf.readUInt32LE(s + 16), raw: buf.readUInt32LE(s + 20) });
  }
  const offset = (rva) => {
    const s = table.find((t) => rva >= t.va && rva < t.va + Math.max(t.vsize, t.rawSize));
    return rva - s.va + s.raw;
  };
  const base = offset(rsrcRva);
  const entries = (dir) => {
    const count = buf.readUInt16LE(base + dir + 12) + buf.readUInt16LE(base + dir + 14);
    return Array.from({ length: count }, (_, i) => {
      const e = base + dir + 16 + 8 * i, id = buf.readUInt32LE(e), to = buf.readUInt32LE(e + 4);
      return { id: id & 0x80000000 ? null : id, subdir: (to & 0x80000000) !== 0, at: to & 0x7fffffff };
    });
  };
  const out = new Map();
  for (const type of entries(0)) {
    const ids = new Map();
    for (const res of entries(type.at)) {
      const lang = entries(res.at)[0];
      const dataRva = buf.readUInt32LE(base + lang.at), size = buf.readUInt32LE(base + lang.at + 4);
      const start = offset(dataRva);
      ids.set(res.id, buf.subarray(start, start + size));
    }
    out.set(type.id, ids);
  }
  return out;
}

// The images of icon group `id`: [{width, height, bits, data}] in group order.
export function iconGroup(res, id = 1) {
  const group = res.get(RT.GROUP_ICON)?.get(id);
  if (!group) return null;
  const count = group.readUInt16LE(4);
  return Array.from({ length: count }, (_, i) => {
    const e = 6 + 14 * i;
    return {
      width: group[e] || 256,
      height: group[e + 1] || 256,
      bits: group.readUInt16LE(e + 6),
      data: res.get(RT.ICON).get(group.readUInt16LE(e + 12)),
    };
  });
}

// The images of an .ico file, in the same form.
export function icoImages(ico) {
  const count = ico.readUInt16LE(4);
  return Array.from({ length: count }, (_, i) => {
    const e = 6 + 16 * i, size = ico.readUInt32LE(e + 8), at = ico.readUInt32LE(e + 12);
    return { width: ico[e] || 256, height: ico[e + 1] || 256, bits: ico.readUInt16LE(e + 6), data: ico.subarray(at, at + size) };
  });
}

// One node of a version resource and its children: {key, text (wType 1), value (the value's bytes), children}.
// Every node is length, value length, type, key (UTF-16, terminated), padding to 4 bytes, value,
// padding, children; a text value's length counts characters, a binary one's bytes.
function versionNode(buf, at) {
  const length = buf.readUInt16LE(at), valueLength = buf.readUInt16LE(at + 2), type = buf.readUInt16LE(at + 4);
  if (type > 1 || length < 6 || at + length > buf.length) throw new Error(`broken version node at ${at}`);
  let p = at + 6;
  while (buf.readUInt16LE(p) !== 0) p += 2;
  const key = buf.toString('utf16le', at + 6, p);
  p = (p + 2 + 3) & ~3;
  const valueBytes = type === 1 ? 2 * valueLength : valueLength;
  const value = buf.subarray(p, p + valueBytes);
  const node = { key, text: type === 1, value, children: [] };
  for (p = (p + valueBytes + 3) & ~3; p < at + length; p = (p + buf.readUInt16LE(p) + 3) & ~3)
    node.children.push(versionNode(buf, p));
  return node;
}

// Version resource `id` as {fixed: {file, product (four numbers joined by "."), flagsMask, flags, os, type,
// subtype}, translations: ["040904b0", ...], strings: {block: {name: text}}}, or null without one.
export function versionResource(res, id = 1) {
  const data = res.get(RT.VERSION)?.get(id);
  if (!data) return null;
  const buf = Buffer.from(data);  // offsets from the resource's own start, as its alignment is
  const root = versionNode(buf, 0);
  if (root.key !== 'VS_VERSION_INFO' || root.value.length !== 52 || root.value.readUInt32LE(0) !== 0xfeef04bd)
    throw new Error('no VS_FIXEDFILEINFO');
  const f = root.value, word = (i) => f.readUInt16LE(i);
  const fixed = {
    file: [word(10), word(8), word(14), word(12)].join('.'),
    product: [word(18), word(16), word(22), word(20)].join('.'),
    flagsMask: f.readUInt32LE(24), flags: f.readUInt32LE(28), os: f.readUInt32LE(32), type: f.readUInt32LE(36),
    subtype: f.readUInt32LE(40),
  };
  const hex4 = (n) => n.toString(16).padStart(4, '0');
  const translations = [], strings = {};
  for (const child of root.children) {
    if (child.key === 'VarFileInfo')
      for (const v of child.children.filter((c) => c.key === 'Translation'))
        for (let i = 0; i + 4 <= v.value.length; i += 4) translations.push(hex4(v.value.readUInt16LE(i)) + hex4(v.value.readUInt16LE(i + 2)));
    if (child.key === 'StringFileInfo')
      for (const table of child.children)
        strings[table.key.toLowerCase()] = Object.fromEntries(table.children.map((s) => {
          if (!s.text) throw new Error(`${s.key} is not text`);
          const text = s.value.toString('utf16le');
          if (!text.endsWith('\0')) throw new Error(`${s.key} is not terminated`);
          return [s.key, text.slice(0, -1)];
        }));
  }
  return { fixed, translations, strings };
}
