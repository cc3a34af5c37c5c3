// recording.js: automation step module of the extension.
