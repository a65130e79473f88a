#!/usr/bin/env python3
"""Writes a batch of N invoices as one form file (Shift_JIS, CR LF) and, with
--html, the same invoices as one HTML document with a page break after every
printed page, for a browser to print as PDF.

Every invoice is an A4 page with a title, the customer, a caption and a table
of 26 rows by 6 columns (headings, 22 item rows with dashed row lines, a total
row); every fifth invoice has a second page with its remarks, so that 1,000
invoices make 1,200 pages. The output is the same for the same N.

  make-invoices.py N OUT.ksf [--html OUT.html]
"""

import sys

ITEMS = ["事務用品（ボールペン黒）", "コピー用紙Ａ４　５００枚入", "ホッチキス針　No.10", "クリアファイル　青",
         "封筒　長形３号（白）", "付箋紙　７５×７５ｍｍ", "電卓　１２桁", "トナーカートリッジ"]
CUSTOMERS = ["株式会社山田商事　御中", "有限会社佐藤製作所　御中", "東京物産株式会社　御中", "北海道運輸株式会社　御中"]
HEADERS = ["No.", "品名・規格", "数量", "単位", "単価", "金額"]
WIDTHS = [12, 62, 18, 16, 26, 36]
ALIGNS = ["RIGHT", "LEFT", "RIGHT", "CENTER", "RIGHT", "RIGHT"]


def rows_of(n):
    rows = []
    total = 0
    for r in range(1, 23):
        item = ITEMS[(r + n) % 8] + ("（特別注文品・納期要相談）" if (r + n) % 5 == 0 else "")
        qty = 3 + (r * 7 + n) % 40
        price = 120 + (r * 373 + n * 11) % 9000
        total += qty * price
        rows.append([str(r), item, str(qty), "個" if r % 2 == 0 else "箱", f"￥{price:,}", f"￥{qty * price:,}"])
    return rows, total


def ksf(n):
    rows, total = rows_of(n)
    out = [f"""[HEAD]
[PAGE SIZE=A4 DIR=PORTRAIT PRINT=ON]
[MARGIN TOP=15 LEFT=15 BOTTOM=15 RIGHT=15]
[/HEAD]
[BODY]
[TITLE STR="御　請　求　書" FONTNAME=MINCHO FONTSIZE=8]
[TITLE STR="{CUSTOMERS[n % 4]}" ALIGN=LEFT VALIGN=14 FONTNAME=MINCHO FONTSIZE=5]
[TITLE STR="請求番号 KS-2026-{n:06d}" ALIGN=RIGHT VALIGN=14 FONTNAME=GOTHIC FONTSIZE=3.5]
[TABLE ROWS=24 COLS=6 TL=0,25 BORDER FONTSIZE=3.5]
[CAPTION STR="ご請求明細（税込）" ALIGN=RIGHT FONTNAME=GOTHIC FONTSIZE=3.5]
[SIZE COL={",".join(map(str, WIDTHS))} ROW=8]
[TR]""" + "".join(f"[TD ALIGN=CENTER FONTNAME=GOTHIC]{h}[/TD]" for h in HEADERS) + "[/TR]\n"]
    for row in rows:
        out.append("[TR BOTTOMLINE=DASH]" + "".join(f"[TD ALIGN={a}]{v}[/TD]" for a, v in zip(ALIGNS, row)) + "[/TR]\n")
    out.append(f"[TR TOPLINE=SOLID][TD COLSPAN=4 ALIGN=RIGHT FONTNAME=GOTHIC]小計・消費税（１０％）・合計[/TD]"
               f"[TD COLSPAN=2 ALIGN=RIGHT VALIGN=BOTTOM]￥{total * 11 // 10:,}[/TD][/TR]\n[/TABLE]\n")
    if n % 5 == 4:
        out.append("""[NEWPAGE]
[TITLE STR="備考" ALIGN=LEFT FONTNAME=GOTHIC FONTSIZE=5]
[TABLE ROWS=3 COLS=2 TL=0,12 BORDER FONTSIZE=3.5]
[SIZE COL=40,130 ROW=10]
[TR][TD ALIGN=CENTER]お支払期限[/TD][TD]2027年1月31日[/TD][/TR]
[TR][TD ALIGN=CENTER]お振込先[/TD][TD]ソフト銀行　本店営業部　普通 1234567[/TD][/TR]
[TR][TD ALIGN=CENTER]備考[/TD][TD]納期は受注後およそ二週間です。[BR]ご不明な点は営業部までお問い合わせください。[/TD][/TR]
[/TABLE]
""")
    out.append("[/BODY]\n")
    return "".join(out)


