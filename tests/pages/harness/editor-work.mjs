// What the graph editor asks of the page for an action, counted so that the
// count does not depend on the machine: how many times the page committed a
// render, and how many cards and connections the editor handed its canvas
// anew (the canvas does work for every object it has not been given before;
// one it was given again costs it nothing). They are read at every commit
// through React's hook for developer tools, which the product's own build
// calls, from the props of the canvas component.

/**
 * An init script: installs the hook before React loads and keeps the counts
 * in `window.editorWork` (reset by `workOf`), with the frames drawn, so that
 * a test can wait for the page to have settled.
 */
export function watchEditorWork() {
  const given = new WeakSet();
  const last = { nodes: null, edges: null };
  // ids: the ids of the cards on the canvas when the counts were reset, and of those that came since.
  const work = { commits: 0, cards: 0, connections: 0, mostNewCardsInACommit: 0, ids: new Set(), frame: 0, lastCommitFrame: 0 };
  work.reset = () =>
    Object.assign(work, {
      commits: 0,
      cards: 0,
      connections: 0,
      mostNewCardsInACommit: 0,
      ids: new Set((last.nodes ?? []).map((node) => node.id)),
    });
  window.editorWork = work;
  /** The props of the canvas component (the outermost with nodes, edges and node types), or null. */
  const canvasProps = (root) => {
    const stack = [root];
    while (stack.length > 0) {
      const fiber = stack.pop();
      const props = fiber.memoizedProps;
      if (props && Array.isArray(props.nodes) && Array.isArray(props.edges) && props.nodeTypes) return props;
      if (fiber.sibling) stack.push(fiber.sibling);
      if (fiber.child) stack.push(fiber.child);
    }
    return null;
  };
  /** How many of `items` the canvas had not been given before. */
  const anew = (items) => {
    let count = 0;
    for (const item of items) {
      if (!given.has(item)) {
        given.add(item);
        count += 1;
      }
    }
    return count;
  };
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    renderers: new Map(),
    inject: () => 1,
    checkDCE() {},
    onCommitFiberUnmount() {},
    onPostCommitFiberRoot() {},
    onCommitFiberRoot(_renderer, root) {
      work.commits += 1;
      work.lastCommitFrame = work.frame;
      const props = canvasProps(root.current);
      if (props === null) {
        Object.assign(last, { nodes: null, edges: null });
        return;
      }
      if (props.nodes !== last.nodes) {
        work.cards += anew(props.nodes);
        const before = work.ids.size;
        for (const node of props.nodes) work.ids.add(node.id);
        work.mostNewCardsInACommit = Math.max(work.mostNewCardsInACommit, work.ids.size - before);
      }
      if (props.edges !== last.edges) work.connections += anew(props.edges);
      Object.assign(last, { nodes: props.nodes, edges: props.edges });
    },
  };
  const drawn = () => {
    work.frame += 1;
    requestAnimationFrame(drawn);
  };
  requestAnimationFrame(drawn);
}

/** Frames drawn with no commit after which what an action set off has come to rest. */
const QUIET_FRAMES = 3;

/**
 * Runs `action`, waits for `done` and for the page to have drawn a few frames
 * without a commit, and gives what the page did meanwhile: commits, cards and
 * connections handed to the canvas anew, and the most cards that came onto
 * the canvas in one commit (cards whose ids it did not have when the action
 * began).
 */
export async function workOf(page, action, done) {
  await page.evaluate(() => window.editorWork.reset());
  await action();
  await done();
  await page.waitForFunction((quiet) => window.editorWork.frame - window.editorWork.lastCommitFrame >= quiet, QUIET_FRAMES, {
    polling: 'raf',
    timeout: 60000,
  });
  const { commits, cards, connections, mostNewCardsInACommit } = await page.evaluate(() => window.editorWork);
  return { commits, cards, connections, mostNewCardsInACommit };
}
