"""The rules of the damaged-copy floor on made-up readings, and the edits the generator makes
as a writer would (the table kept right), so that the floor test can be trusted to fail."""
import collections
import re

from damage_draft import Draft
from damage_floor import Reading, Row, read, shortfalls, unneeded_exemptions
from pdf_sites import streams
from styled_pdf import Layout, write_pdf

ROW = Row("x/0001", "0" * 16, {"a": Reading(3, 30, 28), "b": Reading(2, 33, 20)}, "length-long(+7)")


def failing(reading, exempt=()):
    return [f.id for f in shortfalls({ROW.id: reading}, {ROW.id: ROW}, {e: "why" for e in exempt}, {ROW.id: ""})]


def test_the_floor_is_the_better_of_the_builds_in_each_count():
    assert ROW.floor() == Reading(3, 33, 28)
    assert failing(Reading(3, 33, 0)) == []
    assert failing(Reading(2, 40, 40)) == [ROW.id]
    assert failing(Reading(4, 32, 32)) == [ROW.id]


def test_an_exempt_copy_must_keep_the_original_words():
    assert failing(Reading(1, 28, 28), exempt=[ROW.id]) == []
    assert failing(Reading(3, 40, 27), exempt=[ROW.id]) == [ROW.id]


def test_an_exemption_no_longer_needed_is_named():
    rows = {ROW.id: ROW}
    assert unneeded_exemptions({ROW.id: Reading(3, 33, 28)}, rows, {ROW.id: "why"}) == [ROW.id]
    assert unneeded_exemptions({ROW.id: Reading(3, 32, 28)}, rows, {ROW.id: "why"}) == []


def test_a_reading_counts_form_feeds_words_and_the_original_words():
    host = collections.Counter("a a b c".split())
    assert read(lambda _: "a a a b\n\fd e\f", b"", host) == Reading(2, 6, 3)


def test_a_copy_that_cannot_be_read_reads_nothing():
    def raising(_):
        raise ValueError("no page could be read")
    assert read(raising, b"", collections.Counter("a".split())) == Reading(0, 0, 0)


def headers_at_table_offsets(data):
    """Whether startxref points at the table and each of its in-use entries at its object."""
    start = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
    entries = re.findall(rb"(\d{10}) \d{5} n", data[start:])
    return data[start:].startswith(b"xref") and all(
        re.match(rb"%d 0 obj" % (i + 1), data[int(o):]) for i, o in enumerate(entries))


def test_an_edit_the_writer_made_keeps_the_table_right():
    data = write_pdf([["one"], ["two"]], Layout("own", b"\r\n"))
    draft = Draft(data)
    draft.insert(streams(data)[0].header, b"% a comment line\r\n", table_follows=True)
    assert headers_at_table_offsets(draft.data)
    draft.insert(streams(draft.data)[0].header, b"% damage\r\n", table_follows=False)
    assert not headers_at_table_offsets(draft.data)
