/** A line the result view shows after an action: a confirmation or a failure. */
export interface Notice {
  text: string;
  error: boolean;
}
