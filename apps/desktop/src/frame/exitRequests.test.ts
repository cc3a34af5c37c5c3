import { describe, expect, it } from "vitest";

import { createExitRunner } from "./exitRequests";

const REFUSAL = "本机浏览器仍在运行，请先在账号列表停止浏览器并同步数据。";

// A shell stand-in: answers each command from a table, holding the answer of
// "check_desktop_can_leave" until released.
function shell(refuse: boolean) {
  const called: string[] = [];
  let release: () => void = () => undefined;
  const held = new Promise<void>((resolve) => (release = resolve));
  const invoke = async (command: string) => {
    called.push(command);
    if (command === "check_desktop_can_leave") {
      await held;
      if (refuse) throw REFUSAL;
    }
    return null;
  };
  return { called, invoke, release: () => release() };
}

describe("exit requests", () => {
  it.each([
    { refuse: false, commands: ["check_desktop_can_leave", "finish_desktop_exit"], reported: [] },
    { refuse: true, commands: ["check_desktop_can_leave"], reported: [REFUSAL] },
  ])("leave refused: $refuse", async ({ refuse, commands, reported }) => {
    const fake = shell(refuse);
    const reports: string[] = [];
    const run = createExitRunner(fake.invoke, (text) => reports.push(text));
    // Two requests in quick succession make one attempt.
    const first = run();
    const second = run();
    fake.release();
    await Promise.all([first, second]);
    expect(fake.called).toEqual(commands);
    expect(reports).toEqual(reported);
    // Once the attempt ended, the next request tries again.
    await run();
    expect(fake.called.length).toBe(commands.length * 2);
  });
});
