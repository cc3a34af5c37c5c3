import { describe } from 'vitest';

import { itTellsLostAnswersAsUnknown } from '../testing/writeOutcomes';
import { publicationService } from './publicationService';

const CONTENT = '0c7f3c2e-1111-4a4a-8a8a-000000000001';
const ID = '0c7f3c2e-1111-4a4a-8a8a-000000000002';

describe('a publication action whose answer never came', () => {
  itTellsLostAnswersAsUnknown(
    (['refresh', 'cancel', 'retry'] as const).map((action) => [
      action,
      `POST /contents/${CONTENT}/publications/${ID}/${action}`,
      () => publicationService.act(CONTENT, ID, action),
    ]),
  );
});
