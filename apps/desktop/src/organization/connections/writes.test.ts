import { describe } from 'vitest';

import { itTellsLostAnswersAsUnknown } from '../../testing/writeOutcomes';
import { platformService } from './platformService';

const ID = '0c7f3c2e-1111-4a4a-8a8a-000000000001';
const FIELDS = { providerKey: 'tiktok', name: '连接', remark: '', browserAccountId: null };

describe('a platform connection change whose answer never came', () => {
  itTellsLostAnswersAsUnknown([
    ['create', 'POST /platform-connections', () => platformService.create(FIELDS)],
    ['change', `PATCH /platform-connections/${ID}`, () => platformService.change(ID, FIELDS, 1)],
    ['authorization start', `POST /platform-connections/${ID}/authorization-sessions`, () => platformService.startAuthorization(ID)],
    ['authorization cancel', `POST /platform-authorization-sessions/${ID}/cancel`, () => platformService.cancelSession(ID)],
    ['sync', `POST /platform-connections/${ID}/sync`, () => platformService.sync(ID)],
    ['disconnect', `POST /platform-connections/${ID}/disconnect`, () => platformService.disconnect(ID, 1)],
    ['delete', `DELETE /platform-connections/${ID}`, () => platformService.remove(ID, 1)],
  ]);
});
