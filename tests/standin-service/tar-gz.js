'use strict';
// A gzip-compressed tar archive (ustar headers) of regular files.
const zlib = require('node:zlib');

const BLOCK = 512;

function field(header, offset, length, text) {
  header.write(text, offset, Math.min(length, Buffer.byteLength(text)), 'utf8');
}

function octal(value, length) {
  return `${value.toString(8).padStart(length - 1, '0')}\0`;
}

// The name as ustar's "prefix" and "name" fields, split at a slash when longer than 100 bytes.
function splitName(name) {
  if (Buffer.byteLength(name) <= 100) return { prefix: '', name };
  const cut = name.lastIndexOf('/', 155);
  if (cut <= 0 || Buffer.byteLength(name.slice(cut + 1)) > 100) throw new Error(`name too long for tar: ${name}`);
  return { prefix: name.slice(0, cut), name: name.slice(cut + 1) };
}

function header(name, size) {
  const block = Buffer.alloc(BLOCK);
  const parts = splitName(name);
  field(block, 0, 100, parts.name);
  field(block, 100, 8, '0000644\0');
  field(block, 108, 8, '0000000\0');
  field(block, 116, 8, '0000000\0');
  field(block, 124, 12, octal(size, 12));
  field(block, 136, 12, octal(0, 12));
  field(block, 148, 8, '        ');
  field(block, 156, 1, '0');
  field(block, 257, 6, 'ustar\0');
  field(block, 263, 2, '00');
  field(block, 345, 155, parts.prefix);
  let sum = 0;
  for (const byte of block) sum += byte;
  field(block, 148, 8, `${sum.toString(8).padStart(6, '0')}\0 `);
  return block;
}

/** The .tar.gz of `files` ([{name, data}]), in their order. */
function tarGz(files) {
  const pieces = [];
  for (const { name, data } of files) {
    pieces.push(header(name, data.length), data, Buffer.alloc((BLOCK - (data.length % BLOCK)) % BLOCK));
  }
  pieces.push(Buffer.alloc(2 * BLOCK));
  return zlib.gzipSync(Buffer.concat(pieces));
}

module.exports = { tarGz };
