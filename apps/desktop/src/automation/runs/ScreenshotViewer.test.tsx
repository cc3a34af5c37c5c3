// The screenshot viewer's addresses come from the service: only http(s) ones
// may become a link or an image.
import { act } from 'react';
import { afterAll, beforeAll, expect, it } from 'vitest';

import { button, click, render } from '../../testing/render';
import { startStandinService, type StandinService } from '../../testing/standinService';
import { EXPIRED_SCREENSHOT_TEXT, ScreenshotViewer } from './ScreenshotViewer';

let service: StandinService;

beforeAll(async () => {
  service = await startStandinService();
});

afterAll(async () => {
  await service.stop();
});

const settle = async (check: () => boolean) => {
  for (let round = 0; round < 200 && !check(); round += 1) {
    await act(() => new Promise((done) => setTimeout(done, 10)));
  }
};

it.each([
  ['https addresses', 'https://files.example/s.png?download=1', 'https://files.example/s.png', true, true],
  ['a script download address', 'javascript:alert(1)', 'https://files.example/s.png', false, true],
  ['a data preview', 'https://files.example/s.png?download=1', 'data:image/png;base64,AAAA', true, false],
  ['missing addresses', null, 7, false, false],
])('%s', async (_, downloadUrl, previewUrl, link, image) => {
  const commandId = crypto.randomUUID();
  await service.control('answers', {
    method: 'GET',
    path: `/api/v1/automation/runs/run-1/screenshots/${commandId}`,
    answers: [{ json: { downloadUrl, previewUrl } }],
  });
  const { container } = render(<ScreenshotViewer runId="run-1" screenshotId={commandId} />);
  click(button('查看截图', container));
  await settle(() => container.textContent?.includes('刷新截图链接') ?? false);

  const anchor = container.querySelector('a');
  const img = container.querySelector('img');
  expect(anchor?.getAttribute('href') ?? null).toBe(link ? downloadUrl : null);
  if (anchor) expect(anchor.getAttribute('rel')).toBe('noopener noreferrer');
  expect(img?.getAttribute('src') ?? null).toBe(image ? previewUrl : null);
  if (img) expect(img.getAttribute('referrerpolicy')).toBe('no-referrer');
  expect(container.textContent?.includes(EXPIRED_SCREENSHOT_TEXT)).toBe(!(link && image));
});
