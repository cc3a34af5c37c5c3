import { describe, expect, it } from 'vitest';

import { dayText, detailTime, listTime, readTypedDay, typedDay } from './dateText';

// 2026-12-04 09:05 local time: single-digit day, hour and minute show how each form pads.
const MOMENT = new Date(2026, 11, 4, 9, 5).toISOString();
const MIDNIGHT = new Date(2026, 0, 1, 0, 7).toISOString();

describe('date forms', () => {
  it.each([
    { form: listTime, moment: MOMENT, text: '12月4日 09:05' },
    { form: listTime, moment: MIDNIGHT, text: '1月1日 00:07' },
    { form: detailTime, moment: MOMENT, text: '2026/12/04 09:05' },
    { form: detailTime, moment: MIDNIGHT, text: '2026/01/01 00:07' },
    { form: dayText, moment: MOMENT, text: '2026/12/04' },
  ])('$form.name($moment) reads $text', ({ form, moment, text }) => {
    expect(form(moment)).toBe(text);
  });

  it.each([undefined, null, '', 'not a time'])('%s reads "—" or the given text', (value) => {
    expect(listTime(value)).toBe('—');
    expect(detailTime(value, '未提供')).toBe('未提供');
  });
});

describe('typed days', () => {
  it.each([
    { text: '2026/12/14', date: '2026-12-14' },
    { text: ' 2026/3/9 ', date: '2026-03-09' },
    { text: '2024/02/29', date: '2024-02-29' },
    { text: '2026/02/29', date: undefined },
    { text: '2026/13/01', date: undefined },
    { text: '2026-12-14', date: undefined },
    { text: '12/14/2026', date: undefined },
    { text: '2026/12/14 10:00', date: undefined },
    { text: '', date: undefined },
  ])('"$text" reads $date', ({ text, date }) => {
    expect(readTypedDay(text)).toBe(date);
  });

  it('writes a calendar date in the day form', () => {
    expect(typedDay('2026-03-09')).toBe('2026/03/09');
    expect(typedDay('')).toBe('');
  });
});
