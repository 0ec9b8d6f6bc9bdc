#!/usr/bin/python3
"""Writes a workbook from a JSON description, with a real writer library, for the tests.

    workbook_writer.py <layout.json> <out-file> <xlwt|openpyxl>

layout: {"date1904": false, "sheets": [{"name": "...", "chart": false, "rows": [[cell, ...],
...]}]}; a cell is null (left empty), a string (a text cell), a number (a number cell),
{"number": 45063, "format": "yyyy-mm-dd"} (a number with its number format) or
{"formula": "A1+1", "value": 2} (a formula; xlwt and openpyxl store no result with it).
"chart" (xlwt only) puts an embedded chart's substream into the sheet, where Excel puts it:
after the cells, before the sheet's window settings. "small_dimension" (xlwt only) makes the
sheet's DIMENSION record claim two rows of one column, as some writers leave it.
"""
import json
import struct
import sys


def record(rid, data=b""):
    return struct.pack("<HH", rid, len(data)) + data


def chart_substream():
    bof = struct.pack("<HHHHII", 0x0600, 0x0020, 0x0DBB, 0x07CC, 0, 6)
    # A chart holds its series' cached values as cell records after SIINDEX.
    cached = struct.pack("<HHHd", 0, 0, 0, 999.0)
    return (record(0x0809, bof) + record(0x1002, bytes(16)) + record(0x1033)
            + record(0x1065, struct.pack("<H", 2)) + record(0x0203, cached)
            + record(0x1034) + record(0x000A))


def with_chart(get_biff_data):
    def patched():
        data = get_biff_data()
        at = 0
        while at + 4 <= len(data):
            rid, size = struct.unpack_from("<HH", data, at)
            if rid == 0x023E:  # WINDOW2
                break
            at += 4 + size
        return data[:at] + chart_substream() + data[at:]
    return patched


def with_small_dimension(get_biff_data):
    def patched():
        data = get_biff_data()
        at = 0
        while at + 4 <= len(data):
            rid, size = struct.unpack_from("<HH", data, at)
            if rid == 0x0200:  # DIMENSION: first row, last row + 1, first column, last + 1
                small = struct.pack("<IIHHH", 0, 2, 0, 1, 0)
                return data[:at + 4] + small + data[at + 4 + size:]
            at += 4 + size
        return data
    return patched


def write_xlwt(layout, out):
    import xlwt
    book = xlwt.Workbook(encoding="utf-8")
    book.dates_1904 = layout.get("date1904", False)
    styles = {}
    for sheet in layout["sheets"]:
        ws = book.add_sheet(sheet["name"])
        if sheet.get("chart"):
            ws.get_biff_data = with_chart(ws.get_biff_data)
        if sheet.get("small_dimension"):
            ws.get_biff_data = with_small_dimension(ws.get_biff_data)
        for r, row in enumerate(sheet["rows"]):
            for c, cell in enumerate(row):
                if cell is None:
                    continue
                if isinstance(cell, dict) and "formula" in cell:
                    ws.write(r, c, xlwt.Formula(cell["formula"]))
                elif isinstance(cell, dict):
                    fmt = cell["format"]
                    if fmt not in styles:
                        styles[fmt] = xlwt.easyxf(num_format_str=fmt)
                    ws.write(r, c, cell["number"], styles[fmt])
                else:
                    ws.write(r, c, cell)
    book.save(out)


def write_openpyxl(layout, out):
    import openpyxl
    from openpyxl.utils.datetime import CALENDAR_MAC_1904
    book = openpyxl.Workbook()
    if layout.get("date1904"):
        book.epoch = CALENDAR_MAC_1904
    book.remove(book.active)
    for sheet in layout["sheets"]:
        ws = book.create_sheet(sheet["name"])
        for r, row in enumerate(sheet["rows"]):
            for c, cell in enumerate(row):
                if cell is None:
                    continue
                target = ws.cell(row=r + 1, column=c + 1)
                if isinstance(cell, dict) and "formula" in cell:
                    target.value = "=" + cell["formula"]
                elif isinstance(cell, dict):
                    target.value = cell["number"]
                    target.number_format = cell["format"]
                else:
                    target.value = cell
                    if isinstance(cell, str):
                        target.data_type = "s"
    book.save(out)


def main():
    layout_path, out, writer = sys.argv[1:4]
    with open(layout_path, encoding="utf-8") as f:
        layout = json.load(f)
    {"xlwt": write_xlwt, "openpyxl": write_openpyxl}[writer](layout, out)


if __name__ == "__main__":
    main()
