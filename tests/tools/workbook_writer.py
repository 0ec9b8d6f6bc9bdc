#!/usr/bin/python3
"""Writes a workbook from a JSON description, with a real writer library, for the tests.

    workbook_writer.py <layout.json> <out-file> <xlwt|openpyxl>

layout: {"sheets": [{"name": "...", "rows": [[cell, ...], ...]}]}; a cell is null (left
empty), a string (a text cell), a number (a number cell) or {"formula": "A1+1", "value": 2}
(a formula; xlwt and openpyxl store no result with it).
"""
import json
import sys


def write_xlwt(layout, out):
    import xlwt
    book = xlwt.Workbook(encoding="utf-8")
    for sheet in layout["sheets"]:
        ws = book.add_sheet(sheet["name"])
        for r, row in enumerate(sheet["rows"]):
            for c, cell in enumerate(row):
                if cell is None:
                    continue
                if isinstance(cell, dict):
                    ws.write(r, c, xlwt.Formula(cell["formula"]))
                else:
                    ws.write(r, c, cell)
    book.save(out)


def write_openpyxl(layout, out):
    import openpyxl
    book = openpyxl.Workbook()
    book.remove(book.active)
    for sheet in layout["sheets"]:
        ws = book.create_sheet(sheet["name"])
        for r, row in enumerate(sheet["rows"]):
            for c, cell in enumerate(row):
                if cell is None:
                    continue
                target = ws.cell(row=r + 1, column=c + 1)
                if isinstance(cell, dict):
                    target.value = "=" + cell["formula"]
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
