'use strict';
// The desktop program's releases per platform, as the update check, the
// release history and the update manifest read them.
//
// State (POST /__standin/data):
//   desktopReleases: { PLATFORM: [release] }, a release being
//     { id, version, title, releaseNotes, reminderLevel ("normal" or "important"),
//       minOsVersion?, updaterSize?, manual? (no in-place update), state
//       ("published", "paused" or "withdrawn"), publishedAt?, url?, signature? }
//   url and signature are what the manifest hands the updater for the release.

// Semantic versions: major.minor.patch, then an optional pre-release that sorts before the release.
function parseVersion(text) {
  const match = /^v?(\d+)\.(\d+)\.(\d+)(?:-([0-9A-Za-z.-]+))?(?:\+.*)?$/.exec(String(text ?? '').trim());
  if (!match) return null;
  return { numbers: match.slice(1, 4).map(Number), pre: match[4] ? match[4].split('.') : [] };
}

function comparePre(a, b) {
  if (a.length === 0 || b.length === 0) return (a.length === 0) - (b.length === 0);
  for (let i = 0; i < Math.max(a.length, b.length); i += 1) {
    if (a[i] === undefined) return -1;
    if (b[i] === undefined) return 1;
    const [x, y] = [a[i], b[i]];
    const numeric = /^\d+$/.test(x) && /^\d+$/.test(y);
    if (x !== y) return numeric ? Math.sign(Number(x) - Number(y)) : /^\d+$/.test(x) ? -1 : /^\d+$/.test(y) ? 1 : x < y ? -1 : 1;
  }
  return 0;
}

/** Semantic-version order; an unreadable version sorts first. */
function compareVersions(left, right) {
  const a = parseVersion(left);
  const b = parseVersion(right);
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  for (let i = 0; i < 3; i += 1) if (a.numbers[i] !== b.numbers[i]) return Math.sign(a.numbers[i] - b.numbers[i]);
  return comparePre(a.pre, b.pre);
}

/** System versions ("14.5", "12"): dotted numbers, missing parts count as 0. */
function compareSystemVersions(left, right) {
  const a = String(left)
    .split('.')
    .map((part) => Number.parseInt(part, 10) || 0);
  const b = String(right)
    .split('.')
    .map((part) => Number.parseInt(part, 10) || 0);
  for (let i = 0; i < Math.max(a.length, b.length); i += 1) {
    if ((a[i] ?? 0) !== (b[i] ?? 0)) return Math.sign((a[i] ?? 0) - (b[i] ?? 0));
  }
  return 0;
}

/** The platform's releases, newest first. */
function releasesOf(data, platform) {
  const list = data.desktopReleases?.[platform];
  return Array.isArray(list) ? [...list].sort((a, b) => compareVersions(b.version, a.version)) : [];
}

function offered(release) {
  return {
    id: release.id,
    version: release.version,
    title: release.title ?? '',
    releaseNotes: release.releaseNotes ?? '',
    minOsVersion: release.minOsVersion ?? null,
    updaterSize: release.updaterSize ?? 0,
  };
}

/** The update check's answer for an installed version on a system version. */
function checkResult(data, { platform, version, osVersion }) {
  const live = releasesOf(data, platform).filter((release) => release.state !== 'withdrawn');
  if (live.length === 0) return { status: 'no_release' };
  const newest = live.find((release) => compareVersions(release.version, version) > 0);
  if (!newest) return { status: 'up_to_date' };
  const reminderLevel = newest.reminderLevel === 'important' ? 'important' : 'normal';
  if (newest.state === 'paused') return { status: 'paused', reminderLevel };
  if (newest.minOsVersion && compareSystemVersions(osVersion, newest.minOsVersion) < 0) {
    return { status: 'incompatible', reminderLevel, release: offered(newest) };
  }
  return { status: newest.manual ? 'manual_update' : 'available', reminderLevel, release: offered(newest) };
}

/** One page of the release history, newest first; "current" marks the newest published release. */
function historyPage(data, { platform, offset, limit }) {
  const all = releasesOf(data, platform);
  const current = all.find((release) => release.state === 'published');
  const items = all.slice(offset, offset + limit).map((release) => ({
    id: release.id,
    version: release.version,
    title: release.title ?? '',
    releaseNotes: release.releaseNotes ?? '',
    status: release.state === 'withdrawn' ? 'withdrawn' : 'published',
    current: release === current,
    publishedAt: release.publishedAt ?? null,
  }));
  return { items, offset, limit, hasMore: offset + limit < all.length };
}

/** The release a manifest request names, when it is still offered to that installation; else null. */
function manifestRelease(data, { platform, version, releaseId }) {
  const release = releasesOf(data, platform).find((entry) => entry.id === releaseId);
  if (!release || release.state !== 'published' || compareVersions(release.version, version) <= 0) return null;
  return release;
}

module.exports = { compareVersions, compareSystemVersions, checkResult, historyPage, manifestRelease };
