// A helper process of a page test that reports on standard output one JSON
// line per event: started in a process group of its own (tracked, so the
// runner ends it with its children), read line by line.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

import { endGroup, trackGroup } from './processes.mjs';

export class ChildLines {
  #lines = [];
  #waiting = [];
  #ended = false;

  constructor(command, args, options = {}) {
    this.stderr = '';
    this.child = spawn(command, args, { ...options, detached: true, stdio: ['pipe', 'pipe', 'pipe'] });
    trackGroup(this.child.pid);
    // A line written as the process dies fails with EPIPE; its end is told
    // through 'exit', to whoever waits for an answer.
    this.child.stdin.on('error', () => undefined);
    this.child.stderr.on('data', (chunk) => {
      this.stderr = (this.stderr + chunk).slice(-4000);
    });
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      if (!line.trim()) return;
      const waiter = this.#waiting.shift();
      if (waiter) waiter.resolve(line);
      else this.#lines.push(line);
    });
    this.child.once('exit', (code, signal) => {
      this.#ended = true;
      for (const waiter of this.#waiting.splice(0)) {
        waiter.reject(new Error(`${command} ended (${code ?? signal}) before answering: ${this.stderr}`));
      }
    });
  }

  /** The next line, parsed as JSON; rejects after `timeoutMs` or when the process ends. */
  next(timeoutMs = 60000) {
    if (this.#lines.length) return Promise.resolve(JSON.parse(this.#lines.shift()));
    if (this.#ended) return Promise.reject(new Error(`the process ended: ${this.stderr}`));
    return new Promise((resolve, reject) => {
      const waiter = {
        resolve: (line) => {
          clearTimeout(timer);
          resolve(JSON.parse(line));
        },
        reject: (error) => {
          clearTimeout(timer);
          reject(error);
        },
      };
      const timer = setTimeout(() => {
        this.#waiting.splice(this.#waiting.indexOf(waiter), 1);
        reject(new Error(`no answer within ${timeoutMs} ms: ${this.stderr}`));
      }, timeoutMs);
      this.#waiting.push(waiter);
    });
  }

  /**
   * The process's first line, its report that it is ready. A process that ends
   * or says nothing within `timeoutMs` is ended here: a helper left running
   * would keep the test file alive until its runner's time limit.
   */
  async ready(timeoutMs) {
    try {
      return await this.next(timeoutMs);
    } catch (error) {
      await this.stop(0);
      throw error;
    }
  }

  /**
   * Writes a line to the process, unless it has ended or is being stopped (a
   * command queued behind one that the stop ended): the line is then dropped,
   * and the wait for its answer fails with the process's end.
   */
  write(line) {
    if (this.#ended || this.child.stdin.writableEnded) return;
    this.child.stdin.write(`${line}\n`);
  }

  /** Closes standard input, waits up to `graceMs` for the end, then ends the group. */
  async stop(graceMs = 10000) {
    if (!this.#ended) {
      const ended = new Promise((resolve) => this.child.once('exit', resolve));
      this.child.stdin.end();
      await Promise.race([ended, new Promise((resolve) => setTimeout(resolve, graceMs))]);
    }
    endGroup(this.child.pid);
  }
}
