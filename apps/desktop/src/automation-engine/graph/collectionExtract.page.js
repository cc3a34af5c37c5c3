// Runs in the note's page as the body of an async function; `$input.noteUrl`
// is the address the run was given and COLLECTION_HOSTS (put in front of this
// text) the platform's two web hosts. Resolves with the collected note or
// throws an error whose "code" says why the page cannot be collected.
const POLL_MS = 300;
const WAIT_MS = 10000;
const NOTE_PATH = /^\/(?:explore|discovery\/item)\/([0-9a-fA-F]{24})\/?$/;
const TOPIC_MARKER = /#([^\s#[\]]+)(?:\[话题\])?#?/g;

function fail(code, message) {
  const error = new Error(message);
  error.code = code;
  throw error;
}

function isHttpAddress(text) {
  if (typeof text !== 'string') return false;
  try {
    const url = new URL(text);
    return (url.protocol === 'https:' || url.protocol === 'http:') && !url.username && !url.password;
  } catch {
    return false;
  }
}

function requestedNote(text) {
  let url;
  try {
    url = new URL(String(text ?? ''));
  } catch {
    fail('collection_invalid_url', '笔记链接无效');
  }
  const match = NOTE_PATH.exec(url.pathname);
  if (url.protocol !== 'https:' || !COLLECTION_HOSTS.includes(url.hostname) || url.username || url.password || url.port || !match) {
    fail('collection_invalid_url', '笔记链接无效，请使用 /explore/ 或 /discovery/item/ 完整链接');
  }
  return match[1].toLowerCase();
}

// Reactive wrappers of the page's state hold the value under these names.
function unwrap(value) {
  if (value && typeof value === 'object') {
    if ('_rawValue' in value) return value._rawValue;
    if ('_value' in value) return value._value;
  }
  return value;
}

function text(value) {
  return typeof value === 'string' ? value : '';
}

function isoTime(value) {
  let date = null;
  if (typeof value === 'number' && Number.isFinite(value)) date = new Date(value < 1e12 ? value * 1000 : value);
  else if (typeof value === 'string' && value.trim() !== '') date = new Date(/^\d+$/.test(value) ? Number(value) : value);
  if (date === null || Number.isNaN(date.getTime())) return null;
  return date.toISOString();
}

function pushOnce(list, value) {
  if (value !== '' && !list.includes(value)) list.push(value);
}

function pageProblem(noteId) {
  const path = location.pathname.toLowerCase();
  if (/login|passport/.test(path) || /passport/.test(location.hostname)) {
    fail('collection_login_required', '请先在该账号浏览器中登录');
  }
  const match = NOTE_PATH.exec(location.pathname);
  if (!COLLECTION_HOSTS.includes(location.hostname) || !match || match[1].toLowerCase() !== noteId) {
    fail('collection_wrong_page', '当前页面不是目标笔记');
  }
}

function errorBoxProblem() {
  for (const box of document.querySelectorAll('[class*="error"]')) {
    const content = box.textContent || '';
    if (/扫码|验证/.test(content)) fail('collection_verification_required', '需要完成扫码或安全验证');
    if (/删除|私密|不可见|无法浏览|不存在|暂时无法/.test(content)) fail('collection_inaccessible', '笔记已删除、私密或不可访问');
  }
}

// The note's record from the page's initial state, or null while it is not there.
function noteRecord(noteId) {
  const state = window.__INITIAL_STATE__;
  const details = unwrap(unwrap(state && state.note) && unwrap(state.note).noteDetailMap);
  if (!details || typeof details !== 'object') return null;
  const entry = unwrap(details[noteId]);
  const note = entry && unwrap(entry.note);
  if (note && typeof note === 'object' && Object.keys(note).length > 0) {
    if (note.noteId !== undefined && String(note.noteId).toLowerCase() !== noteId) {
      fail('collection_note_mismatch', '页面数据属于另一篇笔记');
    }
    if (note.imageList !== undefined && note.imageList !== null && !Array.isArray(note.imageList)) {
      fail('collection_invalid_data', '笔记图片数据格式异常');
    }
    return note;
  }
  const other = Object.keys(details).find((key) => {
    const otherEntry = unwrap(details[key]);
    const otherNote = otherEntry && unwrap(otherEntry.note);
    return key.toLowerCase() !== noteId && otherNote && otherNote.noteId;
  });
  if (other) fail('collection_note_mismatch', '页面数据属于另一篇笔记');
  return null;
}

