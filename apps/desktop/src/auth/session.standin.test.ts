// Signing in keeps only a token the service really gave.
import { afterAll, beforeAll, expect, it } from 'vitest';

import { tokenStore } from '../foundation/storage';
import { startStandinService, type StandinService } from '../testing/standinService';
import { signIn } from './session';

let service: StandinService;

beforeAll(async () => {
  service = await startStandinService();
});

afterAll(async () => {
  await service?.stop();
});

it.each([{}, { token: null }, { token: 42 }])('stores no token when the sign-in answers %j', async (json) => {
  tokenStore.remove();
  await service.control('answers', { method: 'POST', path: '/api/v1/auth/login', answers: [{ json }] });
  await expect(signIn('a@b.test', '12345678')).rejects.toThrow();
  expect(tokenStore.present()).toBe(false);
});
