// Where the page goes after a switch of team: a page about one record of the
// old team (an account, a content, a script…) has nothing to show in the new
// one, so it gives way to its list; any other page stays.

/** The areas whose addresses go on with a record's id after their list's. */
const RECORD_AREAS = ['accounts', 'contents', 'automation/recordings', 'automation/scripts', 'collected-contents'];

export function addressAfterSwitch(pathname: string): string {
  const area = RECORD_AREAS.find((prefix) => pathname.startsWith(`/${prefix}/`));
  return area === undefined ? pathname : `/${area}`;
}
