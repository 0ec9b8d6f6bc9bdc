#!/usr/bin/python3
"""Writes small Access database files (Jet 4, or Jet 3) for the tests.

    jet_writer.py LAYOUT.json OUT.mdb

LAYOUT is a JSON object:
    {"version": 4,                     # 4 (4 KiB pages, UTF-16 text) or 3 (2 KiB pages, CP949)
     "password": "",                   # the database password, "" for none
     "created": 45000.25,              # creation date as Jet's day number (masks the password)
     "tables": [{"name": "고객코드",
                 "columns": [{"name": "휴대폰번호", "type": "text", "size": 20}, ...],
                 "rows": [["010-1234-5678", ...], ...]}]}

Column types: text (size in characters), long, integer, byte, single, double, currency (a
number or its exact text), datetime, bool.
Values: null, numbers, true/false, text; datetime values as "yyyy-mm-dd hh:nn:ss".
"catalogProps" (optional) maps a table name to the hex bytes of its catalog row's property
block (LvProp), for files whose properties are damaged on purpose.

Only what a reader needs is written: the header page with its RC4-coded region, the system
catalog MSysObjects, one definition page per table, the usage maps and the data pages.
No indexes. Rows are spread over as many data pages as they need; a table with pages past
the reach of an inline usage map (512 pages in Jet 4, 1024 in Jet 3) gets a reference map
and usage map pages.
"""

import datetime
import decimal
import json
import struct
import sys

TYPES = {  # name: (type code, fixed size; 0 for variable)
    "bool": (0x01, 0),
    "byte": (0x02, 1),
    "integer": (0x03, 2),
    "long": (0x04, 4),
    "currency": (0x05, 8),
    "single": (0x06, 4),
    "double": (0x07, 8),
    "datetime": (0x08, 8),
    "text": (0x0A, None),
    "ole": (0x0B, None),
}

HEADER_KEY = bytes([0xC7, 0xDA, 0x39, 0x6B])
JET_EPOCH = datetime.datetime(1899, 12, 30)


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for b in data:
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) & 0xFF])
    return bytes(out)


def jet_date(text):
    moment = datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S")
    delta = moment - JET_EPOCH
    days = delta.days
    fraction = delta.seconds / 86400.0
    # Before the epoch the day part counts back and the time part still counts forward.
    return days + fraction if days >= 0 else days - fraction


class Format:
    def __init__(self, version):
        self.version = version
        self.jet3 = version == 3
        self.page = 2048 if self.jet3 else 4096
        self.data_header = 10 if self.jet3 else 14
        self.row_count_at = 8 if self.jet3 else 12
        self.count_size = 1 if self.jet3 else 2

    def text_bytes(self, text):
        if self.jet3:
            return text.encode("cp949")
        if text and all(0 < ord(c) < 0x100 for c in text):
            return b"\xff\xfe" + text.encode("latin-1")  # the compressed form
        return text.encode("utf-16-le")

    def name_bytes(self, name):
        raw = name.encode("cp949") if self.jet3 else name.encode("utf-16-le")
        return (struct.pack("<B", len(raw)) if self.jet3 else struct.pack("<H", len(raw))) + raw


class Column:
    def __init__(self, layout, number, fmt):
        self.name = layout["name"]
        self.kind = layout["type"]
        self.code, size = TYPES[self.kind]
        self.number = number
        self.fixed = size is not None
        if self.kind == "text":
            chars = layout.get("size", 255)
            self.length = chars if fmt.jet3 else chars * 2
        elif self.kind == "ole":
            self.length = 0
        elif self.kind == "bool":
            self.length = 1
        else:
            self.length = size
        self.fixed_offset = 0
        self.var_number = 0

    def encode(self, value, fmt):
        if self.kind == "text":
            return fmt.text_bytes(str(value))
        if self.kind == "ole":
            # Kept inline: the 12-byte long-value header with its "in this row" flag, then
            # the bytes (given as hex).
            data = bytes.fromhex(value)
            return struct.pack("<I", len(data) | 0x80000000) + bytes(8) + data
        if self.kind == "byte":
            return struct.pack("<B", value)
        if self.kind == "integer":
            return struct.pack("<h", value)
        if self.kind == "long":
            return struct.pack("<i", value)
        if self.kind == "currency":  # a number, or its exact text
            return struct.pack("<q", int(decimal.Decimal(str(value)) * 10000))
        if self.kind == "single":
            return struct.pack("<f", value)
        if self.kind == "double":
            return struct.pack("<d", value)
        if self.kind == "datetime":
            return struct.pack("<d", jet_date(value))
        raise ValueError(self.kind)


