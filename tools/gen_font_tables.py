#!/usr/bin/env python3
"""Writes the font data tables as C++ headers.

Usage: gen_font_tables.py DATA_DIR OUTPUT_DIR

From DATA_DIR (the repository's data/ folder) it reads:
- glyphlist.txt, the Adobe Glyph List, carried unchanged as a string (glyph_list_text.h);
- latin-encodings.tsv, the Latin character set with its codes in the four simple encodings
  (latin_encoding_rows.h);
- afm/*.afm, Adobe's Core 14 font metrics, whose advance widths become per-font tables keyed
  by the Unicode character of each glyph name (font_metrics_tables.h). The widths are derived
  from the AFM files, which stay unmodified in data/afm/ with their MustRead.html.

The counts the engine relies on are checked, so a changed data file fails the build.
"""

# The first statements, before any import: from here on, Ctrl-C ends the tool with one line.
import sys

if __name__ == "__main__":
    sys.excepthook = lambda *error: __import__("ctrl_c").uncaught(*error)

import os  # noqa: E402
from generator_usage import check_word_count  # noqa: E402


# The 26 entries of the metrics table: name, the AFM whose widths it carries, ascent, descent.
METRICS_ENTRIES = [
    ("Courier", "Courier", 627, -194),
    ("Courier-Bold", "Courier", 627, -194),
    ("Courier-BoldOblique", "Courier", 627, -194),
    ("Courier-Oblique", "Courier", 627, -194),
    ("Helvetica", "Helvetica", 718, -207),
    ("Helvetica-Bold", "Helvetica-Bold", 718, -207),
    ("Helvetica-BoldOblique", "Helvetica-Bold", 718, -207),
    ("Helvetica-Oblique", "Helvetica", 718, -207),
    ("Symbol", "Symbol", 0, 0),
    ("Times-Bold", "Times-Bold", 683, -217),
    ("Times-BoldItalic", "Times-BoldItalic", 683, -217),
    ("Times-Italic", "Times-Italic", 683, -217),
    ("Times-Roman", "Times-Roman", 683, -217),
    ("ZapfDingbats", "ZapfDingbats", 0, 0),
    ("Arial", "Helvetica", 718, -207),
    ("Arial,Italic", "Helvetica", 718, -207),
    ("Arial,Bold", "Helvetica-Bold", 718, -207),
    ("Arial,BoldItalic", "Helvetica-Bold", 718, -207),
    ("CourierNew", "Courier", 627, -194),
    ("CourierNew,Italic", "Courier", 627, -194),
    ("CourierNew,Bold", "Courier", 627, -194),
    ("CourierNew,BoldItalic", "Courier", 627, -194),
    ("TimesNewRoman", "Times-Roman", 683, -217),
    ("TimesNewRoman,Italic", "Times-Italic", 683, -217),
    ("TimesNewRoman,Bold", "Times-Bold", 683, -217),
    ("TimesNewRoman,BoldItalic", "Times-BoldItalic", 683, -217),
]
LATIN_CHARSET_SIZE = 314
EXPECTED_GLYPHS = {"Symbol": 190, "ZapfDingbats": 201}
EXPECTED_GLYPH_NAMES = 4200
EXPECTED_LATIN_ROWS = 230
EXPECTED_LATIN_CODES = [149, 208, 217, 229]


def fail(message):
    sys.exit(f"gen_font_tables: {message}")


def parse_glyph_list(text):
    """Glyph name to code point, by the same rules as the engine's reader."""
    table = {}
    for line in text.split("\n"):
        if not line or line.startswith("#") or ";" not in line:
            continue
        name, value = line.split(";", 1)
        value = value.strip()
        digits = value[1:] if value.startswith("+") else value
        if not digits or any(c not in "0123456789abcdefABCDEF" for c in digits):
            continue
        cp = int(digits, 16)
        if cp < 1 << 32 and cp <= 0x10FFFF and not 0xD800 <= cp <= 0xDFFF:
            table[name] = cp
    return table


def parse_afm(path):
    """(code, width, glyph name) of each character-metrics line."""
    glyphs = []
    inside = False
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.strip()
            if line.startswith("StartCharMetrics"):
                inside = True
            elif line.startswith("EndCharMetrics"):
                break
            elif inside and line:
                fields = {}
                for item in line.split(";"):
                    parts = item.split()
                    if parts:
                        fields[parts[0]] = parts[1:]
                glyphs.append((int(fields["C"][0]), int(fields["WX"][0]), fields["N"][0]))
    return glyphs


def widths_of(font, glyphs, glyph_list):
    widths = {}
    for code, width, name in glyphs:
        if font == "ZapfDingbats":
            if name == "space":
                continue
            if not (name.startswith("a") and name[1:].isdigit()):
                fail(f"{font}: unexpected glyph {name}")
            cp = int(name[1:])
        else:
            if name == "Euro" and code == -1:
                continue  # a width-only placeholder outside the standard character set
            if name not in glyph_list:
                fail(f"{font}: glyph {name} is not in the glyph list")
            cp = glyph_list[name]
        if cp in widths:
            fail(f"{font}: two glyphs for U+{cp:04X}")
        widths[cp] = width
    return widths


