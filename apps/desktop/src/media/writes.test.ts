import { describe } from 'vitest';

import { itTellsLostAnswersAsUnknown } from '../testing/writeOutcomes';
import { mediaApi } from './mediaService';

const ID = '0c7f3c2e-1111-4a4a-8a8a-000000000001';

describe('a media change whose answer never came', () => {
  itTellsLostAnswersAsUnknown([
    ['rename', `PATCH /content-media/${ID}`, () => mediaApi.rename(ID, '新名字.png')],
    ['delete', `DELETE /content-media/${ID}`, () => mediaApi.remove(ID)],
  ]);
});
