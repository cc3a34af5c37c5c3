// An automation task as the account detail lists it.
import { id, itemsOf, number, record, text, textOrNull } from '../read';

export interface AccountTask {
  id: string;
  scriptName: string;
  scriptVersion: number;
  scheduledAt: string | null;
  state: string;
}

const accountTaskSchema = record({ id: id(), scriptName: text(), scriptVersion: number(0), scheduledAt: textOrNull(), state: text() });

export const readAccountTasks = (answer: unknown): { items: AccountTask[] } => itemsOf(accountTaskSchema).parse(answer);
