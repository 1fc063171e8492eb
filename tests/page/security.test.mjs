// Hostile text stays text; the document loads nothing from outside and allows no inline script by policy.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { useApp, DOCUMENT } from '../harness.mjs';

const app = useApp();

const HOSTILE = `<img src=x onerror=window.__pwned=1>"'</script><script>window.__pwned=2</script><b>&amp;`;

// Injected markup would show as an element the page never makes, or set window.__pwned.
const injected = () => app.run(() => ({
  pwned: window.__pwned,
  imgs: document.querySelectorAll('img[src="x"], img[onerror]').length,
  bold: [...document.querySelectorAll('b')].filter(b => b.textContent === '&amp;' || b.textContent === '&').length,
  scripts: [...document.scripts].filter(s => s.textContent.includes('__pwned')).length,
}));
const CLEAN = { pwned: undefined, imgs: 0, bold: 0, scripts: 0 };

test('a hostile name shows as text in the header title, and nothing runs', async () => {
  await app.build([{ name: HOSTILE, key: 'H', birthPlace: HOSTILE, occupation: HOSTILE, notes: HOSTILE, bio: HOSTILE,
    residence: HOSTILE, birth: HOSTILE, death: HOSTILE, deathPlace: HOSTILE, sex: HOSTILE,
    photo: 'javascript:window.__pwned=3' }]);
  await app.frames(3);
  assert.equal(await app.textContent('#branchTitle'), HOSTILE);
  assert.equal(await app.run(() => $('branchTitle').children.length), 0);
  assert.deepEqual(await injected(), CLEAN);
});

test('a hostile name in the person panel and the search results stays text', async () => {
  const ids = await app.build([{ name: HOSTILE, key: 'H' }, 'Plain Person']);
  await app.run(id => { selected = id; update(); }, ids.H);
  await app.type('#search', 'img');
  const r = await app.run(() => ({
    heading: $('sideBody').querySelector('.pp-name').textContent,
    results: [...$('searchdrop').querySelectorAll('[data-person] b')].map(b => b.textContent),
  }));
  // The panel shows the selected person and the result list finds it by a word inside the markup.
  assert.deepEqual(r, { heading: HOSTILE, results: [HOSTILE] });
  assert.deepEqual(await injected(), CLEAN);
  await app.fill('#search', '');
  await app.press('Escape', '#search');
});

test('hostile dialog titles and labels are escaped', async () => {
  await app.run(text => modal(text, '<p>body</p>', text, closeModal), HOSTILE);
  assert.deepEqual(await app.run(() => [document.getElementById($('modalLayer').querySelector('[role="dialog"]')
    .getAttribute('aria-labelledby')).textContent, $('modalSave').textContent]), [HOSTILE, HOSTILE]);
  assert.deepEqual(await injected(), CLEAN);
  await app.call('closeModal');
});

