import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';

import type { AutomationScript } from '../../automation-engine';
import { automationQueryKeys, rememberSavedScript } from './scriptQueries';

const script = (id: string, fields: Partial<AutomationScript> = {}): AutomationScript => ({
  id,
  name: id,
  platform: '通用',
  version: 1,
  ...fields,
});

describe('a saved script in the cached list', () => {
  it.each<[string, AutomationScript, string[]]>([
    ['an edited script keeps its place', script('b', { name: 'b 改', version: 2 }), ['a', 'b', 'c']],
    ['a new script goes last, where the service lists it', script('d'), ['a', 'b', 'c', 'd']],
  ])('%s, so the list read again moves no row', (_, saved, order) => {
    const client = new QueryClient();
    client.setQueryData(automationQueryKeys.scripts, [script('a'), script('b', { isPublicPublished: true }), script('c')]);
    rememberSavedScript(client, saved);
    const list = client.getQueryData<AutomationScript[]>(automationQueryKeys.scripts) ?? [];
    expect(list.map((entry) => entry.id)).toEqual(order);
    expect(list.find((entry) => entry.id === saved.id)).toMatchObject({ name: saved.name, version: saved.version });
    // The public flag the answer lacks is kept.
    expect(list.find((entry) => entry.id === 'b')?.isPublicPublished).toBe(true);
  });
});
