'use strict';
// Invitations and e-mail verifications: finding an invitation by token, id or
// code, what a preview shows, and who may enter an invitation's organisation.
// Addresses are compared trimmed and without regard to case.
//
//   data.invitations:        directory records (../directory.js seeds them)
//   data.emailVerifications: [{email, tokenDigest, confirmDigest, expiresAt,
//                            confirmed}]: the requester polls with the token it
//                            was given; the confirming link carries another
//                            one, sent only by mail, so holding the first never
//                            proves the mailbox.
const directory = require('./directory');

const VERIFICATION_LIFE_MS = 30 * 60 * 1000;

function sameAddress(a, b) {
  return (
    String(a ?? '')
      .trim()
      .toLowerCase() ===
    String(b ?? '')
      .trim()
      .toLowerCase()
  );
}

// "expired" once a pending invitation's time has run out.
function stateOf(data, invitation) {
  if (invitation.state === 'pending' && Date.parse(invitation.expiresAt) <= directory.now(data)) return 'expired';
  return invitation.state;
}

function byToken(data, token) {
  if (typeof token !== 'string' || !token) return null;
  return directory.tables(data).invitations.find((invitation) => invitation.token === token) ?? null;
}

function byId(data, id) {
  if (typeof id !== 'string' || !id) return null;
  return directory.tables(data).invitations.find((invitation) => invitation.id === id) ?? null;
}

// Codes are matched trimmed and in any case.
function byCode(data, code) {
  const wanted = String(code ?? '')
    .trim()
    .toUpperCase();
  if (!wanted) return null;
  return directory.tables(data).invitations.find((invitation) => invitation.code.toUpperCase() === wanted) ?? null;
}

// The invitation record as previews and lists show it.
function view(data, invitation) {
  const organization = data.organizations.find((o) => o.id === invitation.organizationId);
  const inviter = data.users.find((u) => u.id === invitation.invitedBy);
  return {
    id: invitation.id,
    email: invitation.email,
    registered: directory.findUserByEmail(data, invitation.email) !== null,
    state: stateOf(data, invitation),
    role: invitation.role,
    organization: { id: organization.id, name: organization.name },
    invitedBy: inviter?.displayName ?? '',
    expiresAt: invitation.expiresAt,
  };
}

// The pending invitations of an address, as shown.
function pendingFor(data, address) {
  return directory
    .tables(data)
    .invitations.filter((invitation) => sameAddress(invitation.email, address) && stateOf(data, invitation) === 'pending')
    .map((invitation) => view(data, invitation));
}

// ---- e-mail verifications ---------------------------------------------------

function verifications(data) {
  return (data.emailVerifications ??= []);
}

// Starts a verification of `address`; returns {token, confirmToken, record}.
function startVerification(data, address) {
  const token = directory.randomToken();
  const confirmToken = directory.randomToken();
  const record = {
    email: address,
    tokenDigest: directory.digest(token),
    confirmDigest: directory.digest(confirmToken),
    expiresAt: new Date(directory.now(data) + VERIFICATION_LIFE_MS).toISOString(),
    confirmed: false,
  };
  verifications(data).push(record);
  return { token, confirmToken, record };
}

function live(data, record) {
  return Date.parse(record.expiresAt) > directory.now(data);
}

// The live verification the requester's token names, or null.
function verificationByToken(data, token) {
  if (typeof token !== 'string' || !token) return null;
  const wanted = directory.digest(token);
  return verifications(data).find((record) => record.tokenDigest === wanted && live(data, record)) ?? null;
}

// The live verification the mailed link's token names, or null.
function verificationByConfirmToken(data, token) {
  if (typeof token !== 'string' || !token) return null;
  const wanted = directory.digest(token);
  return verifications(data).find((record) => record.confirmDigest === wanted && live(data, record)) ?? null;
}

// ---- entering an invitation -------------------------------------------------

function refusal(status, message) {
  return { status, json: { message } };
}

// The invitation a request names: {"token"} (or `tokenField`) first, else
// {"invitationId"}. Returns {invitation, byLink} or {refused}.
function referenced(data, body, tokenField = 'token') {
  const token = body[tokenField];
  if (typeof token === 'string' && token) {
    const invitation = byToken(data, token);
    return invitation ? { invitation, byLink: true } : { refused: refusal(404, '邀请不存在或已失效') };
  }
  if (typeof body.invitationId === 'string' && body.invitationId) {
    const invitation = byId(data, body.invitationId);
    return invitation ? { invitation, byLink: false } : { refused: refusal(404, '邀请不存在或已失效') };
  }
  return { refused: refusal(400, '缺少邀请') };
}

// Whether `address` may enter `invitation`: null, or the refusal. The link's
// token proves the address; without it a confirmed verification of the
// address must be named, or the signed-in user's own address be verified
// (`verifiedAddress`). An accepted invitation lets in only who accepted it.
function admission(data, { invitation, byLink, address, verificationToken, verifiedAddress = null, userId = null }) {
  const state = stateOf(data, invitation);
  if (state === 'revoked') return refusal(410, '邀请已撤销，请联系管理员重新邀请。');
  if (state === 'expired') return refusal(410, '邀请已过期，请联系管理员重新邀请。');
  if (!sameAddress(address, invitation.email)) return refusal(403, '该邀请不是发给这个邮箱的');
  if (!byLink) {
    const proof = verificationByToken(data, verificationToken);
    const proven =
      (proof?.confirmed && sameAddress(proof.email, invitation.email)) ||
      (verifiedAddress !== null && sameAddress(verifiedAddress, invitation.email));
    if (!proven) return refusal(403, '请先验证受邀邮箱');
  }
  if (state === 'accepted' && (userId === null || invitation.acceptedBy !== userId)) {
    return refusal(409, '该邀请已被接受');
  }
  return null;
}

// Lets `user` into the invitation's organisation (with the invited role, unless
// already a member) and answers a session there.
function enter(data, invitation, user) {
  if (!directory.membership(data, user.id, invitation.organizationId)) {
    directory.addRecord(data, 'memberships', { userId: user.id, organizationId: invitation.organizationId, role: invitation.role });
  }
  if (invitation.state === 'pending') {
    invitation.state = 'accepted';
    invitation.acceptedBy = user.id;
  }
  return { json: { token: directory.openSession(data, user.id, invitation.organizationId) } };
}

module.exports = {
  sameAddress,
  stateOf,
  byToken,
  byCode,
  view,
  pendingFor,
  startVerification,
  verificationByToken,
  verificationByConfirmToken,
  referenced,
  admission,
  enter,
  refusal,
};
