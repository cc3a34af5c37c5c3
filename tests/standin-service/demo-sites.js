'use strict';
// The demo's own web: the start pages of its platforms (served on the plain
// port under /demo-sites/<key>) and the demo proxy (demo-proxy.js) that answers
// for the host names under DEMO_DOMAIN. A start page says whether the browser
// reaches the demo through the proxy and how often it was opened in this
// profile (kept in a cookie and in local storage, so a profile that keeps its
// data shows the count going up), and what an extension left in the root
// element's "data-demo-extension"; it puts all of it in its title, which the
// browser window shows.
const DEMO_DOMAIN = 'demo.ostrelin.test';
// The address a start page asks through the proxy; a direct browser cannot resolve it.
const PROXY_PROBE = `http://exit.${DEMO_DOMAIN}/demo-proxy/check`;

const SITES = [
  { key: 'shopify', platform: 'Shopify', title: '演示商城后台' },
  { key: 'tiktok', platform: 'TikTok', title: '演示短视频平台' },
  { key: 'amazon', platform: 'Amazon', title: '演示跨境卖家中心' },
];

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function page(site) {
  const script = `
const seen = Number(localStorage.getItem('demoVisits') || '0');
const cookie = Number((document.cookie.match(/(?:^|; )demo_visits=(\\d+)/) || [0, 0])[1]);
localStorage.setItem('demoVisits', String(seen + 1));
document.cookie = 'demo_visits=' + (cookie + 1) + '; max-age=31536000; path=/';
const show = (way) => {
  // What a loaded extension left on the page, if any.
  const extension = document.documentElement.dataset.demoExtension;
  const line = way + ' · 本地存储 ' + (seen + 1) + ' 次 · Cookie ' + (cookie + 1) + ' 次' + (extension ? ' · ' + extension : '');
  document.getElementById('way').textContent = line;
  document.title = ${JSON.stringify(site.title)} + ' · ' + line;
};
fetch(${JSON.stringify(PROXY_PROBE)}).then((r) => r.json())
  .then((a) => show('经演示代理（出口 ' + a.exitIp + '）'), () => show('直连'));`;
  return `<!doctype html><html lang="zh-CN"><head><meta charset="utf-8"><title>${escapeHtml(site.title)}</title></head>
<body style="font-family: sans-serif; margin: 3em">
<h1>${escapeHtml(site.title)}</h1>
<p>这是 Ostrelin 演示服务自带的「${escapeHtml(site.platform)}」起始页。</p>
<p id="way">正在检查网络路径…</p>
<script>${script}</script>
</body></html>`;
}

// The start page of a site key, or null.
function sitePage(key) {
  const site = SITES.find((s) => s.key === key);
  return site ? page(site) : null;
}

// The address of a site's start page; `plainOrigin` is "http://127.0.0.1:<port>".
function startPageOf(plainOrigin, key) {
  return `${plainOrigin}/demo-sites/${key}`;
}

// The catalogue entries of the demo's platforms.
function catalogueEntries(plainOrigin) {
  return SITES.map((site) => ({
    name: site.platform,
    icon: '',
    url: startPageOf(plainOrigin, site.key),
    recommended: true,
    aliases: [],
  }));
}

module.exports = { DEMO_DOMAIN, sitePage, catalogueEntries, startPageOf };