test('no external reference: no <link>, no outside src, no outside url() or @import', async () => {
  const text = fs.readFileSync(DOCUMENT, 'utf8');
  const found = await app.run(text => {
    const doc = new DOMParser().parseFromString(text, 'text/html');
    const outside = v => /^\s*(https?:)?\/\//i.test(v || '');
    const bad = [];
    for (const el of doc.querySelectorAll('link')) bad.push('link ' + el.outerHTML.slice(0, 120));
    for (const el of doc.querySelectorAll('[src], [srcset], [poster], [data]')) {
      for (const attr of ['src', 'srcset', 'poster', 'data'])
        if (outside(el.getAttribute(attr))) bad.push(`${el.tagName} ${attr}=${el.getAttribute(attr)}`);
    }
    for (const el of doc.querySelectorAll('[href]:not(a)')) bad.push(`${el.tagName} href=${el.getAttribute('href')}`);
    for (const el of doc.querySelectorAll('iframe, object, embed, base')) bad.push(el.tagName);
    const css = [...doc.querySelectorAll('style')].map(s => s.textContent).join('\n') +
      [...doc.querySelectorAll('[style]')].map(el => el.getAttribute('style')).join('\n');
    for (const m of css.matchAll(/@import[^;]*|url\(\s*['"]?\s*(?:https?:)?\/\/[^)]*\)/gi)) bad.push('css ' + m[0].slice(0, 120));
    return bad;
  }, text);
  assert.deepEqual(found, []);
});

test('no outside request while the page starts', async () => {
  await app.reload();
  await app.enter();
  const outside = app.requests.filter(u => !/^(file|data|blob|about):/i.test(u));
  assert.deepEqual(outside, []);
});

// The policy's directives by name, from the document as built.
async function policyOf() {
  const text = fs.readFileSync(DOCUMENT, 'utf8');
  const found = await app.run(text => {
    const doc = new DOMParser().parseFromString(text, 'text/html');
    return {
      policies: [...doc.querySelectorAll('meta[http-equiv]')]
        .filter(m => m.getAttribute('http-equiv').toLowerCase() === 'content-security-policy')
        .map(m => m.getAttribute('content')),
      scripts: doc.scripts.length,
    };
  }, text);
  assert.equal(found.policies.length, 1, 'one policy meta element');
  const directives = Object.fromEntries(found.policies[0].split(';').map(d => d.trim().split(/\s+/))
    .filter(d => d[0]).map(([name, ...values]) => [name.toLowerCase(), values]));
  return { directives, scripts: found.scripts };
}

test('the policy: the document\'s own scripts, pictures also from http(s) addresses, nothing else from outside', async () => {
  const { directives, scripts } = await policyOf();
  const hashes = directives['script-src'];
  assert.equal(hashes.length, scripts, 'one hash per script element');
  for (const h of hashes) assert.match(h, /^'sha256-[A-Za-z0-9+/]{43}='$/);
  assert.deepEqual({ ...directives, 'script-src': undefined }, {
    'default-src': ["'none'"],
    'script-src': undefined,
    'style-src': ["'unsafe-inline'"],
    'img-src': ['data:', 'blob:', 'http:', 'https:'],
    'media-src': ['data:', 'blob:'],
    'font-src': ['data:'],
    'connect-src': ["'none'"],
    'object-src': ["'none'"],
    'base-uri': ["'none'"],
    'form-action': ["'none'"],
    'frame-src': ["'none'"],
  });
});

// Every way a page can load from outside, tried from inside the document with the network answered by the
// test: only pictures reach it. [how, address]; each address has a host of its own, since the browser may
// report a refused address by its origin only.
const OUTSIDE_LOADS = [
  ['img', 'http://portraits.example/ann.png'],
  ['img', 'https://portrait.example/bob.png'],
  ['script', 'https://script.example/lib.js'],
  ['style', 'https://style.example/look.css'],
  ['font', 'https://font.example/face.woff2'],
  ['audio', 'https://audio.example/tune.mp3'],
  ['iframe', 'https://frame.example/page.html'],
  ['object', 'https://object.example/thing.swf'],
  ['fetch', 'https://fetch.example/data'],
  ['beacon', 'https://beacon.example/ping'],
  ['socket', 'wss://socket.example/live'],
  ['form', 'https://form.example/post'],
];

test('only pictures load from outside: every other kind of outside request is refused by the browser', async () => {
  const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');
  const reached = [];
  const answer = route => {
    reached.push(route.request().url());
    return route.fulfill({ status: 200, contentType: 'image/png', body: PIXEL });
  };
  await app.page.route(/^(https?|wss?):/, answer);
  app.expectConsole(/Content Security Policy/);
  try {
    const outcomes = await app.run(cases => new Promise(done => {
      const result = {};
      const hostOf = url => { try { return new URL(url).host; } catch { return null; } };
      const refused = e => {
        const hit = cases.find(([, url]) => hostOf(url) === hostOf(e.blockedURI));
        if (hit) settle(hit[1], 'refused');
      };
      const finish = () => { document.removeEventListener('securitypolicyviolation', refused); done(result); };
      const settle = (url, outcome) => {
        if (!(url in result)) result[url] = outcome;
        if (Object.keys(result).length === cases.length) finish();
      };
      // A request that neither loads nor is refused shows as missing instead of holding the test.
      setTimeout(finish, 10000);
      document.addEventListener('securitypolicyviolation', refused);
      for (const [how, url] of cases) {
        const loaded = () => settle(url, 'loaded');
        if (how === 'img') Object.assign(new Image(), { onload: loaded, onerror: () => settle(url, 'failed') }).src = url;
        else if (how === 'script') document.head.append(Object.assign(document.createElement('script'), { src: url }));
        else if (how === 'style') document.head.append(Object.assign(document.createElement('link'), { rel: 'stylesheet', href: url }));
        else if (how === 'font') new FontFace('Outside', `url(${url})`).load().catch(() => {});
        else if (how === 'audio') Object.assign(new Audio(), { preload: 'auto', src: url }).load();
        else if (how === 'iframe') document.body.append(Object.assign(document.createElement('iframe'), { src: url }));
        else if (how === 'object') document.body.append(Object.assign(document.createElement('object'), { data: url }));
        else if (how === 'fetch') fetch(url).then(loaded, () => {});
        else if (how === 'beacon') navigator.sendBeacon(url, 'x');
        else if (how === 'socket') try { new WebSocket(url); } catch { settle(url, 'refused'); }
        else if (how === 'form') {
          const form = Object.assign(document.createElement('form'), { action: url, method: 'post', hidden: true });
          document.body.append(form);
          form.submit();
          form.remove();
        }
      }
    }), OUTSIDE_LOADS);
    const expected = Object.fromEntries(OUTSIDE_LOADS.map(([how, url]) => [url, how === 'img' ? 'loaded' : 'refused']));
    assert.deepEqual(outcomes, expected);
    assert.deepEqual(reached.sort(), OUTSIDE_LOADS.filter(([how]) => how === 'img').map(([, url]) => url).sort());
  } finally {
    await app.page.unroute(/^(https?|wss?):/, answer);
    await app.run(() => document.querySelectorAll('body > iframe, body > object').forEach(el => el.remove()));
  }
});

test('the policy lets the document\'s own scripts run and blocks injected inline handlers', async () => {
  assert.equal(await app.eval('typeof update'), 'function');
  const r = await app.run(() => new Promise(done => {
    const img = document.createElement('img');
    img.setAttribute('onerror', 'window.__pwned = 4');
    // Registered after the attribute, so it runs after the handler would have.
    img.addEventListener('error', () => { img.remove(); done(window.__pwned); });
    img.src = 'data:image/png;base64,AAAA';
    document.body.append(img);
  }));
  app.expectConsole(/Content Security Policy|inline event handler/i);
  assert.equal(r, undefined);
});
