// media-settings.js: automation step module of the extension.
