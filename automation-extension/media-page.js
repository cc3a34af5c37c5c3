// media-page.js: automation step module of the extension.
