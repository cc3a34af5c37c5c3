"""How long typed keys take to show in a field of the real window: twenty
characters, 15 ms apart, from the first key down to the second frame after the
last character's input event. The floor is a bare input the bench adds to the
same page, outside the page's own layout."""

import statistics

TEXT = "abcdefghij0123456789"
PAUSE_MS = 15
FLOOR_ID = "bench-typing-floor"

PROBE = r"""
const [selector, count] = arguments;
const field = document.querySelector(selector);
if (!field) return false;
const typing = { first: null, inputs: 0, done: null };
window.__benchTyping = typing;
field.focus();
const keyDown = () => { if (typing.first === null) typing.first = performance.now(); };
document.addEventListener('keydown', keyDown, true);
field.addEventListener('input', function counted() {
  typing.inputs += 1;
  if (typing.inputs < count) return;
  field.removeEventListener('input', counted);
  document.removeEventListener('keydown', keyDown, true);
  requestAnimationFrame(() => requestAnimationFrame(() => { typing.done = performance.now(); }));
});
return true;
"""

ADD_FLOOR = f"""
const input = document.createElement('input');
input.id = '{FLOOR_ID}';
input.style = 'position:fixed;top:0;left:0;z-index:100000';
document.body.appendChild(input);
"""

REMOVE_FLOOR = f"document.getElementById('{FLOOR_ID}')?.remove();"

SELECT_ALL_AND_DELETE = [
    {"type": "keyDown", "value": "\ue009"},
    {"type": "keyDown", "value": "a"},
    {"type": "keyUp", "value": "a"},
    {"type": "keyUp", "value": "\ue009"},
    {"type": "keyDown", "value": "\ue003"},
    {"type": "keyUp", "value": "\ue003"},
]


def keys(actions):
    return {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]}


def typed_seconds(window, selector, wait_until):
    """Types TEXT into the field `selector` and gives the seconds until it shows; the field is emptied after."""
    if not window.script(PROBE, selector, len(TEXT)):
        raise AssertionError(f"no field {selector}")
    strokes = []
    for character in TEXT:
        strokes += [
            {"type": "keyDown", "value": character},
            {"type": "keyUp", "value": character},
            {"type": "pause", "duration": PAUSE_MS},
        ]
    window.call("POST", window.session + "/actions", keys(strokes))
    wait_until(
        lambda: window.script("return window.__benchTyping.done") is not None, 30, f"typing into {selector} shown"
    )
    typing = window.script("return window.__benchTyping")
    window.call("POST", window.session + "/actions", keys(SELECT_ALL_AND_DELETE))
    return (typing["done"] - typing["first"]) / 1000


def typing_line(window, label, selector, wait_until, rounds=3):
    """One line: the field's first typing and the median of the later ones, beside the bare input's median
    on the same page (typed after the field, so never the first on the page)."""
    window.script(ADD_FLOOR)
    try:
        field = [typed_seconds(window, selector, wait_until) for _ in range(rounds)]
        floor = [typed_seconds(window, f"#{FLOOR_ID}", wait_until) for _ in range(rounds)]
    finally:
        window.script(REMOVE_FLOOR)
    return (
        f"{label:34} {field[0]:5.2f} s first, {statistics.median(field[1:]):5.2f} s later"
        f" | bare input {statistics.median(floor[1:]):.2f} s ({len(TEXT)} keys {PAUSE_MS} ms apart)"
    )
