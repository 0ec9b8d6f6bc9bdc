#!/usr/bin/python3
"""Writes the SVG sources of the windows' pictures into resources/pictures and lists them in
resources/pictures.qrc. Run it after changing a drawing; its output is committed."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "pictures")
FONT = "Dotum"
pictures = {}


def svg(name, width, height, body):
    pictures[name] = (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'viewBox="0 0 {width} {height}">\n{body}\n</svg>\n')


def text(x, y, content, size=12, fill="#000000", weight="normal", anchor="start",
         style="normal", family=FONT):
    return (f'<text x="{x}" y="{y}" font-family="{family}" font-size="{size}" '
            f'font-weight="{weight}" font-style="{style}" fill="{fill}" '
            f'text-anchor="{anchor}">{content}</text>')


# ---- shared ----------------------------------------------------------------------------
def check_box(name, ticked):
    tick = ('<path d="M3 6.5 L5.5 9 L10 3.5" fill="none" stroke="#2DA843" stroke-width="2" '
            'stroke-linecap="round" stroke-linejoin="round"/>') if ticked else ""
    svg(name, 13, 13,
        '<rect x="0.5" y="0.5" width="12" height="12" fill="#F7F7F7" stroke="#8C8C8C"/>' + tick)


check_box("check_on", True)
check_box("check_off", False)

svg("warning_sign", 21, 22,
    '<path d="M10.5 1.5 L20 20.5 L1 20.5 Z" fill="#FFD200" stroke="#C79A00" '
    'stroke-width="1.2" stroke-linejoin="round"/>'
    '<rect x="9.5" y="7" width="2" height="8" fill="#333333"/>'
    '<rect x="9.5" y="16.5" width="2" height="2" fill="#333333"/>')

svg("program_icon", 32, 32,
    '<rect x="1" y="1" width="30" height="30" rx="6" fill="#2F7FD0"/>'
    '<rect x="1" y="1" width="30" height="14" rx="6" fill="#5AA0E4"/>'
    + text(16, 25, "T", 22, "#FFFFFF", "bold", "middle", family="DejaVu Sans"))


def icon(name, letter):
    svg(name, 16, 16,
        '<rect x="0.5" y="0.5" width="15" height="15" rx="2" fill="#E2E2E2" stroke="#B0B0B0"/>'
        + text(8, 13, letter, 12, "#1F5FB0", "bold", "middle", "italic", family="DejaVu Serif"))


for name, letter in [("icon_vantor", "V"), ("icon_varden", "V"), ("icon_lumorapos", "L"),
                     ("icon_brenvo", "B"), ("icon_zelt", "Z")]:
    icon(name, letter)


# ---- buttons -----------------------------------------------------------------------------
def button(name, width, height, label, face, edge, ink, size, pressed, radius=3,
           gloss=True):
    shift = 1 if pressed else 0
    body = (f'<rect x="0.5" y="0.5" width="{width - 1}" height="{height - 1}" rx="{radius}" '
            f'fill="{face}" stroke="{edge}"/>')
    if gloss:
        body += (f'<rect x="1.5" y="1.5" width="{width - 3}" height="{(height - 3) / 2:.1f}" '
                 f'rx="{max(radius - 1, 0)}" fill="#FFFFFF" fill-opacity="0.18"/>')
    if pressed:
        body += (f'<rect x="1.5" y="1.5" width="{width - 3}" height="{height - 3}" '
                 f'rx="{max(radius - 1, 0)}" fill="none" stroke="#000000" '
                 'stroke-opacity="0.25" stroke-width="1"/>')
    body += text(width / 2 + shift, height / 2 + size * 0.36 + shift, label, size, ink, "bold",
                 "middle")
    svg(name, width, height, body)


for pressed in (False, True):
    suffix = "_pressed" if pressed else ""
    button("upload_button" + suffix, 107, 25, "데이터 업로드",
           "#EDEDED" if pressed else "#FFFFFF", "#A7A7A7", "#666666", 12, pressed, gloss=False)
    button("config_button" + suffix, 108, 39, "환경설정",
           "#6E6E6E" if pressed else "#8C8C8C", "#5A5A5A", "#FFFFFF", 14, pressed)
    for key, label in [("addresslist_button", "주소록보기"), ("payment_button", "문자충전"),
                       ("sendmessage_button", "문자전송")]:
        button(key + suffix, 108, 39, label, "#2A6FAE" if pressed else "#3A8FD6", "#24609A",
               "#FFFFFF", 14, pressed)
    button("detail_button" + suffix, 71, 20, "자세히보기",
           "#EDEDED" if pressed else "#FFFFFF", "#A7A7A7", "#555555", 11, pressed, 2,
           gloss=False)
    button("register_button" + suffix, 106, 25, "회원 가입하기",
           "#D2D2D2" if pressed else "#E8E8E8", "#B4B4B4", "#444444", 12, pressed, 8,
           gloss=not pressed)

svg("dotted_line", 667, 1,
    '<line x1="0" y1="0.5" x2="667" y2="0.5" stroke="#A0A0A0" stroke-width="1" '
    'stroke-dasharray="1 2"/>')


def login_ok(name, face, edge, edge_width, light):
    body = (f'<rect x="{edge_width / 2}" y="{edge_width / 2}" width="{53 - edge_width}" '
            f'height="{44 - edge_width}" rx="4" fill="{face}" stroke="{edge}" '
            f'stroke-width="{edge_width}"/>')
    body += (f'<rect x="{edge_width}" y="{edge_width}" width="{53 - 2 * edge_width}" '
             f'height="{22 - edge_width}" rx="3" fill="{light}" fill-opacity="0.45"/>')
    body += text(26.5, 27, "로그인", 13, "#FFFFFF", "bold", "middle")
    svg(name, 53, 44, body)


login_ok("login_ok", "#2F7FD0", "#2467AD", 1, "#FFFFFF")
login_ok("login_ok_pressed", "#2F7FD0", "#123F70", 3, "#FFFFFF")
login_ok("login_ok_inactive", "#C8C8C8", "#B0B0B0", 1, "#FFFFFF")


# ---- backgrounds -------------------------------------------------------------------------
def upload_background():
    b = ['<rect width="732" height="402" fill="#E6E6E6"/>',
         '<rect x="10.5" y="10.5" width="711" height="299" fill="#FFFFFF" stroke="#BBBBBB"/>',
         '<rect x="11" y="11" width="710" height="52" fill="#93BEDE"/>',
         '<rect x="11" y="61" width="710" height="2" fill="#408DC6"/>',
         '<line x1="366" y1="14" x2="366" y2="59" stroke="#FFFFFF" stroke-opacity="0.45"/>',
         text(43, 41, "등록일", 13, "#FFFFFF", "bold"),
         text(207.5, 41, "~", 14, "#FFFFFF", "bold", "middle"),
         text(399, 41, "최근방문일", 13, "#FFFFFF", "bold"),
         text(590.5, 41, "~", 14, "#FFFFFF", "bold", "middle"),
         '<rect x="0" y="379" width="732" height="23" fill="#BCBCBC"/>',
         '<line x1="0" y1="378.5" x2="732" y2="378.5" stroke="#A8A8A8"/>']
    svg("upload_background", 732, 402, "\n".join(b))


def login_background():
    grey = "#7A7A7A"
    b = ['<rect width="397" height="221" fill="#FFFFFF"/>',
         text(136, 36, "자동로그인", 12, grey),
         text(112, 59, "회원아이디", 12, grey, anchor="end"),
         '<rect x="119.5" y="45.5" width="168" height="22" fill="#FFFFFF" stroke="#B4B4B4"/>',
         text(112, 82, "회원비밀번호", 12, grey, anchor="end"),
         '<rect x="119.5" y="67.5" width="168" height="22" fill="#FFFFFF" stroke="#B4B4B4"/>',
         text(137, 109, "아이디저장", 12, grey),
         text(223, 109, "비밀번호저장", 12, grey),
         '<line x1="16" y1="127.5" x2="381" y2="127.5" stroke="#D4D4D4"/>',
         text(142, 153, "아이디찾기", 12, "#444444", "bold", "middle"),
         '<rect x="193" y="143" width="1" height="12" fill="#D0D0D0"/>',
         text(245, 153, "비밀번호 찾기", 12, "#444444", "bold", "middle"),
         ('<text x="236" y="189" font-family="Dotum" font-size="12" fill="#7A7A7A" '
          'text-anchor="end">* 회원이 아닌 분은 <tspan fill="#E03C3C">회원가입</tspan>'
          '해 주세요.</text>')]
    svg("login_background", 397, 221, "\n".join(b))


def chooser_background():
    b = ['<rect width="732" height="402" fill="#EEEEEE"/>',
         '<rect x="0" y="0" width="732" height="64" fill="#A9D3F2"/>',
         '<rect x="0.5" y="0.5" width="731" height="401" fill="none" stroke="#4F8FC8"/>',
         '<line x1="0" y1="64.5" x2="732" y2="64.5" stroke="#4F8FC8"/>',
         text(368, 45, "Tolvex POS 연동 UPLOADER", 26, "#2A4A66", "bold", "middle").replace(
             "<text ", '<text stroke="#2A4A66" stroke-width="0.9" '),
         text(366, 43, "Tolvex POS 연동 UPLOADER", 26, "#FFFFFF", "bold", "middle").replace(
             "<text ", '<text stroke="#FFFFFF" stroke-width="0.9" ')]
    svg("chooser_background", 732, 402, "\n".join(b))


upload_background()
login_background()
chooser_background()


# ---- settings windows ---------------------------------------------------------------------
# Layout of the settings windows' background (pixels from the client area's top-left corner):
#   upper panel (10,10)-(580,174), title band 25 px: "데이터베이스 연결설정(포스)"
#     product E only: "회원엑셀파일 경로" box (138,48)-(408,70); "DB서버 IP" box (138,80)-(408,102);
#     blue notice on the line y 120
#   lower panel (10,184)-(580,318), title band 25 px: "Tolvex 업로드서버 연결정보"
#     "회원아이디" box (108,218)-(288,240); "회원비밀번호" box (108,248)-(288,270);
#     check captions from x 320 on the lines y 231, 249, 267 (boxes at x 302)
#   the sentence with the web host under the panels is the window's own: the host is a setting.
def settings_background(name, product_e):
    grey = "#666666"
    b = ['<rect width="591" height="389" fill="#E6E6E6"/>']
    for top, bottom, title in [(10, 174, "데이터베이스 연결설정(포스)"),
                               (184, 318, "Tolvex 업로드서버 연결정보")]:
        b.append(f'<rect x="10.5" y="{top + 0.5}" width="570" height="{bottom - top}" '
                 'fill="#FFFFFF" stroke="#BBBBBB"/>')
        b.append(f'<rect x="11" y="{top + 1}" width="569" height="24" fill="#EDEDED"/>')
        b.append(f'<line x1="11" y1="{top + 25.5}" x2="580" y2="{top + 25.5}" stroke="#D2D2D2"/>')
        b.append(text(22, top + 18, title, 12, "#444444", "bold"))
    if product_e:
        b.append(text(130, 64, "회원엑셀파일 경로", 12, grey, anchor="end"))
        b.append('<rect x="138.5" y="48.5" width="270" height="22" fill="#FFFFFF" '
                 'stroke="#A7A7A7"/>')
        b.append(text(130, 96, "DB서버 IP", 12, grey, anchor="end"))
        b.append('<rect x="138.5" y="80.5" width="270" height="22" fill="#FFFFFF" '
                 'stroke="#A7A7A7"/>')
        b.append(text(138, 120, "이컴퓨터가 DB서버일경우 (Local)이나 127.0.0.1로 설정해야 합니다.",
                      12, "#0790C9"))
    b.append(text(100, 234, "회원아이디", 12, grey, anchor="end"))
    b.append('<rect x="108.5" y="218.5" width="180" height="22" fill="#FFFFFF" '
             'stroke="#A7A7A7"/>')
    b.append(text(100, 264, "회원비밀번호", 12, grey, anchor="end"))
    b.append('<rect x="108.5" y="248.5" width="180" height="22" fill="#FFFFFF" '
             'stroke="#A7A7A7"/>')
    for y, caption in [(231, "아이디저장"), (249, "비밀번호저장"), (267, "자동로그인")]:
        b.append(text(320, y, caption, 12, grey))
    svg(name, 591, 389, "\n".join(b))


settings_background("settings_background", False)
settings_background("settings_background_vantor", True)

for pressed in (False, True):
    suffix = "_pressed" if pressed else ""
    button("save_button" + suffix, 85, 34, "설정저장", "#2A6FAE" if pressed else "#3A8FD6",
           "#24609A", "#FFFFFF", 13, pressed)
    button("exit_button" + suffix, 108, 39, "종 료", "#2A6FAE" if pressed else "#3A8FD6",
           "#24609A", "#FFFFFF", 14, pressed)
    button("upload_conn_test_button" + suffix, 227, 25, "업로드 서버연결 테스트",
           "#DCDCDC" if pressed else "#EFEFEF", "#B4B4B4", "#555555", 12, pressed, gloss=False)
    button("conn_test_button" + suffix, 95, 25, "연결테스트", "#DCDCDC" if pressed else "#EFEFEF",
           "#B4B4B4", "#555555", 12, pressed, gloss=False)
    shift = 1 if pressed else 0
    svg("path_button" + suffix, 84, 25,
        f'<rect x="0.5" y="0.5" width="83" height="24" rx="3" '
        f'fill="{"#DCDCDC" if pressed else "#EFEFEF"}" stroke="#B4B4B4"/>'
        f'<circle cx="{14 + shift}" cy="{11 + shift}" r="4.5" fill="none" stroke="#555555" '
        'stroke-width="1.6"/>'
        f'<line x1="{17.2 + shift}" y1="{14.2 + shift}" x2="{21 + shift}" y2="{18 + shift}" '
        'stroke="#555555" stroke-width="2" stroke-linecap="round"/>'
        + text(51 + shift, 17 + shift, "찾아보기", 12, "#555555", "bold", "middle"))

svg("warning_diamond", 21, 22,
    '<path d="M10.5 1 L20 11 L10.5 21 L1 11 Z" fill="#FFD200" stroke="#C79A00" '
    'stroke-width="1.2" stroke-linejoin="round"/>'
    '<rect x="9.6" y="5.5" width="1.8" height="8" fill="#333333"/>'
    '<rect x="9.6" y="15" width="1.8" height="1.8" fill="#333333"/>')

for name, letter in [("settings_icon_vantor", "V"), ("settings_icon_varden", "V"),
                     ("settings_icon_lumorapos", "L"), ("settings_icon_brenvo", "B"),
                     ("settings_icon_zelt", "Z")]:
    svg(name, 16, 16,
        '<rect x="0.5" y="0.5" width="15" height="15" fill="#E2E2E2" stroke="#B0B0B0"/>'
        + text(8, 13, letter, 12, "#1F5FB0", "bold", "middle", family="DejaVu Sans"))


# ---- help picture: re-saving a workbook as Excel 97-2003 -------------------------------------
def help_picture():
    red = "#E02020"
    b = ['<rect width="893" height="694" fill="#FFFFFF"/>',
         # the Excel window: title bar and ribbon tabs
         '<rect x="0" y="0" width="893" height="30" fill="#DDE8F5"/>',
         text(446, 20, "통합 문서1 - Microsoft Excel", 12, "#333333", anchor="middle"),
         '<rect x="0" y="30" width="893" height="26" fill="#F3F6FA"/>',
         '<rect x="6" y="32" width="52" height="24" fill="#1F7A3A"/>',
         text(32, 49, "파일", 13, "#FFFFFF", "bold", "middle")]
    for x, tab in [(100, "홈"), (150, "삽입"), (210, "페이지 레이아웃"), (330, "수식"),
                   (385, "데이터"), (450, "검토"), (505, "보기")]:
        b.append(text(x, 49, tab, 12, "#333333"))
    # backstage menu
    b.append('<rect x="0" y="56" width="170" height="638" fill="#EAF1E6"/>')
    for i, item in enumerate(["저장", "다른 이름으로 저장", "열기", "닫기", "정보", "최근에 사용한 항목",
                              "새로 만들기", "인쇄", "저장/보내기", "도움말", "옵션", "끝내기"]):
        b.append(text(22, 88 + i * 34, item, 13, "#222222"))
    b.append(f'<rect x="10" y="104" width="152" height="28" fill="none" stroke="{red}" '
             'stroke-width="2.5"/>')
    # the save-as dialog
    b.append('<rect x="230" y="120" width="620" height="520" fill="#F7F7F7" stroke="#8A8A8A"/>')
    b.append('<rect x="230" y="120" width="620" height="28" fill="#DDE8F5"/>')
    b.append(text(244, 139, "다른 이름으로 저장", 13, "#222222", "bold"))
    b.append('<rect x="246" y="162" width="588" height="300" fill="#FFFFFF" stroke="#B8B8B8"/>')
    for i, entry in enumerate(["회원목록(20101015).xls", "회원목록(20101014).xls",
                               "회원정보.xls"]):
        b.append(text(262, 188 + i * 24, entry, 12, "#333333"))
    b.append(text(250, 492, "파일 이름(N):", 12, "#333333"))
    b.append('<rect x="360" y="478" width="470" height="22" fill="#FFFFFF" stroke="#B8B8B8"/>')
    b.append(text(366, 494, "회원목록(20101015).xls", 12, "#333333"))
    b.append(text(250, 524, "파일 형식(T):", 12, "#333333"))
    b.append('<rect x="360" y="510" width="470" height="22" fill="#FFFFFF" stroke="#B8B8B8"/>')
    b.append(text(366, 526, "Excel 통합 문서", 12, "#333333"))
    # the open file-type list
    b.append('<rect x="360" y="532" width="470" height="96" fill="#FFFFFF" stroke="#8A8A8A"/>')
    for i, entry in enumerate(["Excel 통합 문서", "Excel 매크로 사용 통합 문서",
                               "Excel 바이너리 통합 문서", "Excel 97 - 2003 통합 문서"]):
        b.append(text(366, 550 + i * 22, entry, 12, "#333333"))
    b.append('<rect x="362" y="601" width="466" height="22" fill="#CCE4F7"/>')
    b.append(text(366, 616, "Excel 97 - 2003 통합 문서", 12, "#000000", "bold"))
    b.append(f'<rect x="361" y="600" width="468" height="24" fill="none" stroke="{red}" '
             'stroke-width="2.5"/>')
    # the three numbered markers
    for number, (x, y) in enumerate([(74, 43), (178, 118), (846, 612)], start=1):
        b.append(f'<circle cx="{x}" cy="{y}" r="13" fill="{red}" stroke="#FFFFFF" '
                 'stroke-width="2"/>')
        b.append(text(x, y + 6, str(number), 16, "#FFFFFF", "bold", "middle",
                      family="DejaVu Sans"))
    svg("excel_save_as_help", 893, 694, "\n".join(b))


help_picture()


# ---- chooser tiles -------------------------------------------------------------------------
TILES = [(1, "#F26B2F", "반토르"), (2, "#F5B22A", "바르덴"), (3, "#9CC83F", "루모라포스"),
         (4, "#5BB8EA", "카솔POS"), (5, "#9C9C9C", "브렌보"), (6, "#9063C0", "토레미아")]


def shade(colour, factor):
    r, g, b = (int(colour[i:i + 2], 16) for i in (1, 3, 5))
    return "#%02X%02X%02X" % tuple(max(0, min(255, int(c * factor))) for c in (r, g, b))


def inside_rounded(x, y, left, top, width, height, radius):
    cx = min(max(x, left + radius), left + width - radius)
    cy = min(max(y, top + radius), top + height - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def hatch(left, top, width, height, radius, step=4):
    """Fine diagonal lines clipped to a rounded square (the renderer has no patterns)."""
    segments = []
    for offset in range(-height, width + 1, step):
        run = None
        for i in range(0, 2 * (height + 1)):
            t = i / 2
            x, y = left + offset + t, top + height - t
            if left <= x <= left + width and top <= y <= top + height and \
                    inside_rounded(x, y, left, top, width, height, radius - 0.5):
                run = (run[0], (x, y)) if run else ((x, y), (x, y))
        if run and run[0] != run[1]:
            (x1, y1), (x2, y2) = run
            segments.append(f"M{x1:g} {y1:g}L{x2:g} {y2:g}")
    return (f'<path d="{"".join(segments)}" stroke="#AEAEAE" stroke-width="1" '
            'fill="none"/>')


def tile(number, colour, label, pressed):
    b = []
    if pressed:
        b.append('<rect x="1" y="1" width="164" height="128" rx="10" fill="#C6C6C6"/>')
        b.append(hatch(1, 1, 164, 128, 10))
        b.append('<rect x="1" y="1" width="164" height="128" rx="10" fill="none" '
                 'stroke="#9A9A9A"/>')
    dark = shade(colour, 0.8)
    # Back of the folder with its tab, a sheet, then the front.
    b.append(f'<path d="M25 18 L60 18 L68 26 L141 26 L141 108 L25 108 Z" fill="{dark}"/>')
    b.append('<rect x="38.5" y="33.5" width="90" height="50" fill="#FFFFFF" stroke="#CCCCCC"/>')
    b.append('<line x1="47" y1="42.5" x2="118" y2="42.5" stroke="#D8D8D8"/>')
    b.append('<line x1="47" y1="48.5" x2="110" y2="48.5" stroke="#D8D8D8"/>')
    b.append(f'<path d="M21 52 L145 52 L139 112 L27 112 Z" fill="{colour}" stroke="{dark}"/>')
    b.append(text(83, 89, label, 16 if len(label) <= 4 else 14, "#000000", "bold", "middle"))
    b.append('<path d="M134 118 L134 100 L128 100 L140 86 L152 100 L146 100 L146 118 Z" '
             'fill="#2DB24A" stroke="#1E8A36" stroke-width="1"/>')
    svg(f"tile_{number}" + ("_pressed" if pressed else ""), 166, 130, "\n".join(b))


for number, colour, label in TILES:
    tile(number, colour, label, False)
    tile(number, colour, label, True)

os.makedirs(OUT, exist_ok=True)
for name, content in pictures.items():
    with open(os.path.join(OUT, name + ".svg"), "w", encoding="utf-8") as f:
        f.write(content)
with open(os.path.join(HERE, "pictures.qrc"), "w", encoding="utf-8") as f:
    f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n<qresource prefix="/">\n')
    for name in sorted(pictures):
        f.write(f'  <file>pictures/{name}.svg</file>\n')
    f.write('</qresource>\n</RCC>\n')
