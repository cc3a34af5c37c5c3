'use strict';
// The four IP-geolocation paths the exit-IP check asks ("/json/", "/",
// "/v1/ip/geo.json", "/geoip"), for builds whose lookup addresses point here
// (the demo service) and for tests. They answer `data.exitLookup` (the demo
// seeds one plausible exit); without it 404. Tests script other answers with
// queued ones (a text latitude, missing fields, "success": false, 429, 5xx,
// HTML, a delay) and read each request's headers from `received`.
const PATHS = ['/json/', '/', '/v1/ip/geo.json', '/geoip'];

module.exports = PATHS.map((path) => ({
  method: 'GET',
  path,
  handle(ctx) {
    const exit = ctx.data.exitLookup;
    return exit ? { json: exit } : { status: 404, json: { message: 'no exit answer is set' } };
  },
}));
