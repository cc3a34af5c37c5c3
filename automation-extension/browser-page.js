// browser-page.js: the page side of the element steps. Injected after
// locator.js into the page (the extension's own world); each call finds the
// element once and, for an action, acts on it once. Answers are plain data:
// {count, visible} for a probe, {count, output} after an action, or
// {code, message} when the step must fail.

(function () {
  function isVisible(element) {
    const box = element.getBoundingClientRect();
    if (box.width <= 0 || box.height <= 0) return false;
    return typeof element.checkVisibility === 'function' ? element.checkVisibility({ visibilityProperty: true }) : true;
  }

  function fieldValueSetter(element) {
    for (const type of [HTMLInputElement, HTMLTextAreaElement, HTMLSelectElement]) {
      if (element instanceof type) return Object.getOwnPropertyDescriptor(type.prototype, 'value').set;
    }
    return null;
  }

  function fire(element, type) {
    element.dispatchEvent(new Event(type, { bubbles: true }));
  }

  // The bytes of a data URL ("data:<type>[;base64],<data>") as a File.
  function fileOf(asset) {
    const match = /^data:([^,]*?)(;base64)?,(.*)$/s.exec(asset.dataUrl);
    if (!match) return null;
    const type = match[1].split(';')[0] || 'application/octet-stream';
    let bytes;
    if (match[2]) {
      const binary = atob(match[3]);
      bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
    } else {
      bytes = new TextEncoder().encode(decodeURIComponent(match[3]));
    }
    return new File([bytes], asset.filename, { type });
  }

  const actions = {
    click(element) {
      element.scrollIntoView({ block: 'center', inline: 'center' });
      if (typeof element.focus === 'function') element.focus();
      element.click();
      return { output: {} };
    },
    fill(element, request) {
      const value = request.value === undefined || request.value === null ? '' : String(request.value);
      const setter = fieldValueSetter(element);
      if (setter) {
        element.focus();
        setter.call(element, value);
      } else if (element.isContentEditable) {
        element.focus();
        element.textContent = value;
      } else {
        return { code: 'element_not_fillable', message: `<${element.localName}> takes no text` };
      }
      fire(element, 'input');
      fire(element, 'change');
      return { output: {} };
    },
    read(element) {
      const text = fieldValueSetter(element) ? element.value : (element.innerText ?? element.textContent);
      return { output: { text: text ?? '' } };
    },
    upload(element, request) {
      if (!(element instanceof HTMLInputElement) || element.type !== 'file') {
        return { code: 'element_not_file_input', message: `<${element.localName}> is not a file input` };
      }
      const transfer = new DataTransfer();
      for (const asset of request.assets) {
        const file = fileOf(asset);
        if (!file) return { code: 'invalid_assets', message: `asset ${asset.filename} is not a data URL` };
        transfer.items.add(file);
      }
      element.files = transfer.files;
      fire(element, 'input');
      fire(element, 'change');
      const names = request.assets.map((asset) => asset.filename);
      return { output: { filename: names.join(', '), filenames: names } };
    },
  };

  globalThis.ostrelinPageStep = function (request) {
    const found = globalThis.ostrelinLocate(request.selector);
    if (found.invalid) return { code: 'invalid_selector', message: `not a CSS selector: ${request.selector}` };
    const count = found.elements.length;
    if (request.requireUnique && count > 1) {
      return { code: 'element_not_unique', message: `${count} elements match ${request.selector}` };
    }
    const element = found.elements[0];
    if (request.action === 'probe') return { count, visible: element ? isVisible(element) : false };
    if (!element) return { count };
    return { count, ...actions[request.action](element, request) };
  };
})();
