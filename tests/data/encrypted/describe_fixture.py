#!/usr/bin/env python3
"""Prints the manifest stanza of one encrypted fixture.

Usage: describe_fixture.py FILE USER_PASSWORD OWNER_PASSWORD

Reads the encrypted file itself for what a reader sees before decrypting (the /Encrypt
entries, the first /ID string, the encrypted bytes of the /Info /Title string, the page's
content stream and the metadata stream), and asks qpdf for what it makes of them: the file
key (`--show-encryption-key`) and the decrypted values (`--json`).
"""
import base64
import json
import re
import subprocess
import sys

DELIMS = b"()<>[]{}/%"
WHITE = b"\x00\t\n\x0c\r "


class Ref:
    def __init__(self, num, gen):
        self.num, self.gen = num, gen


class Name(str):
    pass


class Parser:
    """Just enough PDF syntax for the objects qpdf writes."""

    def __init__(self, data, pos):
        self.data, self.pos = data, pos

    def skip(self):
        while self.pos < len(self.data):
            c = self.data[self.pos]
            if c in WHITE:
                self.pos += 1
            elif c == ord("%"):
                while self.pos < len(self.data) and self.data[self.pos] not in b"\r\n":
                    self.pos += 1
            else:
                return

    def word(self):
        start = self.pos
        while self.pos < len(self.data) and self.data[self.pos] not in WHITE + DELIMS:
            self.pos += 1
        return self.data[start:self.pos]

    def literal(self):
        out, depth = bytearray(), 1
        escapes = {ord("n"): 10, ord("r"): 13, ord("t"): 9, ord("b"): 8, ord("f"): 12}
        while True:
            c = self.data[self.pos]
            self.pos += 1
            if c == ord("\\"):
                e = self.data[self.pos]
                self.pos += 1
                if e in escapes:
                    out.append(escapes[e])
                elif e in b"01234567":
                    digits = bytes([e])
                    while len(digits) < 3 and self.data[self.pos] in b"01234567":
                        digits += bytes([self.data[self.pos]])
                        self.pos += 1
                    out.append(int(digits, 8) & 0xFF)
                elif e == ord("\r"):
                    if self.data[self.pos] == ord("\n"):
                        self.pos += 1
                elif e != ord("\n"):
                    out.append(e)
            elif c == ord("("):
                depth += 1
                out.append(c)
            elif c == ord(")"):
                depth -= 1
                if depth == 0:
                    return bytes(out)
                out.append(c)
            else:
                out.append(c)

    def value(self):
        self.skip()
        c = self.data[self.pos]
        if c == ord("/"):
            self.pos += 1
            return Name(self.word().decode("latin-1"))
        if c == ord("("):
            self.pos += 1
            return self.literal()
        if self.data.startswith(b"<<", self.pos):
            self.pos += 2
            d = {}
            while True:
                self.skip()
                if self.data.startswith(b">>", self.pos):
                    self.pos += 2
                    return d
                key = self.value()
                d[str(key)] = self.value()
        if c == ord("<"):
            end = self.data.index(b">", self.pos)
            digits = re.sub(rb"\s", b"", self.data[self.pos + 1:end])
            self.pos = end + 1
            return bytes.fromhex((digits + b"0" * (len(digits) % 2)).decode())
        if c == ord("["):
            self.pos += 1
            items = []
            while True:
                self.skip()
                if self.data[self.pos] == ord("]"):
                    self.pos += 1
                    return items
                items.append(self.value())
        word = self.word()
        if word in (b"true", b"false"):
            return word == b"true"
        if re.fullmatch(rb"[+-]?\d+", word):
            save = self.pos
            m = re.compile(rb"\s+(\d+)\s+R").match(self.data, self.pos)
            if m:
                self.pos = m.end()
                return Ref(int(word), int(m.group(1)))
            self.pos = save
            return int(word)
        return float(word)


class PdfFile:
    def __init__(self, path):
        self.data = open(path, "rb").read()
        self.trailer = Parser(self.data, self.data.rindex(b"trailer") + 7).value()

    def obj(self, ref):
        m = re.search(rb"(?<![0-9])%d %d obj" % (ref.num, ref.gen), self.data)
        parser = Parser(self.data, m.end())
        value = parser.value()
        parser.skip()
        if not self.data.startswith(b"stream", parser.pos):
            return value, None
        start = parser.pos + len(b"stream")
        start += 2 if self.data.startswith(b"\r\n", start) else 1
        length = value["Length"]
        if isinstance(length, Ref):
            length = self.obj(length)[0]
        return value, self.data[start:start + length]


def qpdf_json(path, password):
    out = subprocess.run(
        ["qpdf", f"--password={password}", "--json=2", "--json-key=qpdf",
         "--json-stream-data=inline", "--decode-level=none", path],
        check=True, capture_output=True).stdout
    return json.loads(out)["qpdf"][1]


def json_bytes(value):
    if value.startswith("b:"):
        return bytes.fromhex(value[2:])
    return value[2:].encode("utf-8")


def typed(value):
    if isinstance(value, bool):
        return "bool", "true" if value else "false"
    if isinstance(value, Name):
        return "name", value
    if isinstance(value, int):
        return "int", str(value)
    if isinstance(value, bytes):
        return "string", value.hex() or "-"
    raise SystemExit(f"unexpected /Encrypt value {value!r}")


def encrypt_lines(prefix, d, out):
    for key in sorted(d):
        if isinstance(d[key], dict):
            encrypt_lines(f"{prefix}{key}/", d[key], out)
        else:
            kind, text = typed(d[key])
            out.append(f"encrypt {prefix}{key} {kind} {text}")


def main():
    path, user, owner = sys.argv[1:4]
    pdf = PdfFile(path)
    decrypted = qpdf_json(path, owner or user)
    out = [f"fixture {path.rsplit('/', 1)[-1]}"]
    encrypt = pdf.trailer["Encrypt"]
    if isinstance(encrypt, Ref):
        encrypt = pdf.obj(encrypt)[0]
    encrypt_lines("", encrypt, out)
    out.append(f"id {pdf.trailer['ID'][0].hex()}")
    out.append(f"user_password {user.encode().hex() or '-'}")
    out.append(f"owner_password {owner.encode().hex() or '-'}")
    key = subprocess.run(["qpdf", f"--password={owner or user}", "--show-encryption-key",
                          "--show-encryption", path], check=True, capture_output=True, text=True)
    out.append("file_key " + re.search(r"Encryption key = ([0-9a-f]+)", key.stdout).group(1))

    info = pdf.trailer["Info"]
    title = pdf.obj(info)[0]["Title"]
    plain = json_bytes(decrypted[f"obj:{info.num} {info.gen} R"]["value"]["/Title"])
    out.append(f"string {info.num} {info.gen} {title.hex()} {plain.hex()}")

    root = pdf.obj(pdf.trailer["Root"])[0]
    page = pdf.obj(pdf.obj(root["Pages"])[0]["Kids"][0])[0]
    for ref in (page["Contents"], root["Metadata"]):
        attrs, raw = pdf.obj(ref)
        stream = decrypted[f"obj:{ref.num} {ref.gen} R"]["stream"]
        plain = base64.b64decode(stream["data"])
        kind = attrs.get("Type", "-")
        out.append(f"stream {ref.num} {ref.gen} {kind} {raw.hex()} {plain.hex()}")
    out.append("end")
    print("\n".join(out))


if __name__ == "__main__":
    main()