function collected(noteId, note) {
  const description = text(note.desc);
  const hashtags = [];
  for (const marker of description.matchAll(TOPIC_MARKER)) pushOnce(hashtags, marker[1]);
  for (const tag of Array.isArray(note.tagList) ? note.tagList : [])
    pushOnce(
      hashtags,
      text(tag && tag.name)
        .replace(/^#+/, '')
        .trim(),
    );
  const descriptionElement = document.querySelector('#detail-desc');
  for (const link of descriptionElement ? descriptionElement.querySelectorAll('a') : []) {
    if (/#/.test(link.textContent || '') || /search_result|tag/.test(link.getAttribute('href') || '')) {
      pushOnce(hashtags, (link.textContent || '').trim().replace(/^#+/, '').trim());
    }
  }
  const plainDescription = description.replace(TOPIC_MARKER, '').trim();
  const pageDescription = descriptionElement ? (descriptionElement.textContent || '').trim() : '';
  const body = pageDescription.length > plainDescription.length ? pageDescription : plainDescription;

  const sourceMedia = [];
  const seen = new Set();
  const addMedia = (kind, url) => {
    if (!isHttpAddress(url) || seen.has(url)) return;
    seen.add(url);
    sourceMedia.push({ kind, url });
  };
  const images = Array.isArray(note.imageList) ? note.imageList : [];
  for (const image of images) addMedia('image', image && (image.urlDefault || image.url));
  const streams = note.video && note.video.media && note.video.media.stream;
  for (const codec of streams && typeof streams === 'object' ? Object.values(streams) : []) {
    for (const stream of Array.isArray(codec) ? codec : []) addMedia('video', stream && stream.masterUrl);
  }

  const metrics = {};
  const interact = note.interactInfo || {};
  for (const key of ['likedCount', 'collectedCount', 'commentCount', 'shareCount']) {
    if (interact[key] !== undefined && interact[key] !== null) metrics[key] = String(interact[key]);
  }
  const user = note.user || {};
  const userId = text(user.userId);
  const title = text(note.title);
  return {
    platform: '小红书',
    platformContentId: noteId,
    author: {
      platformUserId: userId,
      name: text(user.nickname || user.nickName),
      avatarUrl: isHttpAddress(user.avatar) ? user.avatar : '',
      profileUrl: userId ? `https://${COLLECTION_HOSTS[0]}/user/profile/${encodeURIComponent(userId)}` : '',
    },
    kind: note.type === 'video' ? 'video' : images.length > 0 ? 'image' : 'text',
    document: {
      name: title,
      title,
      body,
      link: `https://${COLLECTION_HOSTS[0]}/explore/${noteId}`,
      hashtags,
      tags: [],
      mediaIds: [],
      coverId: '',
    },
    sourceMedia,
    metrics,
    publishedAt: isoTime(note.time),
    sourceUpdatedAt: isoTime(note.lastUpdateTime),
  };
}

const noteId = requestedNote($input.noteUrl);
const deadline = Date.now() + WAIT_MS;
for (;;) {
  pageProblem(noteId);
  const note = noteRecord(noteId);
  if (note) return collected(noteId, note);
  errorBoxProblem();
  if (Date.now() >= deadline) throw new Error('等待笔记数据超时，请检查登录状态或笔记是否可访问');
  await new Promise((resolve) => setTimeout(resolve, POLL_MS));
}
