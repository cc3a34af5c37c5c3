// script-control.js: automation step module of the extension.
