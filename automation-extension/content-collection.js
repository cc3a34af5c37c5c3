// content-collection.js: automation step module of the extension.