def html_page(body):
    return f'<div class="page">{body}</div>\n'


def html(n):
    rows, total = rows_of(n)
    cols = "".join(f'<col style="width:{w}mm">' for w in WIDTHS)
    head = "".join(f'<th>{h}</th>' for h in HEADERS)
    body = "".join("<tr>" + "".join(f'<td class="{a.lower()}">{v}</td>' for a, v in zip(ALIGNS, row)) + "</tr>"
                   for row in rows)
    page = (f'<h1>御　請　求　書</h1><div class="to">{CUSTOMERS[n % 4]}</div>'
            f'<div class="no">請求番号 KS-2026-{n:06d}</div><div class="cap">ご請求明細（税込）</div>'
            f'<table>{cols}<tr>{head}</tr>{body}<tr class="total"><td colspan="4" class="right">'
            f'小計・消費税（１０％）・合計</td><td colspan="2" class="right">￥{total * 11 // 10:,}</td></tr></table>')
    out = html_page(page)
    if n % 5 == 4:
        out += html_page('<h2>備考</h2><table class="notes"><col style="width:40mm"><col style="width:130mm">'
                         '<tr><td class="center">お支払期限</td><td>2027年1月31日</td></tr>'
                         '<tr><td class="center">お振込先</td><td>ソフト銀行　本店営業部　普通 1234567</td></tr>'
                         '<tr><td class="center">備考</td><td>納期は受注後およそ二週間です。<br>'
                         'ご不明な点は営業部までお問い合わせください。</td></tr></table>')
    return out


STYLE = """<style>
@page { size: A4; margin: 15mm; }
body { margin: 0; font-family: "IPAMincho", serif; font-size: 3.5mm; }
.page { page-break-after: always; position: relative; height: 267mm; }
h1 { font-size: 8mm; text-align: center; margin: 0; font-weight: normal; }
h2 { font-size: 5mm; margin: 0; font-family: "IPAGothic", sans-serif; font-weight: normal; }
.to { font-size: 5mm; margin-top: 6mm; }
.no { font-family: "IPAGothic", sans-serif; text-align: right; }
.cap { font-family: "IPAGothic", sans-serif; text-align: right; margin-top: 2mm; }
table { border-collapse: collapse; table-layout: fixed; }
td, th { border: 0.2mm solid black; height: 7mm; padding: 0 0.5mm; font-weight: normal; }
tr td { border-bottom-style: dashed; }
th { font-family: "IPAGothic", sans-serif; }
.right { text-align: right; } .center { text-align: center; } .left { text-align: left; }
.notes td { height: 9mm; border-bottom-style: solid; }
</style>"""


def main():
    args = sys.argv[1:]
    if len(args) not in (2, 4) or (len(args) == 4 and args[2] != "--html"):
        sys.exit(__doc__)
    count = int(args[0])
    with open(args[1], "wb") as f:
        for n in range(count):
            f.write(ksf(n).replace("\n", "\r\n").encode("cp932"))
    if len(args) == 4:
        with open(args[3], "w", encoding="utf-8") as f:
            f.write(f'<!DOCTYPE html><html lang="ja"><head><meta charset="utf-8">{STYLE}</head><body>\n')
            for n in range(count):
                f.write(html(n))
            f.write("</body></html>\n")


if __name__ == "__main__":
    main()
