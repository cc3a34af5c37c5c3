// When the agent gateway last heard who is signed in. What the gateway says
// about the identity (is a stored connection this user's?) is asked only after
// it has heard of the identity the page is shown for, so nothing of an earlier
// sign-in shows once a new one has begun.
let heard: Promise<void> = Promise.resolve();

export const agentIdentity = {
  /** The identity was just sent to the gateway; `sent` settles once it has been taken. */
  told(sent: Promise<unknown>): void {
    heard = sent.then(
      () => undefined,
      () => undefined,
    );
  },
  /** Settles once the identity last sent has been taken (or its sending failed). */
  heard(): Promise<void> {
    return heard;
  },
};
