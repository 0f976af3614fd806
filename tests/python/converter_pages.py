"""Small layout pages for the converter tests, and the outputs they render to, written out by
hand from the rendering rules (read them against those rules, not against a run)."""
import _kordune
from layout_fixtures import anno, box, char, group, line, page


def _run(text, x0, y0, width=6.0, height=10.0, **fields):
    """Characters side by side on one baseline, then a line end."""
    chars = [char(c, (x0 + i * width, y0, x0 + (i + 1) * width, y0 + height), **fields)
             for i, c in enumerate(text)]
    return chars + [anno("\n")]


BOX_AB = box(line(*_run("ab", 10, 80)), index=0)
BOX_V = box(line(*_run("v", 40, 10), vertical=True), vertical=True, index=1)

# Horizontal and vertical boxes, a right-to-left line at top level, a rectangle, a curve, an
# image, a figure, and text groups over the two boxes.
SAMPLE = page(
    BOX_AB,
    BOX_V,
    line(*_run("\u05d0\u05d1", 100, 60)),
    {"kind": "rect", "bbox": (0, 0, 50, 50), "linewidth": 2},
    {"kind": "curve", "pts": [(0, 0), (10, 10), (20, 0)]},
    {"kind": "image", "name": "Im<1>", "bbox": (100, 10, 150, 40)},
    {"kind": "figure", "name": "F<&>", "rect": (60, 20, 30, 20),
     "items": [char("x", (62, 22, 68, 32), fontname="ABCDEF+F&2")]},
    pageid=1, bbox=(0, 0, 200, 100),
    groups=[group(BOX_AB, group(BOX_V, vertical=True))],
)
EMPTY = page(pageid=2, bbox=(0, 0, 200, 100))


def sample_pages():
    return [_kordune._testing.layout_page(SAMPLE), _kordune._testing.layout_page(EMPTY)]


XML = (
    '<?xml version="1.0" encoding="utf-8" ?>\n'
    '<pages>\n'
    '<page id="1" bbox="0.000,0.000,200.000,100.000" rotate="0">\n'
    '<textbox id="0" bbox="10.000,80.000,22.000,90.000">\n'
    '<textline bbox="10.000,80.000,22.000,90.000">\n'
    '<text font="F1" bbox="10.000,80.000,16.000,90.000" size="10.000">a</text>\n'
    '<text font="F1" bbox="16.000,80.000,22.000,90.000" size="10.000">b</text>\n'
    '<text>\n</text>\n'
    '</textline>\n'
    '</textbox>\n'
    '<textbox id="1" bbox="40.000,10.000,46.000,20.000" wmode="vertical">\n'
    '<textline bbox="40.000,10.000,46.000,20.000">\n'
    '<text font="F1" bbox="40.000,10.000,46.000,20.000" size="10.000">v</text>\n'
    '<text>\n</text>\n'
    '</textline>\n'
    '</textbox>\n'
    # the right-to-left line: its characters in display order, the line end last
    '<textline bbox="100.000,60.000,112.000,70.000">\n'
    '<text font="F1" bbox="106.000,60.000,112.000,70.000" size="10.000">\u05d1</text>\n'
    '<text font="F1" bbox="100.000,60.000,106.000,70.000" size="10.000">\u05d0</text>\n'
    '<text>\n</text>\n'
    '</textline>\n'
    '<rect linewidth="2" bbox="0.000,0.000,50.000,50.000" />\n'
    '<curve linewidth="1" bbox="0.000,0.000,20.000,10.000" '
    'pts="0.000,0.000,10.000,10.000,20.000,0.000"/>\n'
    '<image width="50" height="30" />\n'
    '<figure name="F&lt;&amp;&gt;" bbox="60.000,20.000,90.000,40.000">\n'
    '<text font="ABCDEF+F&amp;2" bbox="62.000,22.000,68.000,32.000" size="10.000">x</text>\n'
    '</figure>\n'
    '<layout>\n'
    '<textgroup bbox="10.000,10.000,46.000,90.000">\n'
    '<textbox id="0" bbox="10.000,80.000,22.000,90.000" />\n'
    '<textgroup bbox="40.000,10.000,46.000,20.000">\n'
    '<textbox id="1" bbox="40.000,10.000,46.000,20.000" />\n'
    '</textgroup>\n'
    '</textgroup>\n'
    '</layout>\n'
    '</page>\n'
    '<page id="2" bbox="0.000,0.000,200.000,100.000" rotate="0">\n'
    '</page>\n'
    '</pages>\n'
)

HTML_HEAD = (
    '<html><head>\n'
    '<meta http-equiv="Content-Type" content="text/html; charset=utf-8">\n'
    '</head><body>\n'
)

