// locator.js: which element a node's config names, and finding it in the top
// document. The service worker loads it to read configs; it is also injected
// into the page (the extension's own world) to find elements there.

// The CSS selector of a node's config: "selector", else "target"."selector"
// (a recorded locator). Null when the config names no element.
globalThis.ostrelinLocatorSelector = function (config) {
  if (!config || typeof config !== 'object') return null;
  if (typeof config.selector === 'string' && config.selector.trim() !== '') return config.selector;
  const target = config.target;
  if (target && typeof target === 'object' && typeof target.selector === 'string' && target.selector.trim() !== '') {
    return target.selector;
  }
  return null;
};

// The elements a selector matches in the top document, in document order;
// `invalid` when the text is not a CSS selector.
globalThis.ostrelinLocate = function (selector) {
  try {
    return { invalid: false, elements: Array.from(document.querySelectorAll(selector)) };
  } catch (error) {
    return { invalid: true, elements: [] };
  }
};
