import { describe, expect, it } from 'vitest';

import { COLLECTION_EXTRACT_CODE, collectionTemplateGraph, newScriptGraph } from './builtinGraphs';
import type { AutomationGraph } from './graphTypes';

const NOTE = '0123456789abcdef01234567';
const OTHER = 'fedcba9876543210fedcba98';
const NOTE_URL = `https://www.xiaohongshu.com/explore/${NOTE}?xsec_token=abc`;

/** The ids in walking order along "success" from the entry. */
function chain(graph: AutomationGraph): string[] {
  const byId = new Map(graph.nodes.map((node) => [node.id, node]));
  const order: string[] = [];
  for (let id: string | undefined = graph.entry; id !== undefined; id = byId.get(id)?.next.success) order.push(id);
  return order;
}

describe('built-in graphs', () => {
  it('the new script opens a page, waits for its body and ends', () => {
    const graph = newScriptGraph();
    expect(chain(graph)).toEqual(['open', 'wait', 'end']);
    expect(graph.nodes.map((node) => node.type)).toEqual(['browser.navigate', 'browser.wait', 'flow.end']);
    expect(graph.nodes[1].config).toEqual({ selector: 'body' });
    expect(graph.layout).toEqual({ open: { x: 80, y: 150 }, wait: { x: 370, y: 150 }, end: { x: 660, y: 150 } });
  });

  it('the collection template chains its six nodes on one row with the note input', () => {
    const graph = collectionTemplateGraph();
    expect(chain(graph)).toEqual(['open', 'wait_page', 'settle', 'extract', 'save', 'end']);
    expect(graph.nodes.map((node) => node.config.recordingLabel)).toEqual([
      '打开目标笔记',
      '等待页面加载',
      '等待页面渲染稳定',
      'JS 读取笔记和作者信息',
      '保存采集内容',
      undefined,
    ]);
    expect(Object.values(graph.layout ?? {})).toEqual([80, 380, 680, 980, 1280, 1580].map((x) => ({ x, y: 150 })));
    const byId = Object.fromEntries(graph.nodes.map((node) => [node.id, node.config]));
    expect(byId.open.url).toBe('$input.noteUrl');
    expect(byId.wait_page).toMatchObject({ selector: 'body', condition: { type: 'visible' }, timeoutMs: 10000 });
    expect(byId.settle.durationMs).toBe(800);
    expect(byId.extract.timeoutMs).toBe(18000);
    expect(byId.save.content).toBe('$extract.value');
    expect(graph.inputs).toEqual([expect.objectContaining({ key: 'noteUrl', label: '笔记完整链接', type: 'string', required: true })]);
  });
});

// ---- the extract script, run as the extension runs page scripts -----------------

interface PageFixture {
  at: string;
  html?: string;
  state?: unknown;
  /** Data that appears only after this many milliseconds. */
  stateAfterMs?: number;
}

interface Outcome {
  value?: Record<string, unknown>;
  code?: string;
  message?: string;
  waitedMs: number;
}

/** Runs the script against a fixture page with a clock that moves only when the script waits. */
async function runExtract(noteUrl: unknown, page: PageFixture): Promise<Outcome> {
  const location = new URL(page.at);
  const document = window.document.implementation.createHTMLDocument('note');
  document.body.innerHTML = page.html ?? '';
  let now = 1_000_000;
  const start = now;
  const pageWindow: Record<string, unknown> = { __INITIAL_STATE__: page.stateAfterMs ? undefined : page.state };
  const clock = {
    Date: class extends Date {
      static override now() {
        return now;
      }
    },
    setTimeout: (resume: () => void, ms: number) => {
      now += ms;
      if (page.stateAfterMs !== undefined && now - start >= page.stateAfterMs) pageWindow.__INITIAL_STATE__ = page.state;
      resume();
    },
  };
  const body = `return (async () => {\n${COLLECTION_EXTRACT_CODE}\n})();`;
  const run = new Function('$input', '$steps', 'location', 'document', 'window', 'Date', 'setTimeout', body);
  try {
    const value = await run({ noteUrl }, {}, location, document, pageWindow, clock.Date, clock.setTimeout);
    return { value, waitedMs: now - start };
  } catch (error) {
    const failure = error as { code?: string; message: string };
    return { code: failure.code, message: failure.message, waitedMs: now - start };
  }
}

function noteState(id: string, note: Record<string, unknown>): unknown {
  return { note: { noteDetailMap: { [id]: { note: { noteId: id, ...note } } } } };
}

const fullNote = {
  title: '春日穿搭',
  desc: '今天的搭配 #穿搭[话题]# 很简单 #春天[话题]#',
  type: 'normal',
  user: { userId: 'u1', nickname: '小李', avatar: 'https://img.example/a.png' },
  imageList: [
    { urlDefault: 'https://img.example/1.jpg' },
    { urlDefault: 'https://img.example/1.jpg' },
    { urlDefault: 'javascript:alert(1)' },
    { url: 'https://user:pw@img.example/2.jpg' },
  ],
  tagList: [{ name: '穿搭' }, { name: '#日常' }],
  interactInfo: { likedCount: 12, collectedCount: '3', commentCount: null },
  time: 1_700_000_000,
  lastUpdateTime: 1_700_000_000_000,
};

