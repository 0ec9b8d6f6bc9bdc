#!/usr/bin/python3
"""Zeroes one 4 KiB block of an .xls at places spread evenly over the file and sorts what the
program's own read (the reader program, through tolvex_workbook_damage) makes of each copy:
refused, read whole, or a success with rows or cells missing or changed ("silent").

    damage.py <tolvex_workbook_damage> <scratch-dir> [places=48] [workbook.xls]

Without a workbook, a member list of 60,000 rows (8 columns, Korean names, numbers and phone
numbers) and a second sheet of 2,000 rows is written with xlwt into the scratch folder.
"""
import json
import os
import random
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
WRITER = os.path.join(HERE, "..", "..", "tests", "tools", "workbook_writer.py")


def member_workbook(scratch):
    random.seed(7)
    family, given = "김이박최정강조윤장임한오서신권황안송류홍", "민서준예도하지수현우영진혜은성철희경"
    rows = [["번호", "회원코드", "성명", "성별", "생일", "전화번호", "주소", "휴대전화"]]
    for i in range(1, 60001):
        rows.append([i, "%06d" % i,
                     random.choice(family) + random.choice(given) + random.choice(given),
                     random.choice("남여"), 19500101 + random.randint(0, 500000),
                     "02-%03d-%04d" % (random.randint(100, 999), random.randint(0, 9999)),
                     "서울시 %s %d번지" % (random.choice(["강남구", "마포구", "종로구", "송파구"]),
                                         random.randint(1, 999)),
                     "010%08d" % random.randint(0, 99999999)])
    other = [["메모", "값"]] + [["비고%d" % i, i * 1.5] for i in range(1, 2001)]
    layout = os.path.join(scratch, "members.json")
    with open(layout, "w", encoding="utf-8") as f:
        json.dump({"sheets": [{"name": "회원목록", "rows": rows}, {"name": "기타", "rows": other}]},
                  f, ensure_ascii=False)
    out = os.path.join(scratch, "members.xls")
    subprocess.run([sys.executable, WRITER, layout, out, "xlwt"], check=True)
    os.remove(layout)
    return out


def read(tool, path):
    out = subprocess.run([tool, path], capture_output=True, text=True, check=True).stdout
    return out.strip().split(":", 1)[1].strip()


def main():
    tool, scratch = sys.argv[1:3]
    places = int(sys.argv[3]) if len(sys.argv) > 3 else 48
    os.makedirs(scratch, exist_ok=True)
    source = sys.argv[4] if len(sys.argv) > 4 else member_workbook(scratch)
    whole = read(tool, source)
    print("undamaged:", whole)
    blocks = os.path.getsize(source) // 4096
    counts = {"refused": 0, "whole": 0, "silent": 0}
    for i in range(places):
        block = i * blocks // places
        copy = os.path.join(scratch, "damaged-%d.xls" % block)
        shutil.copyfile(source, copy)
        subprocess.run(["dd", "if=/dev/zero", "of=" + copy, "bs=4096", "count=1",
                        "seek=%d" % block, "conv=notrunc", "status=none"], check=True)
        got = read(tool, copy)
        os.remove(copy)
        kind = "refused" if got == "refused" else "whole" if got == whole else "silent"
        counts[kind] += 1
        print("block %5d (offset %9d): %-7s %s" % (block, block * 4096, kind,
                                                  "" if kind == "refused" else got))
    print(counts)


if __name__ == "__main__":
    main()
