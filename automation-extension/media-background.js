// media-background.js: automation step module of the extension.
