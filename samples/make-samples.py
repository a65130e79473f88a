#!/usr/bin/env python3
"""Writes the Shift_JIS sample form files of this folder.

  monthly-sales.ksf    a sales report of several forms: page breaks, titles
                       in Mincho and Gothic, a summary table per form
  invoice-batch.ksf    a batch of invoices with several tables per form
  stored-invoice.ksf   the invoice batch stored complemented behind the
                       116-byte marker header

Run it from anywhere: python3 samples/make-samples.py
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
MARKER = b"RODAR_INFO_BEGIN"
HEADER_SIZE = 116


def write(name, text):
    data = text.replace("\n", "\r\n").encode("cp932")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
    return data


def monthly_sales():
    branches = [("東京本社", 15230400, 14890000), ("大阪支店", 8123000, 8560200),
                ("名古屋営業所", 4410250, 4002100), ("札幌営業所", 2250000, 2398700)]
    out = []
    for month, (branch, actual, plan) in zip(["４月", "５月", "６月", "７月"], branches):
        out.append(f"""[HEAD]
  [PAGE SIZE=A4 DIR=PORTRAIT PRINT=ON]
  [MARGIN TOP=15 BOTTOM=15 LEFT=20 RIGHT=20]
[/HEAD]
[BODY]
  [TITLE STR="{month}度　月次売上報告書" FONTNAME=MINCHO FONTSIZE=8]
  [TITLE STR="{branch}" ALIGN=RIGHT VALIGN=12 FONTNAME=GOTHIC FONTSIZE=4.5]
  [TITLE STR="作成：営業管理部　ｿﾌﾄｳｪｱ集計" ALIGN=LEFT VALIGN=12 FONTSIZE=3.5]
  [TABLE ROWS=4 COLS=4 TL=0,25 BORDER FONTSIZE=4]
    [CAPTION STR="売上実績（単位：円）" ALIGN=LEFT FONTNAME=GOTHIC]
    [SIZE COL=40,45,45,40 ROW=9]
    [TR BOTTOMLINE=SOLID][TD ALIGN=CENTER]区分[/TD][TD ALIGN=CENTER]実績[/TD][TD ALIGN=CENTER]計画[/TD][TD ALIGN=CENTER]達成率[/TD][/TR]
    [TR][TD]売上高[/TD][TD ALIGN=RIGHT]{actual:,}[/TD][TD ALIGN=RIGHT]{plan:,}[/TD][TD ALIGN=RIGHT]{actual * 100 // plan}%[/TD][/TR]
    [TR][TD]粗利益[/TD][TD ALIGN=RIGHT]{actual * 3 // 10:,}[/TD][TD ALIGN=RIGHT]{plan * 3 // 10:,}[/TD][TD ALIGN=RIGHT]{actual * 100 // plan}%[/TD][/TR]
    [TR TOPLINE=DASH][TD COLSPAN=4 ALIGN=LEFT VALIGN=TOP]所見：前年同月比で推移は安定。[BR]次月は新商品の投入を予定。[/TD][/TR]
  [/TABLE]
[NEWPAGE]
  [TITLE STR="{month}度　明細" ALIGN=LEFT FONTNAME=GOTHIC FONTSIZE=6]
  [TITLE STR="※詳細は別紙「取引先別売上一覧」を参照のこと" ALIGN=LEFT VALIGN=15 FONTSIZE=3.5]
[NEWPAGE]
  [TITLE STR="承認欄" ALIGN=RIGHT FONTNAME=MINCHO FONTSIZE=5]
  [TABLE ROWS=2 COLS=3 TL=100,10 BORDER FONTSIZE=3.5]
    [SIZE COL=23 ROW=6,20]
    [TR][TD ALIGN=CENTER]部長[/TD][TD ALIGN=CENTER]課長[/TD][TD ALIGN=CENTER]担当[/TD][/TR]
    [TR][TD][/TD][TD][/TD][TD][/TD][/TR]
  [/TABLE]
[/BODY]

""")
    return "".join(out)


ITEMS = [("A-1001", "コピー用紙Ａ４（500枚）", 420), ("B-2040", "ボールペン　黒　0.5mm", 110),
         ("C-3307", "封筒　長形３号（100枚）", 780), ("D-0415", "トナーカートリッジ", 12800),
         ("E-5520", "ファイルボックス", 650), ("F-0081", "ホチキス針　No.10", 90)]
CUSTOMERS = ["株式会社山田商事　御中", "有限会社佐藤製作所　御中", "東京物産株式会社　御中"]


def invoice_table(caption, top, lines):
    rows = [f"""  [TABLE ROWS={len(lines) + 2} COLS=5 TL=0,{top} BORDER FONTSIZE=3.5]
    [CAPTION STR="{caption}" ALIGN=LEFT FONTSIZE=4]
    [SIZE COL=22,70,18,30,30 ROW=7]
    [TR BOTTOMLINE=SOLID][TD ALIGN=CENTER FONTNAME=GOTHIC]品番[/TD][TD ALIGN=CENTER FONTNAME=GOTHIC]品名[/TD][TD ALIGN=CENTER FONTNAME=GOTHIC]数量[/TD][TD ALIGN=CENTER FONTNAME=GOTHIC]単価[/TD][TD ALIGN=CENTER FONTNAME=GOTHIC]金額[/TD][/TR]
"""]
    total = 0
    for code, name, price, qty in lines:
        total += price * qty
        rows.append(f"    [TR][TD ALIGN=CENTER]{code}[/TD][TD]{name}[/TD][TD ALIGN=RIGHT]{qty}[/TD]"
                    f"[TD ALIGN=RIGHT]{price:,}[/TD][TD ALIGN=RIGHT]{price * qty:,}[/TD][/TR]\n")
    rows.append(f"    [TR TOPLINE=DASH][TD COLSPAN=3 RIGHTLINE=NULL]※消費税10%を含みます[/TD]"
                f"[TD ALIGN=CENTER]合計[BR](税込)[/TD][TD ALIGN=RIGHT VALIGN=BOTTOM]{total * 11 // 10:,}[/TD][/TR]\n")
    rows.append("  [/TABLE]\n")
    return "".join(rows)


def invoice_batch():
    out = []
    for n, customer in enumerate(CUSTOMERS, start=1):
        lines = [(c, name, price, (n * 7 + i * 3) % 20 + 1) for i, (c, name, price) in enumerate(ITEMS)]
        out.append(f"""[HEAD]
  [PAGE SIZE=A4 DIR=PORTRAIT PRINT={"ON" if n != 2 else "OFF"}]
  [MARGIN TOP=15 BOTTOM=15 LEFT=18 RIGHT=18]
[/HEAD]
[BODY]
  [TITLE STR="請求書" FONTNAME=MINCHO FONTSIZE=9]
  [TITLE STR="{customer}" ALIGN=LEFT VALIGN=14 FONTSIZE=5]
  [TITLE STR="請求番号 2026-{n:04d}　発行日 2026年12月18日" ALIGN=RIGHT VALIGN=14 FONTNAME=GOTHIC FONTSIZE=3.5]
  [TITLE STR="下記のとおりご請求申し上げます。" ALIGN=LEFT VALIGN=22 FONTSIZE=3.5]
{invoice_table("事務用品", 30, lines[:3])}{invoice_table("消耗品", 80, lines[3:])}[NEWPAGE]
  [TITLE STR="請求書（控）" ALIGN=LEFT FONTNAME=GOTHIC FONTSIZE=6]
{invoice_table("お振込先", 15, [("-", "ソフト銀行　本店営業部　普通 1234567", 0, 1)])}  [TABLE ROWS=2 COLS=2 TL=110,60 BORDER]
    [SIZE COL=30 ROW=6,18]
    [TR][TD ALIGN=CENTER]検印[/TD][TD ALIGN=CENTER]受領印[/TD][/TR]
    [TR][TD][/TD][TD][/TD][/TR]
  [/TABLE]
[/BODY]

""")
    return "".join(out)


def main():
    write("monthly-sales.ksf", monthly_sales())
    invoices = write("invoice-batch.ksf", invoice_batch())
    header = MARKER + "保存形式：反転　帳票ファイル ".encode("cp932")
    header = header.ljust(HEADER_SIZE, b" ")
    assert len(header) == HEADER_SIZE
    stored = header + bytes(255 - b for b in invoices)
    with open(os.path.join(HERE, "stored-invoice.ksf"), "wb") as f:
        f.write(stored)


if __name__ == "__main__":
    main()
