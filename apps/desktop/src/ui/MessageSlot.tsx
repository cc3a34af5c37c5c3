// Where a page tells of a failure or a notice above its content. The message
// never pushes that content down, so nothing under the pointer moves when a
// message comes or goes: by default it floats over the top of what follows (a
// table's header row); `reserve` keeps the room of one message line always
// free instead, for content that must stay in view (cards, buttons, a table
// header), and stacks two or more messages one under the other.
import type { ReactNode } from 'react';

import './MessageSlot.css';

export function MessageSlot({ children, reserve = false }: { children: ReactNode; reserve?: boolean }) {
  const shown = children !== null && children !== undefined && children !== false;
  return (
    <div className={reserve ? 'message-slot message-slot-reserved' : 'message-slot'}>
      {shown ? <div className="message-slot-float">{children}</div> : null}
    </div>
  );
}
