"""A usage error of any tool says why on its first line, then shows the usage line, and ends
with status 2 having read nothing: an unknown option, an option value the tool cannot read, or
the wrong number of words. The reason names only what is wrong."""
import pytest

from extract_fixtures import numbered_pages, text_pdf
from tool_commands import MODULE_FOLDER, cpp_tool, make_checkout, run, said, tool

# (tool, its words: {pdf} a readable PDF, {module} a folder holding the module; the reason line)
USAGE_ERRORS = [
    ("pdf_text.py", ["--bogus", "{pdf}"], "pdf_text.py: error: --bogus: unknown option"),
    ("pdf_text.py", ["{pdf}", "--pages", "x"],
     "pdf_text.py: error: argument --pages: not a page list: 'x'"),
    ("pdf_summary.py", ["{pdf}", "--bogus", "{pdf}"],
     "pdf_summary.py: error: --bogus: unknown option"),
    ("pdf_summary.py", ["-x", "{pdf}", "-y"], "pdf_summary.py: error: -x, -y: unknown options"),
    ("pdf_summary.py", [], "pdf_summary.py: error: the following arguments are required: PATH"),
    ("compare_pages.py", ["--bogus", "{pdf}"], "compare_pages.py: error: --bogus: unknown option"),
    ("compare_builds.py", ["{module}"],
     "compare_builds.py: error: the following arguments are required: AFTER_DIR"),
    ("compare_builds.py", [],
     "compare_builds.py: error: the following arguments are required: BEFORE_DIR, AFTER_DIR"),
    ("compare_builds.py", ["--bogus", "{pdf}"], "compare_builds.py: error: --bogus: unknown option"),
    ("compare_builds.py", ["{module}", "{module}", "--bogus", "{pdf}"],
     "compare_builds.py: error: --bogus: unknown option"),
    ("run.sh", ["--bogus", "{pdf}"], "run.sh: error: --bogus: unknown option"),
    ("run.sh", ["{pdf}", "--pages", "1-x"], "run.sh: error: argument --pages: not a page list: '1-x'"),
    ("kordune_text", ["--repeat", "abc", "{pdf}"],
     "kordune_text: --repeat: 'abc' is not a whole number from 1"),
    ("kordune_text", ["--bogus", "{pdf}"], "kordune_text: --bogus: unknown option"),
    ("kordune_text", ["{pdf}", "-o"], "kordune_text: -o: the option needs a value"),
    ("kordune_text", [], "kordune_text: no FILE given"),
    ("kordune_objects", ["--bogus", "{pdf}"], "kordune_objects: --bogus: unknown option"),
    ("kordune_objects", ["{pdf}", "{pdf}"], "kordune_objects: one FILE only, got 2"),
    ("kordune_objects", [], "kordune_objects: no FILE given"),
    ("gen_font_tables.py", ["{pdf}"], "gen_font_tables.py: expected 2 arguments, got 1"),
    ("gen_font_builtin_encodings.py", [],
     "gen_font_builtin_encodings.py: expected 2 arguments, got 0"),
    ("gen_stringprep_tables.py", [], "gen_stringprep_tables.py: expected 1 argument, got 0"),
]


@pytest.mark.parametrize("name, words, reason", USAGE_ERRORS,
                         ids=[f"{name}-{' '.join(words) or 'nothing'}"
                              for name, words, _ in USAGE_ERRORS])
def test_a_usage_error_says_why_before_the_usage_line(tmp_path, name, words, reason):
    pdf = tmp_path / "doc.pdf"
    pdf.write_bytes(text_pdf(numbered_pages(1)))
    checkout = make_checkout(tmp_path / "checkout") if name == "run.sh" else None
    if name == "run.sh":
        command = ["bash", checkout / "scripts" / "run.sh"]
    elif name.startswith("kordune_"):
        command = cpp_tool(name)
    else:
        command = tool(name)
    out = run(command + [w.format(pdf=pdf, module=MODULE_FOLDER) for w in words], input=b"",
              cwd=tmp_path)
    lines = said(name, checkout, out.stderr)
    assert (out.returncode, out.stdout) == (2, b""), out.stderr
    assert lines[0] == reason
    assert lines[1].startswith(f"usage: {name}") and len(lines) == 2
