#!/usr/bin/python3
"""Draws the layers of a tile's DXF as LibreCAD prints them, one panel a use:
the design's layers (PIPS_* and SEPARATOR_*, what a CAM pocket cuts), POCKETS
(what the template's head sweeps) and PASSES (the engraving paths), each
over the grey PICTURE and the green OUTLINE. Each panel is a copy of the file
keeping only its layers' entities (ezdxf), printed at 1:1 by LibreCAD's
dxf2pdf (Qt's offscreen platform) and rasterised by pdftoppm. For the
README's picture of the layers (tools/make-screenshots).

Usage: dxf-layers-picture.py DXF OUT.png
"""

import os
import re
import subprocess
import sys
import tempfile

import ezdxf
from PIL import Image, ImageDraw

SCALE = 24  # pixels of the picture per millimetre
MARGIN = 8
LABEL_HEIGHT = 16
BACKGROUND = (255, 255, 255)
LABEL = (0, 0, 0)
REFERENCE = ("PICTURE", "OUTLINE")


def panels(doc):
    design = [layer.dxf.name for layer in doc.layers if layer.dxf.name.startswith(("PIPS_", "SEPARATOR_"))]
    return [(" and ".join(design) + ": the design, to pocket at each depth", design),
            ("POCKETS: what the template's head sweeps", ["POCKETS"]),
            ("PASSES: the head's centre lines, to engrave", ["PASSES"])]


def printed(source, keep, folder, name):
    """The drawing with only `keep` (and the reference layers), printed by LibreCAD and cropped to its extent."""
    doc = ezdxf.readfile(source)
    # The extent as the program wrote it (ezdxf's save may reset it).
    minimum, maximum = doc.header["$EXTMIN"], doc.header["$EXTMAX"]
    msp = doc.modelspace()
    for e in list(msp):
        if e.dxf.layer not in keep and e.dxf.layer not in REFERENCE:
            msp.delete_entity(e)
    dxf = os.path.join(folder, name + ".dxf")
    doc.saveas(dxf)
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=folder)
    subprocess.run(["librecad", "dxf2pdf", "-s", "1", "-f", "0,0,0,0", dxf], check=True, env=environment,
                   capture_output=True, cwd=folder)
    pdf = os.path.join(folder, name + ".pdf")
    dpi = SCALE * 25.4
    info = subprocess.run(["pdfinfo", pdf], check=True, capture_output=True, text=True).stdout
    page_height = float(re.search(r"Page size:\s+[\d.]+ x ([\d.]+) pts", info).group(1)) / 72 * dpi
    # The drawing's origin lies at the page's lower-left corner.
    left = round(minimum[0] * SCALE) - MARGIN
    top = round(page_height - maximum[1] * SCALE) - MARGIN
    width = round((maximum[0] - minimum[0]) * SCALE) + 2 * MARGIN
    height = round((maximum[1] - minimum[1]) * SCALE) + 2 * MARGIN
    subprocess.run(["pdftoppm", "-r", repr(dpi), "-x", str(max(left, 0)), "-y", str(max(top, 0)), "-W", str(width),
                    "-H", str(height), "-png", "-singlefile", pdf, os.path.join(folder, name)], check=True)
    return Image.open(os.path.join(folder, name + ".png")).convert("RGB")


def main(source, out):
    doc = ezdxf.readfile(source)
    with tempfile.TemporaryDirectory() as folder:
        pictures = [(label, printed(source, keep, folder, "panel%d" % i))
                    for i, (label, keep) in enumerate(panels(doc))]
    width = max(p.size[0] for _, p in pictures)
    height = sum(p.size[1] + LABEL_HEIGHT for _, p in pictures)
    sheet = Image.new("RGB", (width, height), BACKGROUND)
    draw = ImageDraw.Draw(sheet)
    y = 0
    for label, picture in pictures:
        draw.text((MARGIN, y + 2), label, fill=LABEL)
        sheet.paste(picture, (0, y + LABEL_HEIGHT))
        y += picture.size[1] + LABEL_HEIGHT
    sheet.save(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