def cpp_string(text):
    out = []
    for line in text.split("\n"):
        escaped = line.replace("\\", "\\\\").replace('"', '\\"')
        if any(ord(c) < 0x20 or ord(c) > 0x7E for c in escaped):
            fail("the glyph list is not printable ASCII")
        out.append(f'    "{escaped}\\n"')
    if text.endswith("\n"):
        out.pop()
    else:
        out[-1] = out[-1][:-3] + '"'
    return "\n".join(out)


def write(path, lines):
    temp = path + ".tmp"
    with open(temp, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(temp, path)


def header(source):
    return [
        f"// Generated by tools/gen_font_tables.py from {source}. Do not edit.",
        "#pragma once",
        "",
    ]


def glyph_list_header(text):
    lines = header("data/glyphlist.txt")
    lines += ["#include <string_view>", "", "namespace kordune::font_tables {", "",
              "// The Adobe Glyph List 2.0, byte for byte.",
              "inline constexpr std::string_view kGlyphListText ="]
    lines.append(cpp_string(text) + ";")
    lines += ["", "}  // namespace kordune::font_tables"]
    return lines


def latin_header(path):
    rows = []
    with open(path, encoding="ascii") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#") or line.startswith("glyph\t"):
                continue
            name, *codes = line.split("\t")
            rows.append((name, [None if c == "-" else int(c, 16) for c in codes]))
    if len(rows) != EXPECTED_LATIN_ROWS:
        fail(f"{len(rows)} Latin rows, expected {EXPECTED_LATIN_ROWS}")
    counts = [sum(1 for _, codes in rows if codes[i] is not None) for i in range(4)]
    if counts != EXPECTED_LATIN_CODES:
        fail(f"Latin code counts {counts}, expected {EXPECTED_LATIN_CODES}")
    if [name.encode() for name, _ in rows] != sorted(name.encode() for name, _ in rows):
        fail("Latin rows are not in byte order of the glyph name")

    def code(c):
        return "std::nullopt" if c is None else f"std::uint8_t{{0x{c:02X}}}"

    lines = header("data/latin-encodings.tsv")
    lines += ['#include "core/font/latin_encoding.h"', "", "namespace kordune::font_tables {", "",
              "// Glyph name; code in StandardEncoding, MacRomanEncoding, WinAnsiEncoding,",
              "// PDFDocEncoding.",
              "inline constexpr LatinEncodingRow kLatinEncodingRows[] = {"]
    for name, codes in rows:
        lines.append(f'    {{"{name}", {", ".join(code(c) for c in codes)}}},')
    lines += ["};", "", "}  // namespace kordune::font_tables"]
    return lines


def metrics_header(afm_dir, glyph_list):
    sources = sorted({source for _, source, _, _ in METRICS_ENTRIES})
    widths = {}
    for font in sources:
        widths[font] = widths_of(font, parse_afm(os.path.join(afm_dir, font + ".afm")), glyph_list)
        expected = EXPECTED_GLYPHS.get(font, LATIN_CHARSET_SIZE)
        if len(widths[font]) != expected:
            fail(f"{font}: {len(widths[font])} characters, expected {expected}")
    if set(widths["Courier"].values()) != {600}:
        fail("Courier is not monospaced at 600")
    for font in sources:
        if font not in EXPECTED_GLYPHS and set(widths[font]) != set(widths["Helvetica"]):
            fail(f"{font}: character set differs from Helvetica's")

    lines = header("data/afm/*.afm (Adobe Core 14 AFM files; see data/afm/MustRead.html)")
    lines += ["#include <cstdint>", "#include <span>", "#include <string_view>", "",
              "namespace kordune::font_tables {", "",
              "struct GlyphWidth {", "  char32_t code_point;", "  std::uint16_t width;", "};", ""]
    for font in sources:
        ident = "k" + font.replace("-", "") + "Widths"
        lines.append(f"inline constexpr GlyphWidth {ident}[] = {{")
        for cp in sorted(widths[font]):
            lines.append(f"    {{0x{cp:04X}, {widths[font][cp]}}},")
        lines += ["};", ""]
    lines += ["struct FontMetricsEntry {", "  std::string_view name;",
              "  std::span<const GlyphWidth> widths;", "  double ascent;", "  double descent;",
              "};", "", "inline constexpr FontMetricsEntry kFontMetricsEntries[] = {"]
    for name, source, ascent, descent in METRICS_ENTRIES:
        ident = "k" + source.replace("-", "") + "Widths"
        lines.append(f'    {{"{name}", {ident}, {ascent}, {descent}}},')
    lines += ["};", "", "}  // namespace kordune::font_tables"]
    return lines


def main():
    check_word_count(__doc__, 2)
    data_dir, out_dir = sys.argv[1:]
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(data_dir, "glyphlist.txt"), encoding="ascii", newline="") as f:
        glyph_text = f.read()
    glyph_list = parse_glyph_list(glyph_text)
    if len(glyph_list) != EXPECTED_GLYPH_NAMES:
        fail(f"{len(glyph_list)} glyph names, expected {EXPECTED_GLYPH_NAMES}")
    write(os.path.join(out_dir, "glyph_list_text.h"), glyph_list_header(glyph_text))
    write(os.path.join(out_dir, "latin_encoding_rows.h"),
          latin_header(os.path.join(data_dir, "latin-encodings.tsv")))
    write(os.path.join(out_dir, "font_metrics_tables.h"),
          metrics_header(os.path.join(data_dir, "afm"), glyph_list))


if __name__ == "__main__":
    main()