describe('collection extract script', () => {
  it.each([
    ['an http address', `http://www.xiaohongshu.com/explore/${NOTE}`],
    ['another host', `https://evil.example/explore/${NOTE}`],
    ['a port', `https://www.xiaohongshu.com:8443/explore/${NOTE}`],
    ['credentials', `https://a:b@www.xiaohongshu.com/explore/${NOTE}`],
    ['a short id', 'https://www.xiaohongshu.com/explore/0123'],
    ['another path', `https://www.xiaohongshu.com/user/profile/${NOTE}`],
    ['no address', undefined],
  ])('refuses %s with collection_invalid_url', async (_, url) => {
    const outcome = await runExtract(url, { at: NOTE_URL, state: noteState(NOTE, fullNote) });
    expect(outcome.code).toBe('collection_invalid_url');
  });

  it.each([
    ['another host', { at: `https://example.com/explore/${NOTE}` }, 'collection_wrong_page'],
    ['another note', { at: `https://www.xiaohongshu.com/explore/${OTHER}` }, 'collection_wrong_page'],
    ['the login page', { at: 'https://www.xiaohongshu.com/login?redirect=x' }, 'collection_login_required'],
    ['a passport path', { at: 'https://www.xiaohongshu.com/website-passport/x' }, 'collection_login_required'],
    ['a verification box', { at: NOTE_URL, html: '<div class="error-box">请打开 App 扫码查看</div>' }, 'collection_verification_required'],
    ['a deleted-note box', { at: NOTE_URL, html: '<div class="error-container">你访问的笔记已被删除</div>' }, 'collection_inaccessible'],
    ["another note's data", { at: NOTE_URL, state: noteState(OTHER, { title: 'x' }) }, 'collection_note_mismatch'],
    [
      'data of another id under this id',
      { at: NOTE_URL, state: { note: { noteDetailMap: { [NOTE]: { note: { noteId: OTHER } } } } } },
      'collection_note_mismatch',
    ],
    ['an image list that is not a list', { at: NOTE_URL, state: noteState(NOTE, { imageList: { 0: 'x' } }) }, 'collection_invalid_data'],
  ])('on %s fails with its code', async (_, page, code) => {
    expect((await runExtract(NOTE_URL, page)).code).toBe(code);
  });

  it('collects a note with its author, media, hashtags, metrics and times', async () => {
    const html = '<div id="detail-desc">今天的搭配 很简单，附上细节 <a href="/search_result?k=x">#通勤</a></div>';
    const outcome = await runExtract(`https://xiaohongshu.com/discovery/item/${NOTE.toUpperCase()}/`, {
      at: NOTE_URL,
      html,
      state: noteState(NOTE, fullNote),
    });
    expect(outcome.message).toBeUndefined();
    expect(outcome.value).toEqual({
      platform: '小红书',
      platformContentId: NOTE,
      author: {
        platformUserId: 'u1',
        name: '小李',
        avatarUrl: 'https://img.example/a.png',
        profileUrl: 'https://www.xiaohongshu.com/user/profile/u1',
      },
      kind: 'image',
      document: {
        name: '春日穿搭',
        title: '春日穿搭',
        body: '今天的搭配 很简单，附上细节 #通勤',
        link: `https://www.xiaohongshu.com/explore/${NOTE}`,
        hashtags: ['穿搭', '春天', '日常', '通勤'],
        tags: [],
        mediaIds: [],
        coverId: '',
      },
      sourceMedia: [{ kind: 'image', url: 'https://img.example/1.jpg' }],
      metrics: { likedCount: '12', collectedCount: '3' },
      publishedAt: new Date(1_700_000_000_000).toISOString(),
      sourceUpdatedAt: new Date(1_700_000_000_000).toISOString(),
    });
  });

  it("takes the description without topic markers when the page has no longer text, and a video's streams", async () => {
    const note = {
      title: 'v',
      desc: '看这里 #旅行[话题]#',
      type: 'video',
      video: { media: { stream: { h264: [{ masterUrl: 'https://v.example/1.mp4' }], h265: [{ masterUrl: 'ftp://x' }] } } },
    };
    const outcome = await runExtract(NOTE_URL, { at: NOTE_URL, state: noteState(NOTE, note) });
    expect(outcome.value).toMatchObject({
      kind: 'video',
      document: { body: '看这里', hashtags: ['旅行'] },
      sourceMedia: [{ kind: 'video', url: 'https://v.example/1.mp4' }],
      metrics: {},
      publishedAt: null,
    });
  });

  it('polls until the data appears, and gives up after ten seconds', async () => {
    const late = await runExtract(NOTE_URL, { at: NOTE_URL, state: noteState(NOTE, { title: 'x' }), stateAfterMs: 1200 });
    expect(late.value).toMatchObject({ platformContentId: NOTE, kind: 'text' });
    expect(late.waitedMs).toBe(1200);

    const never = await runExtract(NOTE_URL, { at: NOTE_URL });
    expect(never.message).toBe('等待笔记数据超时，请检查登录状态或笔记是否可访问');
    expect(never.waitedMs).toBeGreaterThanOrEqual(10000);
    expect(never.waitedMs).toBeLessThan(10300);
  });
});
