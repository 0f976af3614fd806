"""Engine layout pages built from descriptions (through the testing hook), for the layout tests.

Each helper returns the description of one engine item; `make_page` wraps a page description
into an LTPage object exactly as the extraction functions hand pages out.
"""
import _kordune

IDENTITY = (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)


def char(text, bbox, **fields):
    return {"kind": "char", "text": text, "bbox": bbox, **fields}


def anno(text):
    return {"kind": "anno", "text": text}


def line(*items, vertical=False, **fields):
    return {"kind": "textline", "vertical": vertical, "items": list(items), **fields}


def box(*lines, vertical=False, **fields):
    return {"kind": "textbox", "vertical": vertical, "items": list(lines), **fields}


def group(*items, vertical=False):
    return {"kind": "group", "vertical": vertical, "items": list(items)}


def page(*items, **fields):
    return {"kind": "page", "items": list(items), **fields}


def make_page(*items, **fields):
    return _kordune._testing.layout_page(page(*items, **fields))


# A page with an item of every kind: a horizontal box of two lines, a vertical box, a line left
# at top level, graphics with all their fields, an image, a figure holding a nested figure, and
# a nested page; with a reading-order hierarchy over the two boxes.
H_CHAR = char("H", (10.0, 700.0, 18.0, 712.0), fontname="Helvetica-Bold", size=12.0, adv=8.0,
              matrix=(12.0, 0.0, 0.0, 12.0, 10.0, 700.0), mcid=4, tag="P", ncs="DeviceRGB",
              scs="DeviceGray", non_stroking_color=[1.0, 0.0, 0.0], stroking_color=[0.5])
I_CHAR = char("i", (18.0, 700.0, 21.5, 712.0), fontname="Helvetica", size=12.0, adv=3.5)
SAMPLE = page(
    box(line(H_CHAR, I_CHAR, anno("\n")),
        line(char("\u05d0", (10.0, 680.0, 17.0, 692.0)), char("\u05d1", (17.0, 680.0, 24.0, 692.0)),
             anno("\n")),
        index=0),
    box(line(char("\u7e26", (300.0, 600.0, 312.0, 612.0), upright=False), anno("\n"),
             vertical=True),
        vertical=True, index=1),
    line(char("x", (50.0, 50.0, 55.0, 60.0)), anno("\n")),
    {"kind": "line", "p0": (0, 0), "p1": (100, 0), "linewidth": 2, "stroke": True,
     "stroking_color": [0, 0, 1], "original_path": [("m", (0, 0)), ("l", (100, 0))],
     "dashing_style": ([3, 1], 0.5), "mcid": 7, "tag": "Artifact"},
    {"kind": "rect", "bbox": (10, 20, 30, 40), "linewidth": 0.5, "fill": True,
     "non_stroking_color": [], "evenodd": True},
    {"kind": "curve", "pts": [(0, 0), (5, 10), (10, 0)], "fill": True, "evenodd": True,
     "original_path": [("m", (0, 0)), ("c", [(1, 2), (3, 4), (10, 0)]), ("h",)]},
    {"kind": "image", "name": "Im0", "bbox": (100, 100, 200, 150), "srcsize": (None, 20),
     "imagemask": True, "bits": 1, "colorspace": ["DeviceGray"]},
    {"kind": "figure", "name": "Fm1", "rect": (0, 0, 20, 10),
     "matrix": (2, 0, 0, 2, 100, 200),
     "items": [char("f", (100, 200, 104, 208)),
               {"kind": "figure", "name": "Fm2", "rect": (0, 0, 1, 1),
                "items": [{"kind": "curve", "pts": [(1, 1), (2, 2)]}]}]},
    page({"kind": "rect", "bbox": (0, 0, 1, 1)}, pageid=9, bbox=(0, 0, 100, 50), rotate=90),
    pageid=1, bbox=(0, 0, 612, 792), rotate=0,
    groups=[group(box(line(char("H", (10, 700, 18, 712)))),
                  group(box(line(char("v", (300, 600, 312, 612))), vertical=True),
                        vertical=True))],
)

SAMPLE_KINDS = ["LTTextBoxHorizontal", "LTTextBoxVertical", "LTTextLineHorizontal", "LTLine",
                "LTRect", "LTCurve", "LTImage", "LTFigure", "LTPage"]


def sample_page():
    return _kordune._testing.layout_page(SAMPLE)


PROPERTY_NAMES = {
    "LTChar": ["fontname", "size", "upright", "adv", "matrix", "mcid", "tag",
               "non_stroking_color", "stroking_color", "ncs", "scs"],
    "LTAnno": ["text"],
    "LTLine": ["p0", "p1", "pts", "linewidth", "stroke", "fill", "non_stroking_color",
               "stroking_color", "mcid", "tag", "original_path", "dashing_style"],
    "LTRect": ["linewidth", "stroke", "fill", "non_stroking_color", "stroking_color", "mcid",
               "tag", "original_path", "dashing_style"],
    "LTCurve": ["pts", "linewidth", "stroke", "fill", "evenodd", "non_stroking_color",
                "stroking_color", "mcid", "tag", "original_path", "dashing_style"],
    "LTImage": ["name", "srcsize", "imagemask", "bits", "colorspace"],
    "LTFigure": ["name", "matrix"],
    "LTPage": ["pageid", "rotate"],
}
BOX_PROPERTIES = ["x0", "y0", "x1", "y1", "width", "height", "bbox"]


def describe(obj):
    """Everything Python sees of a layout object and, recursively, of its children."""
    name = type(obj).__name__
    props = {} if name == "LTAnno" else {p: getattr(obj, p) for p in BOX_PROPERTIES}
    for prop in PROPERTY_NAMES.get(name, []):
        props[prop] = getattr(obj, prop)
    if hasattr(obj, "get_text"):
        props["get_text"] = obj.get_text()
    children = [describe(child) for child in obj] if hasattr(type(obj), "__iter__") else None
    return (name, list(vars(obj).items()), props, children)
