// A page's uploads: tasks that run one after another with `uploadMedia`, each
// task's id serving as the media id, so a retry resumes the same media.
import { useCallback, useEffect, useRef, useState } from 'react';

import { failureText } from '../foundation/failureText';
import type { MediaItem } from './mediaItem';
import { uploadMedia } from './upload';

export type UploadState = 'waiting' | 'uploading' | 'done' | 'failed';

export interface UploadTask {
  id: string;
  file: File;
  progress: number;
  state: UploadState;
  error: string | null;
}

export interface UploadTaskOptions {
  /** A task's media is stored. */
  onUploaded?(task: UploadTask, media: MediaItem): void;
  /** Every task that was waiting has run. */
  onBatchEnd?(): void;
}

const isAbort = (error: unknown) => error instanceof DOMException && error.name === 'AbortError';

export function useUploadTasks({ onUploaded, onBatchEnd }: UploadTaskOptions = {}) {
  const [tasks, setTasks] = useState<UploadTask[]>([]);
  const running = useRef<{ id: string; controller: AbortController } | null>(null);
  const hadBatch = useRef(false);
  const callbacks = useRef({ onUploaded, onBatchEnd });
  callbacks.current = { onUploaded, onBatchEnd };

  const update = useCallback((id: string, change: Partial<UploadTask>) => {
    setTasks((current) => current.map((task) => (task.id === id ? { ...task, ...change } : task)));
  }, []);

  useEffect(() => {
    if (running.current) return;
    const next = tasks.find((task) => task.state === 'waiting');
    if (!next) {
      if (hadBatch.current) {
        hadBatch.current = false;
        callbacks.current.onBatchEnd?.();
      }
      return;
    }
    hadBatch.current = true;
    const controller = new AbortController();
    running.current = { id: next.id, controller };
    update(next.id, { state: 'uploading', progress: 0, error: null });
    uploadMedia(next.file, (progress) => update(next.id, { progress }), controller.signal, next.id).then(
      (media) => {
        if (controller.signal.aborted) return;
        running.current = null;
        update(next.id, { state: 'done', progress: 100 });
        callbacks.current.onUploaded?.(next, media);
      },
      (error: unknown) => {
        if (controller.signal.aborted || isAbort(error)) return;
        running.current = null;
        update(next.id, { state: 'failed', error: failureText(error, '网络异常，上传失败，请重试') });
      },
    );
  }, [tasks, update]);

  // Leaving the page cancels the running upload.
  useEffect(() => () => running.current?.controller.abort(), []);

  /** Adds one waiting task per file, with a fresh id (the media id). */
  const add = useCallback((files: File[], options: { dropFinished?: boolean } = {}) => {
    const added = files.map((file) => ({ id: crypto.randomUUID(), file, progress: 0, state: 'waiting' as const, error: null }));
    setTasks((current) => [...(options.dropFinished ? current.filter((task) => task.state !== 'done') : current), ...added]);
  }, []);

  const retry = useCallback((id: string) => update(id, { state: 'waiting', error: null }), [update]);

  const remove = useCallback((id: string) => setTasks((current) => current.filter((task) => task.id !== id)), []);

  /** Drops every task, cancelling the running one. */
  const clear = useCallback(() => {
    running.current?.controller.abort();
    running.current = null;
    hadBatch.current = false;
    setTasks([]);
  }, []);

  const clearFinished = useCallback(() => setTasks((current) => current.filter((task) => task.state !== 'done')), []);

  const busy = tasks.some((task) => task.state === 'waiting' || task.state === 'uploading');
  return { tasks, busy, add, retry, remove, clear, clearFinished };
}
