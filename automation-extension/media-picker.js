// media-picker.js: automation step module of the extension.
