#!/usr/bin/python3
"""A SQL Server stand-in for the tests: speaks enough TDS 7.2-7.4 for FreeTDS to log in and run
the statements this system sends, and runs them on SQLite after translating them.

Start:  tds_server.py --user U --password P --database NAME [--database NAME2]
                      [--host 127.0.0.1] [--port 0] [--setup FILE] [--record FILE]
                      [--instance NAME]  (answers the SQL Server Browser on UDP 1434)
Prints "READY <tds port> <control port>" once it listens.

The setup file holds CREATE TABLE and INSERT ... VALUES statements separated by lines "GO".
Every statement a client sends is appended to the record file, one line each:
    kind TAB sql TAB param ...   (param: "type=value", or "type" alone for null;
                                  backslash, tab, CR and LF escaped as \\ \t \r \n)
The control port takes one command a line and answers "OK":
    drop          the next request on any connection is answered by closing the connection
    delay SECONDS every answer waits that long first (0 ends it)
    load FILE     runs another setup file
Statements outside the shapes the system sends are answered with an error naming them.
"""

import argparse
import datetime
import re
import select
import socket
import socketserver
import sqlite3
import struct
import sys
import threading
import time

# Korean_Wansung_CI_AS: LCID 0x412, case-, kana- and width-insensitive, sort id 0.
KOREAN_CI_AS = bytes([0x12, 0x04, 0xD0, 0x00, 0x00])
CODE_PAGES = {0x412: "cp949", 0x409: "cp1252", 0x411: "cp932", 0x804: "gbk"}
SERVER_NAME = "TOLVEXDOUBLE"
TDS_VERSIONS = {0x72090002: "7.2", 0x730A0003: "7.3A", 0x730B0003: "7.3B", 0x74000004: "7.4"}

PKT_BATCH, PKT_RPC, PKT_REPLY, PKT_ATTENTION, PKT_TRANS = 0x01, 0x03, 0x04, 0x06, 0x0E
PKT_LOGIN7, PKT_PRELOGIN = 0x10, 0x12

DONE_MORE, DONE_ERROR, DONE_COUNT, DONE_ATTN = 0x01, 0x02, 0x10, 0x20
CMD_SELECT, CMD_INSERT, CMD_DELETE, CMD_UPDATE, CMD_CREATE, CMD_EXEC = 0xC1, 0xC3, 0xC4, 0xC5, 0xC6, 0xE0


class SqlError(Exception):
    def __init__(self, number, message, severity=16, state=1):
        super().__init__(message)
        self.number, self.message, self.severity, self.state = number, message, severity, state


# ---------------------------------------------------------------------------------------------
# Token writers


