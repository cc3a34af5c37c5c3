// media-content.js: automation step module of the extension.
