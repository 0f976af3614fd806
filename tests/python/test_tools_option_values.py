"""An option value a C++ tool cannot read is a usage error, as run.sh's page list it cannot read
is: a line with the reason, the usage line, status 2, and nothing read; never a number read as far as it goes. (The
Python tools read theirs with argparse: test_tools_command_line.py.)"""
import pytest

from extract_fixtures import expected_text, numbered_pages, text_pdf
from tool_commands import cpp_tool, run

PAGES = numbered_pages(2)
USAGE = "usage: kordune_text [-o DIR] [--repeat N] [--] FILE...\n"
# Values of kordune_text's --repeat N, a whole number of runs from 1.
UNREADABLE = ["abc", "-1", "0", "99999999999999999999", "2x", "1.5", "", " 3", "+3", "0x2"]


@pytest.mark.parametrize("value", UNREADABLE)
def test_a_repeat_count_it_cannot_read_is_a_usage_error(tmp_path, value):
    path = tmp_path / "doc.pdf"
    path.write_bytes(text_pdf(PAGES))
    out = run(cpp_tool("kordune_text") + ["--repeat", value, path])
    reason = f"kordune_text: --repeat: '{value}' is not a whole number from 1\n"
    assert (out.returncode, out.stdout, out.stderr.decode()) == (2, b"", reason + USAGE)


@pytest.mark.parametrize("value", ["1", "3", "007"])
def test_a_repeat_count_gives_the_text_once(tmp_path, value):
    path = tmp_path / "doc.pdf"
    path.write_bytes(text_pdf(PAGES))
    out = run(cpp_tool("kordune_text") + ["--repeat", value, path])
    assert out.returncode == 0, out.stderr
    assert out.stdout.decode() == expected_text(PAGES)
