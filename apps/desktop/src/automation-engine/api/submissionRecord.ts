// Public submissions of scripts as the service answers them.
import { boolean, id, number, numberOrNull, oneOf, optionalText, readWith, record, text, textOrNull } from '../../api/read';
import { pageOf } from './pageRecord';
import type { PublicSubmission } from './records';

const REVIEW_STATES = ['pending', 'approved', 'rejected', 'withdrawn', 'disabled'] as const;

const submissionSchema = record({
  scriptId: id(),
  version: number(1),
  sourceVersion: numberOrNull(),
  name: text(),
  platform: text(),
  description: optionalText(),
  createdAt: optionalText(),
  reviewState: oneOf(REVIEW_STATES, 'pending'),
  reviewNote: textOrNull(),
  listed: boolean(false),
});

export const readSubmissionPage = pageOf(submissionSchema);

// A submission answered alone is kept even without its script id (the caller knows which script it submitted).
const singleSubmissionSchema = submissionSchema.extend({ scriptId: text() });

export const readSubmission = (answer: unknown): PublicSubmission =>
  readWith(singleSubmissionSchema, answer, '公开发布记录') as PublicSubmission;