def b_varchar(s):
    data = s.encode("utf-16-le")
    return bytes([len(data) // 2]) + data


def us_varchar(s):
    data = s.encode("utf-16-le")
    return struct.pack("<H", len(data) // 2) + data


def env_change(kind, new, old):
    body = bytes([kind]) + b_varchar(new) + b_varchar(old)
    return b"\xE3" + struct.pack("<H", len(body)) + body


def env_collation(collation):
    body = bytes([7, len(collation)]) + collation + b"\x00"
    return b"\xE3" + struct.pack("<H", len(body)) + body


def message_token(token, number, message, severity, state=1, proc=""):
    body = (struct.pack("<iBB", number, state, severity) + us_varchar(message) +
            b_varchar(SERVER_NAME) + b_varchar(proc) + struct.pack("<i", 1))
    return bytes([token]) + struct.pack("<H", len(body)) + body


def error_token(err):
    return message_token(0xAA, err.number, err.message, err.severity, err.state)


def info_token(number, message):
    return message_token(0xAB, number, message, 0)


def done(status, cmd=0, count=0, token=0xFD):
    return bytes([token]) + struct.pack("<HHQ", status, cmd, count)


# ---------------------------------------------------------------------------------------------
# SQL Server behaviour on SQLite

DATETIME_TEXT = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}$")


def is_stored_datetime(v):
    return isinstance(v, str) and DATETIME_TEXT.match(v) is not None


def to_datetime_text(v):
    """A value as a datetime column keeps it, "yyyy-mm-dd hh:mm:ss.fff"."""
    if v is None:
        return None
    text = str(v).strip()
    for fmt in ("%Y-%m-%d %H:%M:%S.%f", "%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%d",
                "%Y%m%d", "%Y/%m/%d", "%Y/%m/%d %H:%M:%S"):
        try:
            d = datetime.datetime.strptime(text, fmt)
            return d.strftime("%Y-%m-%d %H:%M:%S.") + "%03d" % (d.microsecond // 1000)
        except ValueError:
            pass
    raise FunctionError(
        "TDS241:Conversion failed when converting date and/or time from character string.")


class FunctionError(sqlite3.OperationalError):
    """An error raised inside one of the SQL functions; SQLite keeps only a generic text, so
    the message waits here until the statement fails."""
    pending = None

    def __init__(self, message):
        super().__init__(message)
        FunctionError.pending = message


def cp949_bytes(s):
    return s.encode("cp949", errors="replace")


def cut_cp949(s, n):
    # A character whose second byte would fall beyond n is dropped whole.
    return cp949_bytes(s)[:n].decode("cp949", errors="ignore")


def to_number(v):
    if isinstance(v, (int, float)) or v is None:
        return v
    text = str(v).strip()
    try:
        return int(text)
    except ValueError:
        try:
            return float(text)
        except ValueError:
            raise FunctionError(
                "TDS245:Conversion failed when converting the varchar value '%s' to data type int."
                % v)


def t_cmp(a, b):
    """Comparison as SQL Server does it under a CI collation: trailing blanks and letter case
    do not count; text meets a number as a number and a datetime as a datetime."""
    if a is None or b is None:
        return None
    a_num, b_num = isinstance(a, (int, float)), isinstance(b, (int, float))
    if a_num != b_num:
        a, b = to_number(a), to_number(b)
    elif not a_num:
        if is_stored_datetime(a) != is_stored_datetime(b):
            a, b = to_datetime_text(a), to_datetime_text(b)
        a, b = a.rstrip(" ").lower(), b.rstrip(" ").lower()
    return (a > b) - (a < b)


def t_len(v):
    if v is None:
        return None
    return len(str(v).rstrip(" "))


def t_ltrim(v):
    return None if v is None else str(v).lstrip(" ")


def t_rtrim(v):
    return None if v is None else str(v).rstrip(" ")


def t_left(v, n):
    return None if v is None or n is None else str(v)[:max(int(n), 0)]


def t_right(v, n):
    if v is None or n is None:
        return None
    n = int(n)
    return str(v)[-n:] if n > 0 else ""


def t_replace(v, old, new):
    if v is None or old is None or new is None:
        return None
    if old == "":
        return str(v)
    return re.sub(re.escape(str(old)), lambda m: str(new), str(v), flags=re.IGNORECASE)


def t_isnull(a, b):
    return b if a is None else a


def style_datetime(text, style):
    d = datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S.%f")
    if style in (120, 20):
        return d.strftime("%Y-%m-%d %H:%M:%S")
    if style in (121, 21):
        return text
    if style == 112:
        return d.strftime("%Y%m%d")
    if style == 23:
        return d.strftime("%Y-%m-%d")
    hour = d.hour % 12 or 12
    return "%s %2d %d %2d:%02d%s" % (d.strftime("%b"), d.day, d.year, hour, d.minute,
                                     "AM" if d.hour < 12 else "PM")


def t_convert(target, v, style):
    m = re.match(r"^(n?)(var)?char\((\d+)\)$", target)
    if not m:
        raise FunctionError("TDS50000:The test double cannot convert to " + target)
    if v is None:
        return None
    unicode_, varying, n = m.group(1) == "n", m.group(2) is not None, int(m.group(3))
    if isinstance(v, float):
        text = ("%.6g" % v)
    elif isinstance(v, int):
        text = str(v)
    elif is_stored_datetime(v):
        text = style_datetime(v, style if style is not None else 0)
    else:
        text = str(v)
    if unicode_:
        text = text[:n]
        return text if varying else text.ljust(n)
    text = cut_cp949(text, n)
    return text if varying else text + " " * (n - len(cp949_bytes(text)))


def t_pad(v, n, unicode_):
    """What a char(n) or nchar(n) column stores: padded with blanks to its size."""
    if v is None:
        return None
    text = str(v)
    if unicode_:
        return text.ljust(n)
    text = cp949_bytes(text).decode("cp949")
    return text + " " * (n - len(cp949_bytes(text)))


def t_size(v, unicode_):
    if v is None:
        return 0
    text = str(v)
    return len(text.encode("utf-16-le")) // 2 if unicode_ else len(cp949_bytes(text))


def open_database():
    db = sqlite3.connect(":memory:", check_same_thread=False, isolation_level=None)
    db.create_function("t_cmp", 2, t_cmp, deterministic=True)
    db.create_function("t_len", 1, t_len, deterministic=True)
    db.create_function("t_ltrim", 1, t_ltrim, deterministic=True)
    db.create_function("t_rtrim", 1, t_rtrim, deterministic=True)
    db.create_function("t_left", 2, t_left, deterministic=True)
    db.create_function("t_right", 2, t_right, deterministic=True)
    db.create_function("t_replace", 3, t_replace, deterministic=True)
    db.create_function("t_isnull", 2, t_isnull, deterministic=True)
    db.create_function("t_convert", 3, t_convert, deterministic=True)
    db.create_function("t_pad", 3, t_pad, deterministic=True)
    db.create_function("t_size", 2, t_size, deterministic=True)
    db.create_function("t_datetime", 1, to_datetime_text, deterministic=True)
    return db


# ---------------------------------------------------------------------------------------------
# Translation of the system's statements

TOKEN = re.compile(r"""
    (?P<ws>\s+)
  | (?P<str>N?'(?:[^']|'')*')
  | (?P<hex>0[xX][0-9A-Fa-f]+)
  | (?P<num>\d+(?:\.\d+)?)
  | (?P<br>\[[^\]]*\])
  | (?P<param>@\w+)
  | (?P<op><>|>=|<=|!=|[=<>(),.;+\-*/&|%])
  | (?P<id>[^\W\d][\w$#]*)
""", re.VERBOSE | re.UNICODE)

FUNCTIONS = {"len": "t_len", "ltrim": "t_ltrim", "rtrim": "t_rtrim", "left": "t_left",
             "right": "t_right", "replace": "t_replace", "isnull": "t_isnull"}
COMPARISONS = {"=", "<>", "!=", ">=", "<=", ">", "<"}


class Tok:
    def __init__(self, kind, text):
        self.kind, self.text = kind, text

    def kw(self, *words):
        return self.kind == "id" and self.text.lower() in words


def tokenize(sql):
    out, pos = [], 0
    while pos < len(sql):
        m = TOKEN.match(sql, pos)
        if not m:
            raise Unknown()
        pos = m.end()
        if m.lastgroup != "ws":
            out.append(Tok(m.lastgroup, m.group()))
    return out


class Unknown(Exception):
    """The statement is none of the shapes the double knows."""


def split_top(tokens, is_sep):
    parts, depth, current = [], 0, []
    for t in tokens:
        if t.text == "(":
            depth += 1
        elif t.text == ")":
            depth -= 1
        if depth == 0 and is_sep(t):
            parts.append(current)
            current = []
        else:
            current.append(t)
    parts.append(current)
    return parts


def closing(tokens, i):
    depth = 0
    for j in range(i, len(tokens)):
        if tokens[j].text == "(":
            depth += 1
        elif tokens[j].text == ")":
            depth -= 1
            if depth == 0:
                return j
    raise Unknown()


def identifier(t):
    if t.kind == "br":
        return t.text[1:-1]
    if t.kind == "id":
        return t.text
    raise Unknown()


def quote_id(name):
    return '"' + name.replace('"', '""') + '"'


def expr(tokens):
    """A T-SQL expression as SQLite text."""
    out, i = [], 0
    while i < len(tokens):
        t = tokens[i]
        nxt = tokens[i + 1] if i + 1 < len(tokens) else None
        if t.kind in ("id", "br") and nxt is not None and nxt.text == "(":
            end = closing(tokens, i + 1)
            args = split_top(tokens[i + 2:end], lambda x: x.text == ",")
            name = identifier(t).lower()
            if name == "convert" and len(args) in (2, 3):
                target = "".join(x.text for x in args[0]).lower()
                style = expr(args[2]) if len(args) == 3 else "NULL"
                out.append("t_convert('%s', %s, %s)" % (target, expr(args[1]), style))
            elif name in FUNCTIONS:
                out.append("%s(%s)" % (FUNCTIONS[name], ", ".join(expr(a) for a in args)))
            else:
                raise Unknown()
            i = end + 1
            continue
        if t.kind == "id" and t.text.lower() == "dbo" and nxt is not None and nxt.text == ".":
            i += 2
            continue
        if t.kind == "str":
            out.append(t.text[1:] if t.text.startswith("N") else t.text)
        elif t.kind == "hex":
            out.append(str(int(t.text, 16)))
        elif t.kind == "param":
            out.append(":" + t.text[1:])
        elif t.kind == "br":
            out.append(quote_id(t.text[1:-1]))
        elif t.kind == "id":
            if t.text.lower() in ("select", "insert", "update", "delete", "exec", "execute",
                                  "drop", "alter", "create", "union", "into", "declare",
                                  "like", "in", "between", "case", "exists"):
                raise Unknown()
            out.append(t.text if t.text.lower() in ("null", "and", "or", "not", "is")
                       else quote_id(t.text))
        elif t.text == ";":
            raise Unknown()
        else:
            out.append(t.text)
        i += 1
    return " ".join(out)


def condition(tokens):
    """A search condition: comparisons joined by AND and OR, compared the SQL Server way."""
    if not tokens:
        raise Unknown()
    parts = split_top(tokens, lambda t: t.kw("and", "or"))
    if len(parts) > 1:
        joiners = []
        depth = 0
        for t in tokens:
            depth += (t.text == "(") - (t.text == ")")
            if depth == 0 and t.kw("and", "or"):
                joiners.append(t.text.upper())
        out = condition(parts[0])
        for j, p in zip(joiners, parts[1:]):
            out += " %s %s" % (j, condition(p))
        return out
    if tokens[0].kw("not"):
        return "NOT (%s)" % condition(tokens[1:])
    if tokens[0].text == "(" and closing(tokens, 0) == len(tokens) - 1:
        inner = tokens[1:-1]
        if any(t.kw("and", "or") for t in inner) or not any(t.text in COMPARISONS for t in inner):
            return "(%s)" % condition(inner)
    depth = 0
    for i, t in enumerate(tokens):
        depth += (t.text == "(") - (t.text == ")")
        if depth == 0 and t.kind == "op" and t.text in COMPARISONS:
            op = "<>" if t.text == "!=" else t.text
            return "t_cmp(%s, %s) %s 0" % (expr(tokens[:i]), expr(tokens[i + 1:]), op)
    if len(tokens) >= 3 and tokens[-1].kw("null") and tokens[-2].kw("is", "not"):
        return expr(tokens)
    raise Unknown()


class Select:
    """SELECT items FROM table [alias] [WHERE condition]."""

    def __init__(self, tokens):
        if not tokens or not tokens[0].kw("select"):
            raise Unknown()
        i_from = next((i for i, t in enumerate(tokens) if t.kw("from")), None)
        if i_from is None:
            raise Unknown()
        i_where = next((i for i, t in enumerate(tokens) if t.kw("where")), len(tokens))
        source = [t for t in tokens[i_from + 1:i_where]]
        if source and source[0].kw("dbo") and len(source) > 2 and source[1].text == ".":
            source = source[2:]
        if not 1 <= len(source) <= 3 or any(t.kind not in ("id", "br") for t in source
                                             if not t.kw("as")):
            raise Unknown()
        self.table = identifier(source[0])
        self.alias = identifier(source[-1]) if len(source) > 1 else None
        self.items = []
        for item in split_top(tokens[1:i_from], lambda t: t.text == ","):
            if not item or (len(item) == 1 and item[0].text == "*"):
                raise Unknown()
            name = None
            if len(item) >= 3 and item[-2].kw("as"):
                name, item = identifier(item[-1]), item[:-2]
            elif len(item) >= 2 and item[-1].kind in ("id", "br") and item[-2].text != ".":
                name, item = identifier(item[-1]), item[:-1]
            column = None
            bare = [t for t in item if t.text != "."]
            if len(bare) in (1, 2) and all(t.kind in ("id", "br") for t in bare):
                column = identifier(bare[-1])
                name = name or column
            self.items.append((expr(item), name or "", column))
        self.where = condition(tokens[i_where + 1:]) if i_where < len(tokens) else None

    def sql(self):
        text = "SELECT %s FROM %s" % (", ".join(e for e, _, _ in self.items),
                                      quote_id(self.table))
        if self.alias:
            text += " AS " + quote_id(self.alias)
        if self.where:
            text += " WHERE " + self.where
        return text


def parse_column_type(tokens):
    name = tokens[0].text.lower()
    size = None
    if len(tokens) > 1 and tokens[1].text == "(":
        inner = tokens[2:closing(tokens, 1)]
        size = int(inner[0].text) if inner and inner[0].kind == "num" else None
    if name not in ("int", "smallint", "bigint", "tinyint", "bit", "char", "varchar", "nchar",
                    "nvarchar", "datetime", "float", "real", "money", "decimal", "numeric"):
        raise Unknown()
    return name, size


# ---------------------------------------------------------------------------------------------
# The database


class Database:
    def __init__(self):
        self.db = open_database()
        self.lock = threading.RLock()
        self.columns = {}  # table (lower) -> {column (lower): (type, size)}

    def table_exists(self, name):
        row = self.db.execute(
            "SELECT count(*) FROM sqlite_master WHERE type='table' AND lower(name)=lower(?)",
            (name,)).fetchone()
        return row[0] > 0

    def create_table(self, tokens):
        # CREATE TABLE [dbo].[name] ( column type [COLLATE x] [NOT] NULL, ...,
        #   [CONSTRAINT [pk]] PRIMARY KEY [CLUSTERED] (columns) ) [ON [PRIMARY]] [;]
        if len(tokens) < 4 or not (tokens[0].kw("create") and tokens[1].kw("table")):
            raise Unknown()
        i = 2
        if tokens[i].kw("dbo") or tokens[i].text == "[dbo]":
            i += 2
        name = identifier(tokens[i])
        if tokens[i + 1].text != "(":
            raise Unknown()
        end = closing(tokens, i + 1)
        rest = [t for t in tokens[end + 1:] if t.text != ";"]
        if rest and not (len(rest) == 2 and rest[0].kw("on")):
            raise Unknown()
        definitions, columns, key = [], {}, None
        for part in split_top(tokens[i + 2:end], lambda t: t.text == ","):
            if not part:
                raise Unknown()
            if part[0].kw("constraint") or part[0].kw("primary"):
                j = 2 if part[0].kw("constraint") else 0
                if not (part[j].kw("primary") and part[j + 1].kw("key")):
                    raise Unknown()
                j += 2
                if part[j].kw("clustered", "nonclustered"):
                    j += 1
                key = [identifier(t) for t in part[j + 1:closing(part, j)] if t.text != ","]
                continue
            column = identifier(part[0])
            type_, size = parse_column_type(part[1:])
            j = 2 if size is None else 5
            nullable = "NULL"
            while j < len(part):
                if part[j].kw("collate"):
                    j += 2
                elif part[j].kw("not") and j + 1 < len(part) and part[j + 1].kw("null"):
                    nullable, j = "NOT NULL", j + 2
                elif part[j].kw("null"):
                    j += 1
                else:
                    raise Unknown()
            affinity = ("INTEGER" if type_ in ("int", "smallint", "bigint", "tinyint", "bit")
                        else "REAL" if type_ in ("float", "real", "money", "decimal", "numeric")
                        else "TEXT")
            definitions.append("%s %s %s" % (quote_id(column), affinity, nullable))
            columns[column.lower()] = (type_, size)
        if key:
            definitions.append("PRIMARY KEY (%s)" % ", ".join(quote_id(k) for k in key))
        with self.lock:
            self.db.execute("CREATE TABLE %s (%s)" % (quote_id(name), ", ".join(definitions)))
            self.columns[name.lower()] = columns
            self.add_triggers(name, columns)

    def add_triggers(self, table, columns):
        checks, fixes = [], []
        for column, (type_, size) in columns.items():
            q = "NEW." + quote_id(column)
            if type_ in ("char", "varchar", "nchar", "nvarchar") and size:
                unicode_ = 1 if type_.startswith("n") else 0
                checks.append("t_size(%s, %d) > %d" % (q, unicode_, size))
                if type_ in ("char", "nchar"):
                    fixes.append("%s = t_pad(%s, %d, %d)" % (quote_id(column), quote_id(column),
                                                             size, unicode_))
            if type_ == "datetime":
                fixes.append("%s = t_datetime(%s)" % (quote_id(column), quote_id(column)))
        t = quote_id(table)
        for when in ("INSERT", "UPDATE"):
            if checks:
                self.db.execute(
                    "CREATE TRIGGER %s BEFORE %s ON %s WHEN %s BEGIN SELECT RAISE(ABORT, "
                    "'TDS8152:String or binary data would be truncated.'); END"
                    % (quote_id("chk_%s_%s" % (table, when)), when, t, " OR ".join(checks)))
        if fixes:
            self.db.execute(
                "CREATE TRIGGER %s AFTER INSERT ON %s BEGIN UPDATE %s SET %s WHERE rowid = "
                "NEW.rowid; END" % (quote_id("fix_%s" % table), t, t, ", ".join(fixes)))

    def declared(self, table, column):
        return self.columns.get(table.lower(), {}).get((column or "").lower())

    def run_setup(self, text):
        for chunk in re.split(r"^\s*GO\s*$", text, flags=re.MULTILINE | re.IGNORECASE):
            if not chunk.strip():
                continue
            tokens = tokenize(chunk)
            if tokens and tokens[0].kw("create"):
                self.create_table(tokens)
            elif tokens and tokens[0].kw("insert"):
                sql = " ".join(t.text[1:] if t.kind == "str" and t.text.startswith("N")
                               else str(int(t.text, 16)) if t.kind == "hex"
                               else quote_id(t.text[1:-1]) if t.kind == "br" else t.text
                               for t in tokens if t.text != ";")
                with self.lock:
                    self.db.execute(sql)
            else:
                raise SystemExit("setup: only CREATE TABLE and INSERT: " + chunk.strip())


class Result:
    def __init__(self, cmd, count, columns=None, rows=None):
        self.cmd, self.count, self.columns, self.rows = cmd, count, columns, rows


IF_NOT_EXISTS = re.compile(
    r"^\s*if\s+not\s+exists\s*\(\s*select\s+table_name\s+from\s+INFORMATION_SCHEMA\.tables\s+"
    r"where\s+table_name\s*=\s*'([^']+)'\s*\)\s*BEGIN\s+(.*)\s+END\s*;?\s*$",
    re.IGNORECASE | re.DOTALL)
SESSION_SET = re.compile(r"^\s*SET\s+(TEXTSIZE\s+\d+|[A-Z_]+\s+(ON|OFF)|DATEFORMAT\s+\w+)"
                         r"\s*;?\s*$", re.IGNORECASE)


def execute(database, sql, params):
    """Runs one statement of the system; raises SqlError as the server would answer."""
    FunctionError.pending = None
    try:
        return run_statement(database, sql, params)
    except Unknown:
        raise SqlError(50000, "The test double does not know this statement: " + sql)
    except sqlite3.Error as e:
        raise translate_sqlite_error(e)


def translate_sqlite_error(e):
    text = str(e)
    if FunctionError.pending and "user-defined function raised exception" in text:
        text = FunctionError.pending
    FunctionError.pending = None
    m = re.match(r"^TDS(\d+):(.*)$", text)
    if m:
        return SqlError(int(m.group(1)), m.group(2))
    m = re.match(r"no such table: (.*)$", text)
    if m:
        return SqlError(208, "Invalid object name '%s'." % m.group(1))
    m = re.match(r"no such column: (.*)$", text)
    if m:
        return SqlError(207, "Invalid column name '%s'." % m.group(1).split(".")[-1])
    if "UNIQUE constraint failed" in text:
        return SqlError(2627, "Violation of PRIMARY KEY constraint. Cannot insert duplicate key.",
                        14)
    if "NOT NULL constraint failed" in text:
        return SqlError(515, "Cannot insert the value NULL into a column that does not allow "
                        "nulls. INSERT fails.")
    m = re.match(r"table \"?([^\" ]+)\"? already exists", text)
    if m:
        return SqlError(2714, "There is already an object named '%s' in the database."
                        % m.group(1))
    return SqlError(50000, "SQLite: " + text)


def run_statement(database, sql, params):
    if SESSION_SET.match(sql):
        return [Result(0, 0)]
    m = IF_NOT_EXISTS.match(sql)
    if m:
        with database.lock:
            if not database.table_exists(m.group(1)):
                database.create_table(tokenize(m.group(2)))
        return [Result(CMD_CREATE, 0)]
    tokens = tokenize(sql)
    while tokens and tokens[-1].text == ";":
        tokens.pop()
    if not tokens:
        raise Unknown()
    with database.lock:
        if tokens[0].kw("select"):
            select = Select(tokens)
            cursor = database.db.execute(select.sql(), params)
            rows = cursor.fetchall()
            columns = []
            for index, (_, name, column) in enumerate(select.items):
                declared = database.declared(select.table, column) if column else None
                columns.append(column_type(name, declared, [r[index] for r in rows]))
            return [Result(CMD_SELECT, len(rows), columns, rows)]
        if tokens[0].kw("delete"):
            if len(tokens) < 3 or not tokens[1].kw("from"):
                raise Unknown()
            i_where = next((i for i, t in enumerate(tokens) if t.kw("where")), len(tokens))
            target = [t for t in tokens[2:i_where] if t.text != "." and not t.kw("dbo")]
            if len(target) != 1:
                raise Unknown()
            text = "DELETE FROM " + quote_id(identifier(target[0]))
            if i_where < len(tokens):
                text += " WHERE " + condition(tokens[i_where + 1:])
            cursor = database.db.execute(text, params)
            return [Result(CMD_DELETE, cursor.rowcount)]
        if tokens[0].kw("insert"):
            if len(tokens) < 4 or not tokens[1].kw("into"):
                raise Unknown()
            i = 2
            if tokens[i].kw("dbo") or tokens[i].text == "[dbo]":
                i += 2
            table = identifier(tokens[i])
            i += 1
            columns = ""
            if tokens[i].text == "(":
                end = closing(tokens, i)
                names = [identifier(t) for t in tokens[i + 1:end] if t.text != ","]
                columns = " (%s)" % ", ".join(quote_id(n) for n in names)
                i = end + 1
            select = Select(tokens[i:])
            cursor = database.db.execute(
                "INSERT INTO %s%s %s" % (quote_id(table), columns, select.sql()), params)
            return [Result(CMD_INSERT, cursor.rowcount)]
    raise Unknown()


def column_type(name, declared, values):
    """(name, type, size) of a result column: the table's type for a plain column, else
    what the values hold."""
    if declared:
        type_, size = declared
        return (name, type_, size)
    present = [v for v in values if v is not None]
    if present and all(isinstance(v, int) for v in present):
        return (name, "bigint" if any(abs(v) > 2**31 - 1 for v in present) else "int", None)
    if present and all(isinstance(v, (int, float)) for v in present):
        return (name, "float", None)
    texts = [str(v) for v in present]
    try:
        for t in texts:
            t.encode("cp949")
        return (name, "varchar", 8000)
    except UnicodeEncodeError:
        return (name, "nvarchar", 4000)


# ---------------------------------------------------------------------------------------------
# Result sets on the wire


def type_info(type_, size):
    if type_ in ("int", "smallint", "bigint", "tinyint"):
        return b"\x26" + bytes([{"int": 4, "smallint": 2, "bigint": 8, "tinyint": 1}[type_]])
    if type_ == "bit":
        return b"\x68\x01"
    if type_ in ("float", "real", "money", "decimal", "numeric"):
        return b"\x6D\x08"
    if type_ == "datetime":
        return b"\x6F\x08"
    if type_ in ("nchar", "nvarchar"):
        return b"\xE7" + struct.pack("<H", min((size or 4000) * 2, 8000)) + KOREAN_CI_AS
    return b"\xA7" + struct.pack("<H", min(size or 8000, 8000)) + KOREAN_CI_AS


def col_metadata(columns):
    out = b"\x81" + struct.pack("<H", len(columns))
    for name, type_, size in columns:
        out += struct.pack("<IH", 0, 0x0001 | 0x0008) + type_info(type_, size) + b_varchar(name)
    return out


def value_bytes(type_, v):
    if type_ in ("int", "smallint", "bigint", "tinyint", "bit"):
        if v is None:
            return b"\x00"
        n = {"int": 4, "smallint": 2, "bigint": 8, "tinyint": 1, "bit": 1}[type_]
        fmt = {4: "<i", 2: "<h", 8: "<q", 1: "<B"}[n]
        return bytes([n]) + struct.pack(fmt, int(to_number(v)))
    if type_ in ("float", "real", "money", "decimal", "numeric"):
        return b"\x00" if v is None else b"\x08" + struct.pack("<d", float(to_number(v)))
    if type_ == "datetime":
        if v is None:
            return b"\x00"
        d = datetime.datetime.strptime(to_datetime_text(v), "%Y-%m-%d %H:%M:%S.%f")
        days = (d.date() - datetime.date(1900, 1, 1)).days
        ms = ((d.hour * 60 + d.minute) * 60 + d.second) * 1000 + d.microsecond // 1000
        return b"\x08" + struct.pack("<iI", days, round(ms * 300 / 1000))
    if v is None:
        return b"\xFF\xFF"
    text = str(v)
    data = text.encode("utf-16-le") if type_ in ("nchar", "nvarchar") else cp949_bytes(text)
    return struct.pack("<H", len(data)) + data


def result_tokens(result, done_token, final):
    out = b""
    if result.columns is not None:
        out += col_metadata(result.columns)
        for row in result.rows:
            out += b"\xD1" + b"".join(value_bytes(c[1], v) for c, v in zip(result.columns, row))
    status = DONE_COUNT if result.count >= 0 else 0
    if not final:
        status |= DONE_MORE
    return out + done(status, result.cmd, max(result.count, 0), done_token)


# ---------------------------------------------------------------------------------------------
# Reading RPC parameters


class Reader:
    def __init__(self, data, pos=0):
        self.data, self.pos = data, pos

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("short packet")
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def b_varchar(self):
        return self.take(self.u8() * 2).decode("utf-16-le")

    def us_varchar(self):
        return self.take(self.u16() * 2).decode("utf-16-le")

    def done(self):
        return self.pos >= len(self.data)


def code_page(collation):
    lcid = collation[0] | (collation[1] << 8) | ((collation[2] & 0x0F) << 16)
    return CODE_PAGES.get(lcid, "cp1252")


def read_plp(r):
    total = struct.unpack("<Q", r.take(8))[0]
    if total == 0xFFFFFFFFFFFFFFFF:
        return None
    data = b""
    while True:
        n = r.u32()
        if n == 0:
            return data
        data += r.take(n)


def read_param(r):
    """(type name, python value) of one RPC parameter."""
    t = r.u8()
    fixed = {0x30: ("tinyint", 1, "<B"), 0x34: ("smallint", 2, "<h"), 0x38: ("int", 4, "<i"),
             0x7F: ("bigint", 8, "<q"), 0x32: ("bit", 1, "<B"), 0x3B: ("real", 4, "<f"),
             0x3E: ("float", 8, "<d")}
    if t == 0x1F:
        return ("null", None)
    if t in fixed:
        name, n, fmt = fixed[t]
        return (name, struct.unpack(fmt, r.take(n))[0])
    if t in (0x26, 0x68, 0x6D, 0x6F, 0x6E, 0x24):
        r.u8()
        n = r.u8()
        if n == 0:
            return ({0x26: "int", 0x68: "bit", 0x6D: "float", 0x6F: "datetime", 0x6E: "money",
                     0x24: "uniqueidentifier"}[t], None)
        data = r.take(n)
        if t == 0x26:
            return ({1: "tinyint", 2: "smallint", 4: "int", 8: "bigint"}[n],
                    struct.unpack({1: "<B", 2: "<h", 4: "<i", 8: "<q"}[n], data)[0])
        if t == 0x68:
            return ("bit", data[0])
        if t == 0x6D:
            return ("float", struct.unpack("<f" if n == 4 else "<d", data)[0])
        if t == 0x6E:
            if n == 4:
                return ("money", struct.unpack("<i", data)[0] / 10000)
            hi, lo = struct.unpack("<iI", data)
            return ("money", ((hi << 32) | lo) / 10000)
        if t == 0x6F:
            if n == 4:
                days, minutes = struct.unpack("<HH", data)
                d = datetime.datetime(1900, 1, 1) + datetime.timedelta(days=days, minutes=minutes)
            else:
                days, ticks = struct.unpack("<iI", data)
                d = datetime.datetime(1900, 1, 1) + datetime.timedelta(
                    days=days, milliseconds=round(ticks * 10 / 3))
            return ("datetime", to_datetime_text(d.strftime("%Y-%m-%d %H:%M:%S.%f")))
        return ("uniqueidentifier", data.hex())
    if t in (0x6A, 0x6C):
        r.u8()
        r.u8()
        scale = r.u8()
        n = r.u8()
        if n == 0:
            return ("decimal", None)
        data = r.take(n)
        value = int.from_bytes(data[1:], "little") * (1 if data[0] == 1 else -1)
        return ("decimal", value if scale == 0 else value / (10 ** scale))
    if t in (0xA7, 0xAF, 0xE7, 0xEF, 0xA5, 0xAD):
        maxlen = r.u16()
        collation = r.take(5) if t in (0xA7, 0xAF, 0xE7, 0xEF) else None
        if maxlen == 0xFFFF:
            data = read_plp(r)
        else:
            n = r.u16()
            data = None if n == 0xFFFF else r.take(n)
        name = {0xA7: "varchar", 0xAF: "char", 0xE7: "nvarchar", 0xEF: "nchar",
                0xA5: "varbinary", 0xAD: "binary"}[t]
        if data is None:
            return (name, None)
        if t in (0xE7, 0xEF):
            return (name, data.decode("utf-16-le"))
        if collation is not None:
            return (name, data.decode(code_page(collation)))
        return (name, data.hex())
    if t in (0x23, 0x63, 0x22):
        r.u32()
        collation = r.take(5) if t != 0x22 else None
        n = r.u32()
        if n == 0xFFFFFFFF:
            return ({0x23: "text", 0x63: "ntext", 0x22: "image"}[t], None)
        data = r.take(n)
        if t == 0x63:
            return ("ntext", data.decode("utf-16-le"))
        if t == 0x23:
            return ("text", data.decode(code_page(collation)))
        return ("image", data.hex())
    if t in (0x28, 0x29, 0x2A, 0x2B):
        scale = 0 if t == 0x28 else r.u8()
        n = r.u8()
        name = {0x28: "date", 0x29: "time", 0x2A: "datetime2", 0x2B: "datetimeoffset"}[t]
        if n == 0:
            return (name, None)
        data = r.take(n)
        time_len = {0: 3, 1: 3, 2: 3, 3: 4, 4: 4, 5: 5, 6: 5, 7: 5}[scale]
        seconds = 0.0
        if t != 0x28:
            seconds = int.from_bytes(data[:time_len], "little") / (10 ** scale)
            data = data[time_len:]
        if t == 0x29:
            return (name, str(datetime.timedelta(seconds=seconds)))
        d = datetime.datetime(1, 1, 1) + datetime.timedelta(
            days=int.from_bytes(data[:3], "little"), seconds=seconds)
        return (name, to_datetime_text(d.strftime("%Y-%m-%d %H:%M:%S.%f")))
    raise ValueError("parameter type 0x%02X" % t)


def declared_names(declaration):
    return [m.group(1) for m in re.finditer(r"@(\w+)\s+[A-Za-z]", declaration or "")]


# ---------------------------------------------------------------------------------------------
# The server


class Double:
    def __init__(self, args):
        self.user, self.password = args.user, args.password
        self.databases = args.database
        self.database = Database()
        self.record_path = args.record
        self.record_lock = threading.Lock()
        self.sessions = set()  # logged-in sessions whose logout is not recorded yet
        self.sessions_lock = threading.Lock()
        self.drop_next = False
        self.delay = 0.0
        self.handles = {}
        self.next_handle = 1
        self.handle_lock = threading.Lock()

    def record(self, kind, sql, params):
        if not self.record_path:
            return

        def esc(s):
            return (s.replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r")
                    .replace("\n", "\\n"))
        fields = [kind, esc(sql)]
        for type_, value in params:
            fields.append(type_ if value is None else type_ + "=" + esc(str(value)))
        with self.record_lock, open(self.record_path, "a", encoding="utf-8") as f:
            f.write("\t".join(fields) + "\n")


class Session(socketserver.BaseRequestHandler):
    def setup(self):
        self.double = self.server.double
        self.packet_size = 4096
        self.tds = 0x74000004

    # packets
    def read_message(self):
        data, ptype = b"", None
        while True:
            header = self.recv_exact(8)
            if header is None:
                return None, None
            ptype, status, length = header[0], header[1], struct.unpack(">H", header[2:4])[0]
            body = self.recv_exact(length - 8)
            if body is None:
                return None, None
            data += body
            if status & 0x01:
                return ptype, data

    def recv_exact(self, n):
        buf = b""
        while len(buf) < n:
            chunk = self.request.recv(n - len(buf))
            if not chunk:
                return None
            buf += chunk
        return buf

    def send(self, payload):
        if self.double.delay > 0:
            time.sleep(self.double.delay)
        room = self.packet_size - 8
        chunks = [payload[i:i + room] for i in range(0, len(payload), room)] or [b""]
        for n, chunk in enumerate(chunks):
            last = n == len(chunks) - 1
            header = struct.pack(">BBHHBB", PKT_REPLY, 0x01 if last else 0x00, len(chunk) + 8,
                                 0, (n + 1) % 256, 0)
            self.request.sendall(header + chunk)

    def handle(self):
        try:
            ptype, data = self.read_message()
            if ptype != PKT_PRELOGIN:
                return
            self.send(self.prelogin_reply())
            ptype, data = self.read_message()
            if ptype != PKT_LOGIN7:
                return
            try:
                if self.login(data):
                    self.serve_requests()
            finally:
                self.record_logout()
        except (ConnectionError, OSError):
            pass
        except Exception as e:  # a request the double cannot read: say so, drop the client
            print("tds_server: %r" % e, file=sys.stderr, flush=True)

    def record_logout(self):
        with self.double.sessions_lock:
            if self in self.double.sessions:
                self.double.sessions.discard(self)
                self.double.record("logout", self.database, [])

    def peer_closed(self):
        poller = select.poll()
        poller.register(self.request, select.POLLRDHUP)
        return any(events & (select.POLLRDHUP | select.POLLHUP | select.POLLERR)
                   for _, events in poller.poll(0))

    # A client that closed one session before opening the next has its close in this side's
    # socket before the next login arrives, but the thread serving that session may not have
    # read it yet: the close is recorded first, so the record keeps the client's order.
    def record_closed_sessions(self):
        with self.double.sessions_lock:
            others = [s for s in self.double.sessions if s is not self]
        for session in others:
            if session.peer_closed():
                session.record_logout()

    def serve_requests(self):
        while True:
            ptype, data = self.read_message()
            if ptype is None:
                return
            if self.double.drop_next:
                self.double.drop_next = False
                return
            if ptype == PKT_BATCH:
                self.send(self.batch(data))
            elif ptype == PKT_RPC:
                self.send(self.rpc(data))
            elif ptype == PKT_ATTENTION:
                self.send(done(DONE_ATTN))
            elif ptype == PKT_TRANS:
                self.send(done(0))
            else:
                return

    def prelogin_reply(self):
        options = [(0x00, bytes([15, 0]) + struct.pack(">HH", 2000, 0)),
                   (0x01, b"\x02"),  # encryption not supported
                   (0x02, b"\x00"), (0x03, b""), (0x04, b"\x00")]
        offset = len(options) * 5 + 1
        head, body = b"", b""
        for token, value in options:
            head += struct.pack(">BHH", token, offset + len(body), len(value))
            body += value
        return head + b"\xFF" + body

    def login(self, data):
        r = Reader(data)
        r.take(4)
        version = r.u32()
        packet_size = r.u32()
        r.take(12)
        r.u8()
        flags2 = r.u8()
        r.take(10)

        def field(offset_pos):
            off, n = struct.unpack("<HH", data[offset_pos:offset_pos + 4])
            return data[off:off + n * 2]
        user = field(40).decode("utf-16-le")
        raw_password = field(44)
        password = bytes((((b ^ 0xA5) << 4) & 0xF0) | ((b ^ 0xA5) >> 4)
                         for b in raw_password).decode("utf-16-le")
        database = field(68).decode("utf-16-le")
        sspi_len = struct.unpack("<H", data[80:82])[0]
        if version not in TDS_VERSIONS:
            self.send(error_token(SqlError(
                18452, "The client's TDS version 0x%08X is not supported here." % version, 14))
                + done(DONE_ERROR))
            return False
        self.tds = version
        self.packet_size = max(512, min(packet_size or 4096, 32767))
        self.record_closed_sessions()
        self.double.record("login", database, [("user", user)])
        if (flags2 & 0x80) or sspi_len:
            self.send(error_token(SqlError(
                18452, "Login failed. The login is from an untrusted domain and cannot be used "
                "with Integrated authentication.", 14)) + done(DONE_ERROR))
            return False
        if user != self.double.user or password != self.double.password:
            self.send(error_token(SqlError(18456, "Login failed for user '%s'." % user, 14))
                      + done(DONE_ERROR))
            return False
        current = database or self.double.databases[0]
        if current.lower() not in (d.lower() for d in self.double.databases):
            self.send(error_token(SqlError(
                4060, 'Cannot open database "%s" requested by the login. The login failed.'
                % current, 11)) + error_token(SqlError(18456, "Login failed for user '%s'."
                                                        % user, 14)) + done(DONE_ERROR))
            return False
        reply = (env_change(1, current, "master") +
                 info_token(5701, "Changed database context to '%s'." % current) +
                 env_collation(KOREAN_CI_AS) +
                 env_change(2, "us_english", "") +
                 info_token(5703, "Changed language setting to us_english."))
        ack = (b"\x01" + struct.pack(">I", version) + b_varchar("Microsoft SQL Server") +
               bytes([15, 0, 0x07, 0xD0]))
        reply += b"\xAD" + struct.pack("<H", len(ack)) + ack
        reply += env_change(4, str(self.packet_size), str(self.packet_size))
        reply += done(0)
        self.database = current
        # A session before the client hears so: however slow this thread is afterwards, the
        # client's next login finds it and records its close first.
        with self.double.sessions_lock:
            self.double.sessions.add(self)
        self.send(reply)
        return True

    def skip_headers(self, data):
        if len(data) >= 4:
            total = struct.unpack("<I", data[:4])[0]
            if 4 <= total <= len(data):
                return total
        return 0

    def batch(self, data):
        sql = data[self.skip_headers(data):].decode("utf-16-le")
        self.double.record("batch", sql, [])
        try:
            results = execute(self.double.database, sql, {})
        except SqlError as e:
            return error_token(e) + done(DONE_ERROR)
        out = b""
        for n, result in enumerate(results):
            out += result_tokens(result, 0xFD, n == len(results) - 1)
        return out

    def rpc(self, data):
        r = Reader(data, self.skip_headers(data))
        n = r.u16()
        if n == 0xFFFF:
            proc = {10: "sp_executesql", 11: "sp_prepare", 12: "sp_execute", 13: "sp_prepexec",
                    15: "sp_unprepare"}.get(r.u16(), "proc")
        else:
            proc = r.take(n * 2).decode("utf-16-le")
        r.u16()
        params = []
        while not r.done():
            if r.data[r.pos] in (0x80, 0xFF):
                break
            name = r.b_varchar()
            r.u8()
            type_, value = read_param(r)
            params.append((name, type_, value))
        proc = proc.lower()
        try:
            return self.run_proc(proc, params)
        except SqlError as e:
            return error_token(e) + done(DONE_ERROR, CMD_EXEC, 0, 0xFE)

    def run_proc(self, proc, params):
        tail = b""
        if proc == "sp_executesql":
            sql, declaration, values = params[0][2], params[1][2] if len(params) > 1 else "", params[2:]
        elif proc in ("sp_prepexec", "sp_prepare"):
            declaration, sql, values = params[1][2], params[2][2], params[3:]
            with self.double.handle_lock:
                handle = self.double.next_handle
                self.double.next_handle += 1
                self.double.handles[handle] = (sql, declaration)
            tail = (b"\x79" + struct.pack("<i", 0) + b"\xAC" + struct.pack("<H", 0) +
                    b_varchar(params[0][0]) + b"\x01" + struct.pack("<IH", 0, 0x0001) +
                    b"\x26\x04" + b"\x04" + struct.pack("<i", handle))
            if proc == "sp_prepare":
                self.double.record(proc, sql, [(t, v) for _, t, v in params[3:]])
                return tail + done(0, CMD_EXEC, 0, 0xFE)
        elif proc == "sp_execute":
            handle = params[0][2]
            if handle not in self.double.handles:
                raise SqlError(8179, "Could not find prepared statement with handle %s." % handle)
            sql, declaration = self.double.handles[handle]
            values = params[1:]
        elif proc == "sp_unprepare":
            self.double.handles.pop(params[0][2], None)
            self.double.record(proc, "", [(t, v) for _, t, v in params])
            return b"\x79" + struct.pack("<i", 0) + done(0, CMD_EXEC, 0, 0xFE)
        else:
            self.double.record(proc, "", [(t, v) for _, t, v in params])
            raise SqlError(2812, "Could not find stored procedure '%s'." % proc)
        self.double.record(proc, sql, [(t, v) for _, t, v in values])
        names = declared_names(declaration)
        bound = {}
        for i, (name, _, value) in enumerate(values):
            key = names[i] if i < len(names) else name.lstrip("@")
            bound[key] = value
        results = execute(self.double.database, sql, bound)
        out = b"".join(result_tokens(res, 0xFF, False) for res in results)
        if not tail:
            tail = b"\x79" + struct.pack("<i", 0)
        return out + tail + done(0, CMD_EXEC, 0, 0xFE)


class Control(socketserver.StreamRequestHandler):
    def handle(self):
        double = self.server.double
        for line in self.rfile:
            words = line.decode("utf-8").strip().split(" ", 1)
            if words[0] == "drop":
                double.drop_next = True
            elif words[0] == "delay":
                double.delay = float(words[1])
            elif words[0] == "load":
                try:
                    with open(words[1], encoding="utf-8") as f:
                        double.database.run_setup(f.read())
                except (Exception, SystemExit) as e:
                    self.wfile.write(("FAILED %s\n" % e).encode("utf-8"))
                    self.wfile.flush()
                    continue
            self.wfile.write(b"OK\n")
            self.wfile.flush()


class Browser(socketserver.BaseRequestHandler):
    """SQL Server Browser: tells a client which TCP port serves a named instance."""

    def handle(self):
        data, sock = self.request
        wanted = data[1:].split(b"\x00")[0].decode("ascii", errors="replace")
        if data[:1] != b"\x04" or wanted.lower() != self.server.instance.lower():
            return
        text = ("ServerName;%s;InstanceName;%s;IsClustered;No;Version;15.0.2000.5;tcp;%d;;"
                % (SERVER_NAME, self.server.instance, self.server.tds_port)).encode("ascii")
        sock.sendto(b"\x05" + struct.pack("<H", len(text)) + text, self.client_address)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--database", action="append", required=True)
    parser.add_argument("--setup")
    parser.add_argument("--record")
    parser.add_argument("--instance", help="answer the browser (UDP 1434) for this instance")
    args = parser.parse_args()
    double = Double(args)
    if args.setup:
        with open(args.setup, encoding="utf-8") as f:
            double.database.run_setup(f.read())
    try:
        tds = Server((args.host, args.port), Session)
    except OSError as e:
        print("BIND-FAILED %s" % e, flush=True)
        return 3
    tds.double = double
    if args.instance:
        try:
            browser = socketserver.ThreadingUDPServer((args.host, 1434), Browser)
        except OSError as e:
            print("BIND-FAILED browser %s" % e, flush=True)
            return 3
        browser.instance, browser.tds_port = args.instance, tds.server_address[1]
        threading.Thread(target=browser.serve_forever, daemon=True).start()
    control = Server((args.host, 0), Control)
    control.double = double
    threading.Thread(target=control.serve_forever, daemon=True).start()
    print("READY %d %d" % (tds.server_address[1], control.server_address[1]), flush=True)
    # Ends with the test that started it: when stdin closes.
    threading.Thread(target=tds.serve_forever, daemon=True).start()
    sys.stdin.read()
    return 0


if __name__ == "__main__":
    sys.exit(main())
