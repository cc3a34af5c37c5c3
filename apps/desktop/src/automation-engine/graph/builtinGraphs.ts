// The two graphs the front end offers by itself: the graph of a new script and
// the single-note collection template.
import extractBody from './collectionExtract.page.js?raw';
import type { AutomationGraph, AutomationNode } from './graphTypes';

/** The platform's two web hosts; the first is the canonical one of note links. */
export const COLLECTION_HOSTS: readonly string[] = ['www.xiaohongshu.com', 'xiaohongshu.com'];

export const NEW_SCRIPT_PLACEHOLDER_URL = 'https://example.com/';

function node(id: string, type: string, config: Record<string, unknown>, success?: string): AutomationNode {
  return { id, type, version: 1, config, next: success === undefined ? {} : { success } };
}

/** The graph of a new script: open a page, wait for its body, end. */
export function newScriptGraph(): AutomationGraph {
  return {
    schemaVersion: 1,
    entry: 'open',
    nodes: [
      node('open', 'browser.navigate', { url: NEW_SCRIPT_PLACEHOLDER_URL }, 'wait'),
      node('wait', 'browser.wait', { selector: 'body' }, 'end'),
      node('end', 'flow.end', {}),
    ],
    layout: { open: { x: 80, y: 150 }, wait: { x: 370, y: 150 }, end: { x: 660, y: 150 } },
  };
}

/** The page script of the template's "extract" node, with the hosts put in front. */
export const COLLECTION_EXTRACT_CODE = `const COLLECTION_HOSTS = ${JSON.stringify(COLLECTION_HOSTS)};\n${extractBody}`;

export const COLLECTION_TEMPLATE_NAME = '小红书单篇内容采集';
export const COLLECTION_TEMPLATE_PLATFORM = '小红书';
export const COLLECTION_TEMPLATE_BUTTON = '使用小红书单篇采集模板';

/** The single-note collection template: open the note, wait, read it in the page, save it. */
export function collectionTemplateGraph(): AutomationGraph {
  const chain: AutomationNode[] = [
    node('open', 'browser.navigate', { url: '$input.noteUrl', recordingLabel: '打开目标笔记' }, 'wait_page'),
    node(
      'wait_page',
      'browser.wait',
      { selector: 'body', condition: { type: 'visible' }, timeoutMs: 10000, recordingLabel: '等待页面加载' },
      'settle',
    ),
    node('settle', 'flow.delay', { durationMs: 800, recordingLabel: '等待页面渲染稳定' }, 'extract'),
    node(
      'extract',
      'browser.javascript',
      { code: COLLECTION_EXTRACT_CODE, timeoutMs: 18000, recordingLabel: 'JS 读取笔记和作者信息' },
      'save',
    ),
    node('save', 'content.save', { content: '$extract.value', recordingLabel: '保存采集内容' }, 'end'),
    node('end', 'flow.end', {}),
  ];
  const layout = Object.fromEntries(chain.map((item, index) => [item.id, { x: 80 + index * 300, y: 150 }]));
  return {
    schemaVersion: 1,
    entry: 'open',
    inputs: [
      {
        key: 'noteUrl',
        label: '笔记完整链接',
        type: 'string',
        required: true,
        description: '使用 /explore/ 或 /discovery/item/ 完整链接，保留链接中的 xsec_token。',
      },
    ],
    nodes: chain,
    layout,
  };
}
