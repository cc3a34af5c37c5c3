// The sign-in records: who is signed in, the organisations of the user, the
// token answers of sign-in, registration, joining and switching, and the
// registration code answer.
import { boolean, itemsOf, number, readWith, record, text, z } from '../read';

export interface Identity {
  user: { id: string; email: string; displayName: string; emailVerified: boolean };
  organization: { id: string; name: string };
  role: string;
}

export interface Membership {
  organization: { id: string; name: string };
  role: string;
}

/** The answer whose "token" becomes the stored bearer token. */
export interface TokenAnswer {
  token: string;
}

export interface RegistrationCodeAnswer {
  email: string;
  token: string;
  expiresAt: string;
  /** Seconds until another code may be asked for. */
  retryAfter: number;
}

const organizationSchema = record({ id: text(), name: text() }).catch({ id: '', name: '' });

const identitySchema = record({
  user: record({ id: text(), email: text(), displayName: text(), emailVerified: boolean(false) }).catch({
    id: '',
    email: '',
    displayName: '',
    emailVerified: false,
  }),
  organization: organizationSchema,
  role: text(),
});

// A membership without its organisation's id cannot be switched to: it is left out.
const membershipsSchema = itemsOf(record({ organization: record({ id: z.string(), name: text() }), role: text() }));

const tokenSchema = record({ token: z.string().min(1) });

const registrationCodeSchema = record({ email: text(), token: text(), expiresAt: text(), retryAfter: number(0) });

/** The identity of "/auth/me"; an answer that is no record is refused. */
export const readIdentity = (answer: unknown): Identity => readWith(identitySchema, answer, '身份信息');
export const readMemberships = (answer: unknown): { items: Membership[] } => membershipsSchema.parse(answer);
/** A token answer; one without a token is refused, so no empty token is ever stored. */
export const readTokenAnswer = (answer: unknown): TokenAnswer => readWith(tokenSchema, answer, '登录凭据');
export const readRegistrationCode = (answer: unknown): RegistrationCodeAnswer => readWith(registrationCodeSchema, answer, '验证码信息');
