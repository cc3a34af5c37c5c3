// javascript-step.js: automation step module of the extension.
