import { describe } from 'vitest';

import { itTellsLostAnswersAsUnknown } from '../testing/writeOutcomes';
import { aiApi } from './aiService';

const ID = '0c7f3c2e-1111-4a4a-8a8a-000000000001';

describe('an AI change whose answer never came', () => {
  itTellsLostAnswersAsUnknown([
    ['image put into the media library', `POST /content-ai/generations/${ID}/images/0/import`, () => aiApi.importImage(ID, 0)],
    ['generation cancel', `POST /content-ai/generations/${ID}/cancel`, () => aiApi.cancelGeneration(ID)],
    ['image operation cancel', `POST /ai/operations/${ID}/cancel`, () => aiApi.cancelOperation(ID)],
  ]);
});
