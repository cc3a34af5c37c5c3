// The service host a page talks to: the build's, or, in a loopback (demo)
// build that the program runs at another port (tests beside `make run`), that
// port, which the program puts in the page's address as "?service=". The page
// checks it as the program does: only a loopback build, only its own host
// name, only a port.
const LOOPBACK_NAMES = ['127.0.0.1', 'localhost', '[::1]'];

/** The host name of host[:port] ("[::1]" keeps its brackets). */
function hostName(host: string): string {
  const colon = host.lastIndexOf(':');
  if (colon < 0 || (host.startsWith('[') && host.indexOf(']', colon) >= 0)) return host;
  return host.startsWith('[') || host.indexOf(':') === colon ? host.slice(0, colon) : host;
}

/** The page's service host: `built`, or the demo port that `search` names in a loopback build. */
export function pageServiceHost(built: string, search: string): string {
  const name = hostName(built);
  if (!LOOPBACK_NAMES.includes(name)) return built;
  const given = new URLSearchParams(search).get('service');
  const port = given?.startsWith(`${name}:`) ? given.slice(name.length + 1) : '';
  if (!/^[1-9]\d{0,4}$/.test(port) || Number(port) > 65535) return built;
  return `${name}:${port}`;
}

/** `address` with the built service host replaced by `run` when it names that host exactly. */
export function followService(address: string, built: string, run: string): string {
  const prefix = `https://${built}`;
  if (built === run || !address.startsWith(prefix)) return address;
  const rest = address.slice(prefix.length);
  return rest === '' || rest.startsWith('/') ? `https://${run}${rest}` : address;
}
