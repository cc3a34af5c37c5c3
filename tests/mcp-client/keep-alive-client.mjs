// A minimal HTTP/1.1 client over one kept-alive socket, for the benchmark: it
// writes a prepared request and reads one response (Content-Length or chunked),
// so that client overhead stays small and equal for every server measured.
import net from 'node:net';

export class KeepAliveClient {
  constructor(port) {
    this.port = port;
    this.buffer = Buffer.alloc(0);
    this.pending = null;
  }

  connect() {
    return new Promise((resolve, reject) => {
      this.socket = net.connect(this.port, '127.0.0.1', resolve);
      this.socket.setNoDelay(true);
      this.socket.on('error', (error) => (this.pending ? this.pending.reject(error) : reject(error)));
      this.socket.on('data', (chunk) => {
        this.buffer = Buffer.concat([this.buffer, chunk]);
        this.tryFinish();
      });
    });
  }

  // `head`: the request line and headers without the final blank line.
  request(head, body) {
    const payload = Buffer.from(body);
    return new Promise((resolve, reject) => {
      this.pending = { resolve, reject };
      this.socket.write(`${head}\r\ncontent-length: ${payload.length}\r\n\r\n`);
      this.socket.write(payload);
    });
  }

  tryFinish() {
    const end = this.buffer.indexOf('\r\n\r\n');
    if (end < 0 || !this.pending) return;
    const head = this.buffer.subarray(0, end).toString('latin1');
    const status = Number(head.slice(9, 12));
    const length = /\r\ncontent-length: *(\d+)/i.exec(head);
    let body;
    let used;
    if (length) {
      used = end + 4 + Number(length[1]);
      if (this.buffer.length < used) return;
      body = this.buffer.subarray(end + 4, used);
    } else {
      const last = this.buffer.indexOf('\r\n0\r\n\r\n', end);
      if (last < 0) return;
      used = last + 7;
      const parts = [];
      let at = end + 4;
      for (;;) {
        const lineEnd = this.buffer.indexOf('\r\n', at);
        const size = parseInt(this.buffer.subarray(at, lineEnd).toString('latin1'), 16);
        if (size === 0) break;
        parts.push(this.buffer.subarray(lineEnd + 2, lineEnd + 2 + size));
        at = lineEnd + 2 + size + 2;
      }
      body = Buffer.concat(parts);
    }
    this.buffer = this.buffer.subarray(used);
    const { resolve } = this.pending;
    this.pending = null;
    resolve({ status, body: body.toString('utf8') });
  }

  close() {
    this.socket?.destroy();
  }
}
