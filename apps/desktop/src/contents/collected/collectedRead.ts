// Collected contents and users as the service answers them, read once where
// they enter: a member of another type is left out (or becomes its default),
// so the views never meet a list that is no list.
import { anyObject, id, listOf, number, optionalText, readWith, record, text, textOrNull, withId, z } from '../../api/read';
import type { CollectedContent, CollectedUser, Page } from './collectedRecords';

const optionalObject = <S extends z.ZodRawShape>(shape: S) => record(shape).optional().catch(undefined);

const content = record({
  id: id(),
  kind: text(),
  platform: text(),
  platformContentId: optionalText(),
  document: optionalObject({
    title: optionalText(),
    name: optionalText(),
    body: optionalText(),
    link: optionalText(),
    hashtags: z.array(z.unknown()).optional().catch(undefined),
  }),
  sourceMedia: listOf(record({ kind: text(), url: text() })),
  metrics: anyObject(),
  author: optionalObject({ name: optionalText(), platformUserId: optionalText(), avatarUrl: optionalText() }),
  authorId: optionalText(),
  publishedAt: textOrNull(),
  collectedAt: textOrNull(),
  updatedAt: textOrNull(),
});

const user = record({
  id: id(),
  name: optionalText(),
  platformUserId: optionalText(),
  avatarUrl: optionalText(),
  platform: text(),
  contentCount: z.number().finite().optional().catch(undefined),
  profileUrl: optionalText(),
  createdAt: textOrNull(),
  updatedAt: textOrNull(),
});

const pageOf = <T extends z.ZodType>(item: T) => record({ items: listOf(item), total: number() }).catch({ items: [], total: 0 });
const contentPage = pageOf(content);
const userPage = pageOf(user);

export const readContentPage = (answer: unknown): Page<CollectedContent> => contentPage.parse(answer);
export const readUserPage = (answer: unknown): Page<CollectedUser> => userPage.parse(answer);

export const readContent = (contentId: string, answer: unknown): CollectedContent =>
  readWith(content, withId(contentId, answer), '采集内容');

export const readUser = (userId: string, answer: unknown): CollectedUser => readWith(user, withId(userId, answer), '采集用户');
