"""The calls that the exit tests run over and over on a thread while the interpreter exits."""
import asyncio
import os

import _kordune as K
from extract_fixtures import image_object, image_pages_pdf, numbered_pages, text_pdf
from table_fixtures import grid_content, letter_geometry, table_pdf


def call_named(name, out, pages):
    """A function that makes the call `name` once over a document of `pages` pages; `out` is a
    folder for the files it needs."""
    data = text_pdf(numbered_pages(pages))
    if name == "extract_text":
        return lambda: K.extract_text(data)
    if name == "extract_text_from_path":
        path = os.path.join(out, "doc.pdf")
        with open(path, "wb") as f:
            f.write(data)
        return lambda: K.extract_text_from_path(path)
    if name == "extract_pages":
        return lambda: K.extract_pages(data)
    if name == "extract_pages_with_images":
        image = image_object(b"/Filter /DCTDecode /Width 1 /Height 1", b"\xff\xd8")
        images = image_pages_pdf([image] * pages)
        return lambda: K.extract_pages_with_images(images, out)
    if name in ("extract_tables_from_document", "extract_tables_stream_from_document"):
        tables = K.PDFDocument(table_pdf([grid_content("p%d" % i) for i in range(pages)]))
        geometries = [letter_geometry()] * pages
        if name == "extract_tables_from_document":
            return lambda: K.extract_tables_from_document(tables, geometries)
        return lambda: list(K.extract_tables_stream_from_document(tables, geometries))
    if name == "extract_pages_async":
        async def read_pages():
            async for page in K.extract_pages_async(data):
                pass
        return lambda: asyncio.run(read_pages())
    if name == "one_page_extract_text":
        # Mostly between calls: the exit hook refuses the next one.
        one_page = text_pdf(numbered_pages(1))
        return lambda: K.extract_text(one_page)
    if name == "converter_writing_to_python":
        # The file object's write runs Python code, which lets other threads take the lock: the
        # thread asks for it back in the middle of the converter's call.
        class Sink:
            def write(self, chunk):
                return sum(range(len(chunk) + 500))
        layouts = list(K.extract_pages(data))

        def convert():
            converter = K.TextConverter(K.PDFResourceManager(), Sink())
            for page in layouts:
                converter._receive_layout(page)
        return convert
    doc = K.PDFDocument(data)
    if name == "process_pages":
        return lambda: K.process_pages(doc)
    pages_of_doc, layout = doc.get_pages(), K.LAParams()
    return lambda: [K.process_page(doc, page, layout) for page in pages_of_doc]
