/*
 * Builds benchmark input by appending random but repeatable forms to one string until it is long
 * enough. GenerateFormFile encodes the word lists once, seeds one random stream and hands both,
 * with the output string, to the append function of the chosen kind. Each form gets a head, a body
 * and its closing tag, so the text holds whole forms only. All forms draw from the same stream, so
 * an added or removed draw changes what is generated after it.
 */
#include "FormFileGenerator.h"

#include <iconv.h>

#include <stdexcept>
#include <vector>

namespace {

// Encodes UTF-8 text in code page 932.
std::string ToCp932(const std::string& strUtf8) {
    iconv_t h = iconv_open("CP932", "UTF-8");
    if (h == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP932 encoder");
    // CP932 spends at most two bytes on a character and UTF-8 at least one, so twice the input
    // size is enough. For 頁, 3 bytes in, the buffer has 10 bytes, 2 are written, nOut falls to 8
    // and the final resize keeps 2.
    std::string out(strUtf8.size() * 2 + 4, '\0');
    char* pIn = const_cast<char*>(strUtf8.data());
    std::size_t nIn = strUtf8.size();
    char* pOut = out.data();
    std::size_t nOut = out.size();
    const std::size_t r = iconv(h, &pIn, &nIn, &pOut, &nOut);
    // Closed before the result is tested, so that the throw below does not leak the handle.
    iconv_close(h);
    if (r == static_cast<std::size_t>(-1)) throw std::runtime_error("text not encodable in CP932");
    out.resize(out.size() - nOut);
    return out;
}

std::vector<std::string> Encode(std::initializer_list<const char*> words) {
    std::vector<std::string> v;
    for (const char* w : words) v.push_back(ToCp932(w));
    return v;
}

class CRandom {
public:
    explicit CRandom(unsigned nSeed) : m_nState(nSeed * 2654435761u + 1u) {}
    unsigned Next(unsigned nBound) {
        m_nState = m_nState * 1664525u + 1013904223u;
        // The low bits of a linear congruential generator repeat with short periods, so the lowest
        // eight are dropped. nBound must not be 0, and so Pick needs a non-empty vector.
        return (m_nState >> 8) % nBound;
    }
    template <typename T>
    const T& Pick(const std::vector<T>& v) {
        return v[Next(static_cast<unsigned>(v.size()))];
    }

private:
    unsigned m_nState;
};

// Position matters here: titles[1] heads every invoice, notes[4] goes into the total row, and the
// five headings match COLS=5 of the invoice table.
struct CWords {
    std::vector<std::string> titles = Encode({"月次売上報告書", "請求書", "納品書", "見積書", "発注書", "出荷明細",
                                              "在庫一覧表", "通行経路表", "作業日報", "支払通知書"});
    std::vector<std::string> companies = Encode({"株式会社山田商事", "有限会社佐藤製作所", "東京物産株式会社",
                                                 "北海道運輸株式会社", "ソフト開発センター", "大阪ﾃﾞｰﾀ処理株式会社"});
    std::vector<std::string> items = Encode({"コピー用紙Ａ４", "ボールペン（黒）", "封筒　長形３号", "トナーカートリッジ",
                                             "ファイルボックス", "ホチキス針", "付箋紙", "電卓", "印鑑ケース",
                                             "クリアファイル"});
    std::vector<std::string> notes = Encode({"下記のとおりご請求申し上げます。", "毎度ありがとうございます。",
                                             "お支払期限：翌月末日", "※消費税を含みます", "備考：至急"});
    std::string headings[5] = {ToCp932("品番"), ToCp932("品名"), ToCp932("数量"), ToCp932("単価"), ToCp932("金額")};
    std::string subtotal = ToCp932("小計");
    std::string tax = ToCp932("消費税");
    std::string total = ToCp932("合計（税込）");
    std::string date = ToCp932("発行日");
    std::string page = ToCp932("頁");
};

void AppendHead(std::string& out, CRandom& rnd) {
    out += "[HEAD]\r\n";
    out += rnd.Next(4) == 0 ? "  [PAGE SIZE=A3 DIR=LANDSCAPE PRINT=ON]\r\n" : "  [PAGE SIZE=A4 DIR=PORTRAIT PRINT=ON]\r\n";
    out += "  [MARGIN TOP=15 BOTTOM=15 LEFT=" + std::to_string(15 + rnd.Next(10)) + " RIGHT=15]\r\n";
    out += "[/HEAD]\r\n";
}

void AppendPlainForm(std::string& out, CRandom& rnd, const CWords& w, int nForm) {
    AppendHead(out, rnd);
    out += "[BODY]\r\n";
    const int nPages = 1 + static_cast<int>(rnd.Next(4));
    for (int p = 0; p < nPages; ++p) {
        if (p > 0) out += "[NEWPAGE]\r\n";
        out += "  [TITLE STR=\"" + rnd.Pick(w.titles) + " No." + std::to_string(nForm) +
               "\" FONTSIZE=7 FONTNAME=GOTHIC]\r\n";
        out += "  [TITLE STR=\"" + rnd.Pick(w.companies) + "\" ALIGN=RIGHT VALIGN=12 FONTSIZE=4.5]\r\n";
        const int nLines = 4 + static_cast<int>(rnd.Next(8));
        for (int i = 0; i < nLines; ++i) {
            out += "  [TITLE STR=\"" + rnd.Pick(w.notes) + " " + rnd.Pick(w.items) + "\" ALIGN=LEFT VALIGN=" +
                   std::to_string(24 + i * 7) + ".5 FONTSIZE=\"3.5\"]\r\n";
        }
        if (rnd.Next(3) == 0) out += "  [IMAGE TL=150,5 SIZE=\"30, 12\" SRC=\"logo.bmp\"]\r\n";
        out += "  [TITLE STR=\"" + w.page + " " + std::to_string(p + 1) + "/" + std::to_string(nPages) +
               "\" VALIGN=250 FONTSIZE=3]\r\n";
    }
    out += "[/BODY]\r\n\r\n";
}

void AppendInvoiceTable(std::string& out, CRandom& rnd, const CWords& w, double dTop, int nRows) {
    // Two rows more than nRows: the headings above the items and the total below them.
    out += "  [TABLE ROWS=" + std::to_string(nRows + 2) + " COLS=5 TL=0," + std::to_string(static_cast<int>(dTop)) +
           " BORDER FONTSIZE=3.5]\r\n";
    out += "    [CAPTION STR=\"" + rnd.Pick(w.companies) + "\" ALIGN=LEFT FONTSIZE=4]\r\n";
    out += "    [SIZE COL=20,70,20,30,30 ROW=7]\r\n";
    out += "    [TR BOTTOMLINE=SOLID]";
    for (const std::string& h : w.headings) out += "[TD ALIGN=CENTER FONTNAME=GOTHIC]" + h + "[/TD]";
    out += "[/TR]\r\n";
    long long nSum = 0;
    for (int r = 0; r < nRows; ++r) {
        const int nQty = 1 + static_cast<int>(rnd.Next(99));
        const int nPrice = 50 * (1 + static_cast<int>(rnd.Next(200)));
        nSum += static_cast<long long>(nQty) * nPrice;
        out += "    [TR][TD ALIGN=CENTER]" + std::to_string(1000 + rnd.Next(9000)) + "[/TD][TD]" + rnd.Pick(w.items) +
               "[/TD][TD ALIGN=RIGHT]" + std::to_string(nQty) + "[/TD][TD ALIGN=RIGHT]" + std::to_string(nPrice) +
               "[/TD][TD ALIGN=RIGHT]" + std::to_string(static_cast<long long>(nQty) * nPrice) + "[/TD][/TR]\r\n";
    }
    // The spanned three columns and two cells fill all five. The tenth is added in integers
    // without loss, since each price, and so the sum, is a multiple of 50: 1050 gives 1155.
    out += "    [TR TOPLINE=DASH][TD COLSPAN=3 ROWSPAN=1 RIGHTLINE=NULL]" + w.notes[4] + "[/TD][TD ALIGN=CENTER]" +
           w.total + "[BR]" + w.tax + "[/TD][TD ALIGN=RIGHT VALIGN=BOTTOM]" + std::to_string(nSum * 11 / 10) +
           "[/TD][/TR]\r\n";
    out += "  [/TABLE]\r\n";
}

// The head of an invoice, the body tag and its two titles.
void AppendInvoiceStart(std::string& out, CRandom& rnd, const CWords& w, int nForm) {
    AppendHead(out, rnd);
    out += "[BODY]\r\n";
    out += "  [TITLE STR=\"" + w.titles[1] + "\" FONTSIZE=8]\r\n";
    out += "  [TITLE STR=\"" + w.date + " 2026/" + std::to_string(1 + rnd.Next(12)) + "/" +
           std::to_string(1 + rnd.Next(28)) + "  No." + std::to_string(nForm) +
           "\" ALIGN=RIGHT VALIGN=10 FONTSIZE=3.5]\r\n";
}

void AppendInvoiceForm(std::string& out, CRandom& rnd, const CWords& w, int nForm) {
    AppendInvoiceStart(out, rnd, w, nForm);
    const int nTables = 3 + static_cast<int>(rnd.Next(3));
    double dTop = 20.0;
    for (int t = 0; t < nTables; ++t) {
        // The fourth table starts a second page; with at most five tables there is no third.
        if (t == 3) {
            out += "[NEWPAGE]\r\n";
            dTop = 10.0;
        }
        const int nRows = 4 + static_cast<int>(rnd.Next(5));
        AppendInvoiceTable(out, rnd, w, dTop, nRows);
        // Moves down by one row height more than the table's nRows + 2 rows, plus a gap of 10.
        // With 4 rows that is 7 * 7 + 10 = 59, from 20 to 79.
        dTop += (nRows + 3) * 7.0 + 10.0;
    }
    out += "[/BODY]\r\n\r\n";
}

void AppendBatchInvoice(std::string& out, CRandom& rnd, const CWords& w, int nForm) {
    AppendInvoiceStart(out, rnd, w, nForm);
    AppendInvoiceTable(out, rnd, w, 20.0, 5);
    // 79 is 20 plus seven rows of 7 and a gap of 10, so a change to the row count above must move
    // it.
    AppendInvoiceTable(out, rnd, w, 79.0, 5);
    out += "[/BODY]\r\n\r\n";
}

}  // namespace

// An nMinBytes of 0 gives an empty string, and an unknown kind gives plain forms. For one kind and
// seed a shorter result is a prefix of a longer one, because the size only decides when to stop.
std::string GenerateFormFile(int nKind, std::size_t nMinBytes, unsigned nSeed) {
    const CWords words;
    CRandom rnd(nSeed);
    std::string out;
    out.reserve(nMinBytes + 16384);
    for (int nForm = 1; out.size() < nMinBytes; ++nForm) {
        if (nKind == GEN_INVOICES) {
            AppendInvoiceForm(out, rnd, words, nForm);
        } else if (nKind == GEN_BATCH) {
            AppendBatchInvoice(out, rnd, words, nForm);
        } else {
            AppendPlainForm(out, rnd, words, nForm);
        }
    }
    return out;
}