class Table:
    def __init__(self, layout, fmt, system=False):
        self.name = layout["name"]
        self.system = system
        self.columns = [Column(c, i, fmt) for i, c in enumerate(layout["columns"])]
        self.rows = layout["rows"]
        offset = 0
        var = 0
        for c in self.columns:
            if c.kind == "bool":
                c.fixed_offset = 0
            elif c.fixed:
                c.fixed_offset = offset
                offset += c.length
            else:
                c.var_number = var
                var += 1
        self.fixed_size = offset
        self.var_columns = [c for c in self.columns if not c.fixed]
        self.tdef_page = 0
        self.map_row = 0
        self.data_pages = []

    def encode_row(self, row, fmt):
        n = len(self.columns)
        fixed = bytearray(self.fixed_size)
        mask = bytearray((n + 7) // 8)
        for c, v in zip(self.columns, row):
            if c.kind == "bool":
                present = bool(v)
            else:
                present = v is not None
            if present:
                mask[c.number // 8] |= 1 << (c.number % 8)
            if c.fixed and c.kind != "bool" and v is not None:
                fixed[c.fixed_offset:c.fixed_offset + c.length] = c.encode(v, fmt)
        out = bytearray(struct.pack("<B", n) if fmt.jet3 else struct.pack("<H", n))
        out += fixed
        if not self.var_columns:
            return bytes(out + mask)
        offsets = []
        for c in self.var_columns:
            offsets.append(len(out))
            v = row[c.number]
            if v is not None:
                out += c.encode(v, fmt)
        eod = len(out)
        pack = (lambda x: struct.pack("<B", x)) if fmt.jet3 else (lambda x: struct.pack("<H", x))
        if fmt.jet3 and eod + len(offsets) + 2 + len(mask) > 255:
            raise ValueError("a Jet 3 row this long needs a jump table; keep rows short")
        out += pack(eod)
        for o in reversed(offsets):
            out += pack(o)
        out += pack(len(offsets))
        out += mask
        return bytes(out)


def data_page(fmt, tdef_page, rows):
    page = bytearray(fmt.page)
    end = fmt.page
    offsets = []
    for r in rows:
        end -= len(r)
        page[end:end + len(r)] = r
        offsets.append(end)
    header = fmt.data_header + 2 * len(rows)
    free = end - header
    if free < 0:
        raise ValueError("rows do not fit on a page")
    page[0] = 0x01
    page[1] = 0x01
    struct.pack_into("<H", page, 2, free)
    struct.pack_into("<I", page, 4, tdef_page)
    struct.pack_into("<H", page, fmt.row_count_at, len(rows))
    for i, o in enumerate(offsets):
        struct.pack_into("<H", page, fmt.row_count_at + 2 + 2 * i, o)
    return bytes(page)


def pack_rows(fmt, encoded, max_per_page):
    pages = [[]]
    used = fmt.data_header
    for r in encoded:
        need = len(r) + 2
        if pages[-1] and (used + need > fmt.page or len(pages[-1]) >= max_per_page):
            pages.append([])
            used = fmt.data_header
        pages[-1].append(r)
        used += need
    return pages if encoded else []


def inline_map_bytes(fmt):
    return 128 if fmt.jet3 else 64


def fits_inline(fmt, pages):
    return all(p < inline_map_bytes(fmt) * 8 for p in pages)


def reference_bits(fmt):
    # A usage map page (type 0x05) has a 4-byte header, then the bitmap.
    return (fmt.page - 4) * 8


def usage_map(fmt, pages, map_pages=None):
    """A table's usage map row: inline (type 0) when every page fits its bitmap, otherwise
    a reference map (type 1) whose slot n names the page mapping pages n*bits and on."""
    if map_pages is None:
        bitmap = bytearray(inline_map_bytes(fmt))
        for p in pages:
            if p >= len(bitmap) * 8:
                raise ValueError("more pages than one inline usage map covers")
            bitmap[p // 8] |= 1 << (p % 8)
        return b"\x00" + struct.pack("<I", 0) + bytes(bitmap)
    slots = [0] * (inline_map_bytes(fmt) // 4 + 1)
    for index, page in map_pages.items():
        if index >= len(slots):
            raise ValueError("more pages than a reference usage map covers")
        slots[index] = page
    return b"\x01" + b"".join(struct.pack("<I", s) for s in slots)


def map_pages_needed(fmt, pages):
    return sorted({p // reference_bits(fmt) for p in pages})


def usage_map_page(fmt, pages, index):
    page = bytearray(fmt.page)
    page[0] = 0x05
    page[1] = 0x01
    bits = reference_bits(fmt)
    for p in pages:
        if p // bits == index:
            bit = p % bits
            page[4 + bit // 8] |= 1 << (bit % 8)
    return bytes(page)


def tdef_page(fmt, table, usage_row, free_row):
    jet3 = fmt.jet3
    body = bytearray()
    n = len(table.columns)
    if jet3:
        body += struct.pack("<I", 0)  # length, set below
        body += struct.pack("<I", len(table.rows))
        body += struct.pack("<I", 0)
        body += struct.pack("<B", 0x53 if table.system else 0x4E)
        body += struct.pack("<HHH", n, len(table.var_columns), n)
        body += struct.pack("<II", 0, 0)
        body += struct.pack("<II", usage_row, free_row)
        for c in table.columns:
            body += struct.pack("<B", c.code)
            body += struct.pack("<HHH", c.number, c.var_number, c.number)
            body += struct.pack("<H", 0x0412)  # sort order
            body += struct.pack("<H", 949 if c.kind == "text" else 0)
            body += struct.pack("<H", 0)
            body += struct.pack("<B", 0x03 if c.fixed else 0x02)
            body += struct.pack("<HH", c.fixed_offset, c.length)
    else:
        body += struct.pack("<I", 0)
        body += struct.pack("<I", 0)
        body += struct.pack("<I", len(table.rows))
        body += struct.pack("<I", 0)
        body += struct.pack("<B", 1) + bytes(3)
        body += struct.pack("<I", 0) + bytes(8)
        body += struct.pack("<B", 0x53 if table.system else 0x4E)
        body += struct.pack("<HHH", n, len(table.var_columns), n)
        body += struct.pack("<II", 0, 0)
        body += struct.pack("<II", usage_row, free_row)
        for c in table.columns:
            body += struct.pack("<B", c.code) + bytes(4)
            body += struct.pack("<HHH", c.number, c.var_number, c.number)
            body += struct.pack("<HH", 0x0412 if c.kind == "text" else 0, 0)
            body += struct.pack("<B", 0x03 if c.fixed else 0x02)
            body += struct.pack("<B", 0x01 if c.kind == "text" else 0)
            body += bytes(4)
            body += struct.pack("<HH", c.fixed_offset, c.length)
    for c in table.columns:
        body += fmt.name_bytes(c.name)
    body += b"\xff\xff"
    page = bytearray(fmt.page)
    page[0] = 0x02
    page[1] = 0x01
    used = 8 + len(body)
    if used > fmt.page:
        raise ValueError("table definition does not fit on one page")
    if jet3:
        page[2:4] = b"VC"
    else:
        struct.pack_into("<H", page, 2, fmt.page - used - 8)
    page[8:8 + len(body)] = body
    struct.pack_into("<I", page, 8, used)
    return bytes(page)


def header_page(fmt, password, created):
    page = bytearray(fmt.page)
    page[0:4] = b"\x00\x01\x00\x00"
    page[4:20] = b"Standard Jet DB\x00"
    struct.pack_into("<I", page, 0x14, 0 if fmt.jet3 else 1)
    region = bytearray(126 if fmt.jet3 else 128)

    def put(offset, data):
        region[offset - 0x18:offset - 0x18 + len(data)] = data

    put(0x18, bytes([0, 1, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0]))
    put(0x3C, struct.pack("<H", 949))
    put(0x3E, struct.pack("<I", 0))  # no page encryption
    if fmt.jet3:
        put(0x3A, struct.pack("<H", 0x0412))
        raw = password.encode("cp949")
        if len(raw) > 20:
            raise ValueError("password too long")
        put(0x42, raw.ljust(20, b"\x00"))
    else:
        put(0x6E, struct.pack("<I", 0x0412))
        put(0x72, struct.pack("<d", created))
        raw = password.encode("utf-16-le")
        if len(raw) > 40:
            raise ValueError("password too long")
        mask = struct.pack("<i", int(created))
        raw = raw.ljust(40, b"\x00")
        put(0x42, bytes(b ^ mask[i % 4] for i, b in enumerate(raw)))
    page[0x18:0x18 + len(region)] = rc4(HEADER_KEY, bytes(region))
    return bytes(page)


def write(layout, path):
    fmt = Format(layout.get("version", 4))
    password = layout.get("password", "")
    created = float(layout.get("created", 45000.25))
    max_per_page = int(layout.get("rowsPerPage", 1000))

    user = [Table(t, fmt) for t in layout["tables"]]
    catalog = Table({"name": "MSysObjects",
                     "columns": [{"name": "Id", "type": "long"},
                                 {"name": "ParentId", "type": "long"},
                                 {"name": "Name", "type": "text", "size": 128},
                                 {"name": "Type", "type": "integer"},
                                 {"name": "Flags", "type": "long"},
                                 {"name": "LvProp", "type": "ole"}],
                     "rows": []}, fmt, system=True)
    tables = [catalog] + user
    # Pages: 0 header, 1 global map, 2 catalog definition, 3 usage maps, then one definition
    # page per user table, then the data pages.
    catalog.tdef_page = 2
    for i, t in enumerate(user):
        t.tdef_page = 4 + i
    catalog.rows = [[2, 0x0F000001, "MSysObjects", 1, -2147483646, None]]
    props = layout.get("catalogProps", {})
    catalog.rows += [[t.tdef_page, 0x0F000001, t.name, 1, 0, props.get(t.name)] for t in user]
    next_page = 4 + len(user)
    pages = {}
    for t in tables:
        encoded = [t.encode_row(r, fmt) for r in t.rows]
        for rows in pack_rows(fmt, encoded, max_per_page):
            pages[next_page] = data_page(fmt, t.tdef_page, rows)
            t.data_pages.append(next_page)
            next_page += 1
    # Tables with pages beyond an inline map's reach get reference maps and their map pages.
    reference_maps = {}
    for t in tables:
        if not fits_inline(fmt, t.data_pages):
            reference_maps[t.name] = {}
            for index in map_pages_needed(fmt, t.data_pages):
                reference_maps[t.name][index] = next_page
                pages[next_page] = usage_map_page(fmt, t.data_pages, index)
                next_page += 1
    map_rows = []
    for t in tables:
        t.map_row = len(map_rows)
        map_rows.append(usage_map(fmt, t.data_pages, reference_maps.get(t.name)))
        map_rows.append(usage_map(fmt, []))
    pages[3] = data_page(fmt, 0, map_rows)
    pages[0] = header_page(fmt, password, created)
    # The global map covers every page of the file, its own map pages included.
    global_refs = None
    if not fits_inline(fmt, range(next_page)):
        count = 0
        while -(-(next_page + count) // reference_bits(fmt)) > count:
            count += 1
        global_refs = {i: next_page + i for i in range(count)}
        next_page += count
        for i, p in global_refs.items():
            pages[p] = usage_map_page(fmt, range(next_page), i)
    pages[1] = data_page(fmt, 1, [usage_map(fmt, range(next_page), global_refs)])
    for t in tables:
        pages[t.tdef_page] = tdef_page(fmt, t, (3 << 8) | t.map_row, (3 << 8) | (t.map_row + 1))
    with open(path, "wb") as out:
        for p in range(next_page):
            out.write(pages[p])


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        layout = json.load(f)
    write(layout, argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
