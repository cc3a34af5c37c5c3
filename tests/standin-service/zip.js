'use strict';
// Reads the files of a zip archive (or a CRX package, which is a zip after
// its own header), as far as the stand-in needs: stored or deflated entries,
// no zip64, no encryption.
const zlib = require('node:zlib');

const END_OF_DIRECTORY = 0x06054b50;
const DIRECTORY_ENTRY = 0x02014b50;
const LOCAL_HEADER = 0x04034b50;

// Where the zip begins: after the CRX header of version 2 or 3, else at 0.
function zipStart(bytes) {
  if (bytes.length < 16 || bytes.toString('latin1', 0, 4) !== 'Cr24') return 0;
  const version = bytes.readUInt32LE(4);
  if (version === 3) return 12 + bytes.readUInt32LE(8);
  if (version === 2) return 16 + bytes.readUInt32LE(8) + bytes.readUInt32LE(12);
  return -1;
}

function endOfDirectory(zip) {
  for (let at = zip.length - 22; at >= Math.max(0, zip.length - 22 - 0xffff); at -= 1) {
    if (zip.readUInt32LE(at) === END_OF_DIRECTORY) return at;
  }
  return -1;
}

// Every entry as {name, data}, or null when the archive cannot be read.
function readEntries(bytes) {
  const start = zipStart(bytes);
  if (start < 0 || start > bytes.length) return null;
  const zip = bytes.subarray(start);
  const end = endOfDirectory(zip);
  if (end < 0) return null;
  const count = zip.readUInt16LE(end + 10);
  let at = zip.readUInt32LE(end + 16);
  const entries = [];
  for (let i = 0; i < count; i += 1) {
    if (at + 46 > zip.length || zip.readUInt32LE(at) !== DIRECTORY_ENTRY) return null;
    const method = zip.readUInt16LE(at + 10);
    const compressedSize = zip.readUInt32LE(at + 20);
    const nameLength = zip.readUInt16LE(at + 28);
    const extraLength = zip.readUInt16LE(at + 30);
    const commentLength = zip.readUInt16LE(at + 32);
    const localAt = zip.readUInt32LE(at + 42);
    const name = zip.toString('utf8', at + 46, at + 46 + nameLength);
    at += 46 + nameLength + extraLength + commentLength;
    if (localAt + 30 > zip.length || zip.readUInt32LE(localAt) !== LOCAL_HEADER) return null;
    const dataAt = localAt + 30 + zip.readUInt16LE(localAt + 26) + zip.readUInt16LE(localAt + 28);
    const data = zip.subarray(dataAt, dataAt + compressedSize);
    if (method === 0) entries.push({ name, data: Buffer.from(data) });
    else if (method === 8) entries.push({ name, data: zlib.inflateRawSync(data) });
    else return null;
  }
  return entries;
}

module.exports = { readEntries };
