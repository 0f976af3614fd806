#!/usr/bin/env bash
# Makes the encrypted fixtures and their manifest. Run by hand (needs qpdf and python3); the
# outputs are committed. Every file is the same one-page document, encrypted by qpdf in one of
# the standard security handler's variants. The manifest (manifest.txt) holds, per file, the
# /Encrypt entries, the first /ID string, the passwords (hex of their UTF-8 bytes, "-" for
# empty), the file key qpdf derives, and the encrypted and decrypted bytes of one string and
# two streams (the page contents and the metadata), as read by describe_fixture.py.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The plain document: a catalog with a metadata stream, one page with a content stream, and an
# /Info dictionary with a /Title string.
python3 - "$work/plain.pdf" <<'PY'
import sys
content = b"BT /F1 12 Tf 20 50 Td (Secret text) Tj ET\n"
xmp = (b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>'
       b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
       b'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"/></x:xmpmeta>'
       b'<?xpacket end="r"?>\n')
objects = [
    b"<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R"
    b" /Resources << /Font << /F1 6 0 R >> >> >>",
    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
    b"<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n%s\nendstream" % (len(xmp), xmp),
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    b"<< /Title (Encrypted fixture) /Producer (kordune tests) >>",
]
out = bytearray(b"%PDF-1.7\n")
offsets = []
for number, body in enumerate(objects, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R /Info 7 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
    len(objects) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY

password36=$(printf 'password-%.0s' 1 2 3 4)
password127=$(printf '%0127d' 0 | tr 0 p)

# name, user password, owner password, key length, encryption options
variants=(
  "rc4-40-r2.pdf|user|owner|40|--print=n --modify=n"
  "rc4-128-r3.pdf|user|owner|128|--use-aes=n --print=low"
  "rc4-128-r3-empty-user.pdf||owner|128|--use-aes=n"
  "rc4-128-r4.pdf|user|owner|128|--use-aes=n --force-V4"
  "aes-128-r4.pdf|user|owner|128|--use-aes=y"
  "aes-128-r4-cleartext-metadata.pdf|user|owner|128|--use-aes=y --cleartext-metadata"
  "aes-256-r5.pdf|user|owner|256|--force-R5"
  "aes-256-r6.pdf|user|owner|256|--extract=n"
  "aes-256-r6-empty-user.pdf||owner|256|"
  "aes-256-r6-cleartext-metadata.pdf|user|owner|256|--cleartext-metadata"
  # Non-ASCII passwords: SASLprep leaves the user password as it is; "IX" is what SASLprep
  # makes of U+2168 and of I U+00AD X; "a" followed by a Hebrew letter is refused by SASLprep
  # and so counts with its plain UTF-8 bytes.
  "aes-256-r6-unicode.pdf|pässwörd|IX|256|"
  "aes-256-r6-unprepared.pdf|aא|owner|256|"
  # Long passwords: revisions 2 to 4 use the first 32 bytes, revisions 5 and 6 the first 127.
  "aes-128-r4-long-password.pdf|$password36|owner|128|--use-aes=y"
  "aes-256-r6-long-password.pdf|$password127|owner|256|"
)

: > manifest.txt
for variant in "${variants[@]}"; do
  IFS='|' read -r name user owner bits options <<< "$variant"
  # shellcheck disable=SC2086  # the options are separate words
  qpdf --allow-weak-crypto --object-streams=disable --compress-streams=n --decode-level=none \
    "$work/plain.pdf" --encrypt "$user" "$owner" "$bits" $options -- "$name"
  python3 describe_fixture.py "$name" "$user" "$owner" >> manifest.txt
done
