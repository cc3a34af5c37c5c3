// Where a page tells of a failure or a notice above its content. By default
// the message floats over the top of what follows (a table's header row), so
// nothing under the pointer moves when it comes or goes. `reserve` keeps the
// room of one message line always free instead, for content the user acts on
// while a message may come (cards, buttons, a table header), and stacks two or
// more messages one under the other. `reserve="when-shown"` gives the messages
// a line of their own only while there are any: for a page whose messages
// come after a dialog closes, so that with nothing to say its content sits
// right under its toolbar rather than under an empty band.
import type { ReactNode } from 'react';

import './MessageSlot.css';

export type MessageRoom = boolean | 'when-shown';

const SLOT_CLASS = {
  false: 'message-slot',
  true: 'message-slot message-slot-reserved',
  'when-shown': 'message-slot message-slot-reserved message-slot-when-shown',
} as const;

export function MessageSlot({ children, reserve = false }: { children: ReactNode; reserve?: MessageRoom }) {
  const shown = children !== null && children !== undefined && children !== false;
  return <div className={SLOT_CLASS[`${reserve}`]}>{shown ? <div className="message-slot-float">{children}</div> : null}</div>;
}
