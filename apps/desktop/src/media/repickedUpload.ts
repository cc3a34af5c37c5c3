// The media id of an upload that a person retries by picking the same file
// again: a pick gives a new file object each time, so the file is known by
// its name, size, type and change time. Until an upload of it finishes, the
// same file keeps its media id, and the retry resumes that media instead of
// making another one.

function fileKey(file: File): string {
  return JSON.stringify([file.name, file.size, file.type, file.lastModified]);
}

export class RepickedUpload {
  private unfinished: { key: string; mediaId: string } | null = null;

  /** The media id for an upload of `file`: the unfinished one's when it is the same file. */
  mediaIdFor(file: File): string {
    const key = fileKey(file);
    if (this.unfinished?.key !== key) this.unfinished = { key, mediaId: crypto.randomUUID() };
    return this.unfinished.mediaId;
  }

  /** The upload finished: the next pick, even of the same file, is a new media. */
  finished(): void {
    this.unfinished = null;
  }
}