# Default settings: page frames and anchors; boxes as divisions with their text, no frames.
HTML_NORMAL = (
    HTML_HEAD
    + '<span style="position:absolute; border: gray 1px solid; left:0px; top:50px; '
    'width:200px; height:100px;"></span>\n'
    '<div style="position:absolute; top:50px;"><a name="1">Page 1</a></div>\n'
    '<div style="position:absolute; border: textbox 1px solid; writing-mode:lr-tb; left:10px; '
    'top:60px; width:12px; height:10px;">ab\n</div>'
    '<div style="position:absolute; border: textbox 1px solid; writing-mode:tb-rl; left:40px; '
    'top:130px; width:6px; height:10px;">v\n</div>'
    '<span style="position:absolute; border: black 1px solid; left:0px; top:140px; '
    'width:20px; height:10px;"></span>\n'
    '<img src="Im&lt;1&gt;" border="1" style="position:absolute; left:100px; top:110px;" '
    'width="50" height="30" />\n'
    '<div style="position:absolute; border: figure 1px solid; writing-mode:lr-tb; left:60px; '
    'top:110px; width:30px; height:20px;">'
    '<span style="font-family: F&amp;2; font-size:10px">x</span></div>'
    # the second page: 100 high, 50 below the first
    '<span style="position:absolute; border: gray 1px solid; left:0px; top:200px; '
    'width:200px; height:100px;"></span>\n'
    '<div style="position:absolute; top:200px;"><a name="2">Page 2</a></div>\n'
    '<div style="position:absolute; top:0px;">Page: <a href="#1">1</a>, <a href="#2">2</a>'
    '</div>\n'
    '</body></html>\n'
)

# Exact mode with the debug maps: frames for every kind, box numbers, no box text, loose
# characters placed one by one, group frames.
HTML_EXACT_DEBUG = (
    HTML_HEAD
    + '<span style="position:absolute; border: gray 1px solid; left:0px; top:50px; '
    'width:200px; height:100px;"></span>\n'
    '<div style="position:absolute; top:50px;"><a name="1">Page 1</a></div>\n'
    '<span style="position:absolute; border: cyan 1px solid; left:10px; top:60px; '
    'width:12px; height:10px;"></span>\n'
    '<span style="position:absolute; color:blue; left:10px; top:60px; font-size:20px;">1'
    '</span>\n'
    '<span style="position:absolute; border: cyan 1px solid; left:40px; top:130px; '
    'width:6px; height:10px;"></span>\n'
    '<span style="position:absolute; color:blue; left:40px; top:130px; font-size:20px;">2'
    '</span>\n'
    '<span style="position:absolute; border: magenta 1px solid; left:100px; top:80px; '
    'width:12px; height:10px;"></span>\n'
    '<span style="position:absolute; border: black 1px solid; left:0px; top:140px; '
    'width:20px; height:10px;"></span>\n'
    '<img src="Im&lt;1&gt;" border="1" style="position:absolute; left:100px; top:110px;" '
    'width="50" height="30" />\n'
    '<div style="position:absolute; border: figure 1px solid; writing-mode:lr-tb; left:60px; '
    'top:110px; width:30px; height:20px;">'
    '<span style="position:absolute; color:black; left:62px; top:118px; font-size:10px;">x'
    '</span>\n</div>'
    '<span style="position:absolute; border: red 1px solid; left:10px; top:60px; '
    'width:36px; height:80px;"></span>\n'
    '<span style="position:absolute; border: red 1px solid; left:40px; top:130px; '
    'width:6px; height:10px;"></span>\n'
    '<span style="position:absolute; border: gray 1px solid; left:0px; top:200px; '
    'width:200px; height:100px;"></span>\n'
    '<div style="position:absolute; top:200px;"><a name="2">Page 2</a></div>\n'
    '<div style="position:absolute; top:0px;">Page: <a href="#1">1</a>, <a href="#2">2</a>'
    '</div>\n'
    '</body></html>\n'
)


def hocr_word(text, bbox, font="F1", size="10", style=""):
    return (f"<span style='font:\"{font}\"; font-size:{size}; {style}' class='ocrx_word' "
            f"title='bbox {bbox}; x_font {font}; x_fsize {size}'>{text}</span>")


HOCR_HEAD = (
    "<html xmlns='http://www.w3.org/1999/xhtml' xml:lang='en' lang='en' charset='utf-8'>\n"
    "<head>\n"
    "<title></title>\n"
    "<meta http-equiv='Content-Type' content='text/html;charset=utf-8' />\n"
    "<meta name='ocr-system' content='kordune' />\n"
    "  <meta name='ocr-capabilities' content='ocr_page ocr_block ocr_line ocrx_word'/>\n"
    "</head>\n"
    "<body>\n"
)

HOCR = (
    HOCR_HEAD
    + "<div class='ocr_page' id='1' title='bbox 0 0 200 100'>\n"
    "<div class='ocr_block' id='0' title='bbox 10 10 22 20'>\n"
    "<span class='ocr_line' title='bbox 10 10 22 20'>" + hocr_word("ab", "10 10 22 20")
    + "\n</span>\n"
    "</div>\n"
    "<div class='ocr_block' id='1' title='bbox 40 80 46 90'>\n"
    "<span class='ocr_line' title='bbox 40 80 46 90'>" + hocr_word("v", "40 80 46 90")
    + "\n</span>\n"
    "</div>\n"
    # the right-to-left word in display order
    "<span class='ocr_line' title='bbox 100 30 112 40'>"
    + hocr_word("\u05d1\u05d0", "100 30 112 40") + "\n</span>\n"
    # the figure's loose character: its word ends with its page
    + hocr_word("x", "62 68 68 78", font="ABCDEF+F&amp;2") + "</div>\n"
    "<div class='ocr_page' id='2' title='bbox 0 0 200 100'>\n"
    "</div>\n"
    "<!-- comment in the following line to debug -->\n"
    "<!--script src='hocr-viewer.js'></script--></body></html>\n"
)
