// Where the front end asks for the customer-support QR code. The picture is
// a deployment asset: the build copies it to this address when one is
// configured (scripts/support-picture.ts), and a build without it has none.
export const SUPPORT_PICTURE_ADDRESS = '/assets/customer-support-qr-CWCNfOH0.png';
