'use strict';
// The mail the service would send: registration codes, invitations and
// e-mail verification links. Nothing leaves the machine; every message is kept
// in `data.outbox` (tests read it through GET /__standin/outbox) and, in demo
// mode, printed on the console so a person trying the program can use it.
//
//   {kind: "registration-code", to, code, expiresAt}
//   {kind: "invitation", to, organization, code, link, deepLink, expiresAt}
//   {kind: "email-verification", to, link, expiresAt}
//
// Links point to the service's website (`data.siteOrigin`, default below).
const DEFAULT_SITE = 'https://ostrelin.app';

function siteOrigin(data) {
  return data.siteOrigin ?? DEFAULT_SITE;
}

function describe(message) {
  switch (message.kind) {
    case 'registration-code':
      return `registration code ${message.code}`;
    case 'invitation':
      return `invitation to ${message.organization}: code ${message.code}, link ${message.link}, desktop ${message.deepLink}`;
    case 'email-verification':
      return `e-mail verification link ${message.link}`;
    default:
      return message.kind;
  }
}

// A mailer: deliver(data, message) keeps the message and, when `print` is
// given (demo mode), prints one line for it.
function mailer(print) {
  return (data, message) => {
    const kept = { at: new Date().toISOString(), ...message };
    (data.outbox ??= []).push(kept);
    if (print) print(`mail to ${kept.to}: ${describe(kept)}`);
    return kept;
  };
}

// The message announcing an invitation (its record as stored, with the organisation's name).
function invitationMessage(data, invitation, organizationName) {
  const token = encodeURIComponent(invitation.token);
  return {
    kind: 'invitation',
    to: invitation.email,
    organization: organizationName,
    code: invitation.code,
    link: `${siteOrigin(data)}/invite#token=${token}`,
    deepLink: `ostrelin://invite?token=${token}`,
    expiresAt: invitation.expiresAt,
  };
}

// The messages sent to `address` (trimmed, any case), oldest first.
function messagesTo(data, address) {
  const wanted = address === null ? null : address.trim().toLowerCase();
  return (data.outbox ?? []).filter((message) => wanted === null || message.to.toLowerCase() === wanted);
}

module.exports = { mailer, invitationMessage, messagesTo, siteOrigin, describe };
