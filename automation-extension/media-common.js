// media-common.js: automation step module of the extension.
