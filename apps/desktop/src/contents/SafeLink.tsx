// A target link from the service: a link only when it is an absolute http(s)
// address, plain text otherwise.

function webLink(text: string): string | null {
  try {
    const url = new URL(text);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}

export function SafeLink({ text }: { text: string }) {
  const href = webLink(text);
  if (!href) return <span className="content-link-text">{text}</span>;
  return (
    <a href={href} target="_blank" rel="noopener noreferrer">
      {text}
    </a>
  );
}
