"""The cost of walking a large analysed page from Python, against the engine's own time for
that page.

The page has 2 columns of 70 lines of 100 characters (about 11,000 characters besides the word
spaces and line ends), grouped into lines and boxes by the engine's layout grouping through the
testing submodule; the engine time is that grouping and the building of the page. Python then
visits every object of the page (boxes, lines, characters, annotations) in three ways.

    PYTHONPATH=build/release/src/python python3 bench/layout_iteration.py [repeats]
"""
import sys
import time

import _kordune

CONTAINERS = (_kordune.LTTextBoxHorizontal, _kordune.LTTextBoxVertical,
              _kordune.LTTextLineHorizontal, _kordune.LTTextLineVertical, _kordune.LTFigure,
              _kordune.LTPage)
WORDS = ["layout", "of", "a", "page", "with", "words", "in", "lines", "and", "columns"]


def page_characters():
    chars = []
    for column in range(2):
        left = 40 + column * 280
        for row in range(70):
            y = 770 - row * 11
            x = left
            text = " ".join(WORDS[(row + i) % len(WORDS)] for i in range(20))[:100]
            for ch in text:
                if ch != " ":
                    chars.append((ch, (x, y, x + 2.4, y + 10)))
                x += 2.6
    return chars


def walk(container):
    count = 0
    for obj in container:
        count += 1
        if isinstance(obj, CONTAINERS):
            count += walk(obj)
    return count


def walk_reading(container):
    """Every object, reading what a text consumer reads of each."""
    count = 0
    for obj in container:
        count += 1
        name = type(obj).__name__
        if name == "LTAnno":
            obj.get_text()
        elif name == "LTChar":
            obj.bbox
            obj.get_text()
            obj.fontname
            obj.size
        else:
            obj.bbox
        if isinstance(obj, CONTAINERS):
            count += walk_reading(obj)
    return count


def box_texts(page):
    return sum(len(box.get_text()) for box in page)


def best(function, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        result = function()
        times.append(time.perf_counter() - start)
    return min(times), result


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    chars = page_characters()
    engine = min(_kordune._testing.grouped_layout_page(chars)[1] for _ in range(repeats))
    page, _ = _kordune._testing.grouped_layout_page(chars)
    walked, objects = best(lambda: walk(page), repeats)
    read, _ = best(lambda: walk_reading(page), repeats)
    texts, _ = best(lambda: box_texts(page), repeats)
    print(f"characters: {len(chars)}, Python objects per walk: {objects}, top-level items: "
          f"{len(page)}")
    print(f"engine (grouping and page building): {engine * 1e3:8.2f} ms")
    print(f"walk every object:                  {walked * 1e3:8.2f} ms  "
          f"{walked / engine:5.2f}x engine, {walked / objects * 1e9:6.0f} ns per object")
    print(f"walk, reading box/text/font/size:   {read * 1e3:8.2f} ms  {read / engine:5.2f}x engine")
    print(f"get_text of every box:              {texts * 1e3:8.2f} ms  {texts / engine:5.2f}x engine")


if __name__ == "__main__":
    main()
