/*
 * Turns a print job into lines of text and back, and does the same for the progress report that
 * answers it. The writers escape text fields so that splitting at spaces and line ends is
 * unambiguous, and the readers undo this strictly, refusing a line with a wrong field count or a
 * malformed number. The description is parsed from a complete text in one pass, either up to the
 * count of its forms or to its end line. The report is parsed as it arrives: unfinished lines wait
 * in the reader between calls, and a bad line stops it for good.
 */
#include "cli/PrintJobProtocol.h"

#include <charconv>
#include <limits>

#include "model/Form.h"
#include "model/FormPage.h"

namespace {

// The reader compares the whole first line with this, so a description with any other number after
// the name is refused at once.
constexpr std::string_view kHeader = "kestrin-print-job 1";
// No line of either way comes near this; a longer one is not a report.
constexpr std::size_t kMaxLine = 1 << 20;

// FNV-1a, 64 bits.
class CPrintHash {
public:
    // The closing zero byte marks where a value ends: without it "ab" then "c" would hash the same
    // as "a" then "bc".
    void Add(std::string_view str) {
        for (const char ch : str) Byte(static_cast<unsigned char>(ch));
        Byte(0);
    }
    // Numbers are hashed as decimal text, so the result does not depend on the integer's size or
    // byte order.
    void Add(long long n) { Add(std::to_string(n)); }
    std::uint64_t Get() const { return m_nHash; }

private:
    // FNV-1a needs the XOR before the multiplication; the product wraps modulo 2^64, which
    // unsigned arithmetic defines.
    void Byte(unsigned char ch) {
        m_nHash ^= ch;
        m_nHash *= 0x100000001b3ULL;
    }
    std::uint64_t m_nHash = 0xcbf29ce484222325ULL;
};

// Returns at least one field, so callers may read the first without a size check: an empty line
// gives one empty field. Neighbouring spaces give an empty field between them, and "title " gives
// "title" and "". The views point into the text behind strLine and last only as long as it does.
std::vector<std::string_view> Fields(std::string_view strLine) {
    std::vector<std::string_view> fields;
    std::size_t nStart = 0;
    for (;;) {
        const std::size_t nSpace = strLine.find(' ', nStart);
        fields.push_back(strLine.substr(nStart, nSpace == std::string_view::npos ? std::string_view::npos : nSpace - nStart));
        if (nSpace == std::string_view::npos) return fields;
        nStart = nSpace + 1;
    }
}

template <typename T>
bool Number(std::string_view str, T& n, int nBase = 10) {
    if (str.empty() || str.front() == '+') return false;
    const auto [pEnd, error] = std::from_chars(str.data(), str.data() + str.size(), n, nBase);
    // The number must fill the field: "12x" fails because the parse stops before the end, and a
    // value too large for T fails with an error code.
    return error == std::errc() && pEnd == str.data() + str.size();
}

// Splits off the next whole line of strText from nPos on, without its "\n";
// false when no line ends there.
bool NextLine(std::string_view strText, std::size_t& nPos, std::string_view& strLine) {
    // When no line end is found, nPos and strLine keep their values; Feed relies on this to know
    // how much it has consumed.
    const std::size_t nEnd = strText.find('\n', nPos);
    if (nEnd == std::string_view::npos) return false;
    strLine = strText.substr(nPos, nEnd - nPos);
    nPos = nEnd + 1;
    return true;
}

}  // namespace

std::string EscapeField(std::string_view str) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string strOut;
    strOut.reserve(str.size());
    for (const char ch : str) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the test for
        // 0x20 and below; as unsigned it is copied unchanged. "a b%" becomes "a%20b%25".
        const auto by = static_cast<unsigned char>(ch);
        if (by <= 0x20 || by == 0x7F || by == '%') {
            strOut += '%';
            strOut += kHex[by >> 4];
            strOut += kHex[by & 0x0F];
        } else {
            strOut += ch;
        }
    }
    return strOut;
}

// On false, strOut holds whatever was decoded before the bad byte. Hex digits are accepted in
// either case.
bool UnescapeField(std::string_view str, std::string& strOut) {
    strOut.clear();
    for (std::size_t i = 0; i < str.size(); ++i) {
        const auto by = static_cast<unsigned char>(str[i]);
        if (by <= 0x20 || by == 0x7F) return false;
        if (by != '%') {
            strOut += str[i];
            continue;
        }
        unsigned nValue = 0;
        // Both digits must be there: for "%2" the index i + 2 equals the size and the field is
        // refused, while "%20" gives a space.
        if (i + 2 >= str.size() || !Number(str.substr(i + 1, 2), nValue, 16)) return false;
        strOut += static_cast<char>(nValue);
        i += 2;
    }
    return true;
}

// Both sides must hash the same values in the same order, or an unchanged form would look changed.
// The print range is not part of it; it travels in fields of its own.
std::uint64_t FormPrint(const CForm& form) {
    CPrintHash hash;
    hash.Add(form.GetTitleText());
    hash.Add(form.GetPageCount());
    for (int i = 0; i < form.GetPageCount(); ++i) {
        const CFormPage* pPage = form.GetPage(i);
        hash.Add(pPage != nullptr ? pPage->m_nPaperSize : -1);
        hash.Add(pPage != nullptr ? pPage->m_nOrientation : -1);
    }
    return hash.Get();
}

CPrintJobForm JobFormOf(const CForm& form, int nNumber) {
    // The values are matched to the members of CPrintJobForm by position, so the two orders must
    // change together.
    return {form.m_nSourceOffset, nNumber, form.m_bPrintRange, form.m_nStartPage, form.m_nEndPage, FormPrint(form)};
}

std::string WriteJobForms(const CPrintJobDescription& job) {
    std::string strText(kHeader);
    strText += "\nfile " + EscapeField(job.strFile);
    strText += "\ntitle " + EscapeField(job.strTitle);
    // A 64-bit value takes at most 16 hex digits. to_chars writes no terminating zero, so the text
    // is built from the start and end pointers.
    char achPrint[17];
    for (const CPrintJobForm& form : job.forms) {
        const auto [pEnd, error] = std::to_chars(achPrint, achPrint + sizeof achPrint - 1, form.nPrint, 16);
        strText += "\nform " + std::to_string(form.nOffset) + ' ' + std::to_string(form.nNumber) + ' ' +
                   std::to_string(form.nRange) + ' ' + std::to_string(form.nStart) + ' ' + std::to_string(form.nEnd) +
                   ' ' + std::string(achPrint, error == std::errc() ? pEnd : achPrint);
    }
    // The count closes the forms, so that the child knows they are all in
    // without waiting for the printer.
    return strText + "\nforms " + std::to_string(job.forms.size()) + '\n';
}

std::string WriteJobPrinter(const CPrintJobDescription& job) {
    return "printer " + EscapeField(job.strPrinter) + "\noptions " + std::to_string(job.options.nCopies) + ' ' +
           std::to_string(job.options.nSides) + "\nend\n";
}

std::string WriteJobDescription(const CPrintJobDescription& job) { return WriteJobForms(job) + WriteJobPrinter(job); }

// The search cannot hit inside a path or title, since a line break there is escaped.
std::size_t JobFormsLength(std::string_view strText) {
    // The forms end with the line that counts them.
    const std::size_t nAt = strText.find("\nforms ");
    if (nAt == std::string_view::npos) return nAt;
    // Starts one past the match, which itself begins with a line break; from nAt the search would
    // find that one again.
    const std::size_t nEnd = strText.find('\n', nAt + 1);
    return nEnd == std::string_view::npos ? nEnd : nEnd + 1;
}

namespace {

// Reads the head lines and the forms; with bWhole, the printer's lines and
// the end too, and nothing after them.
bool ReadJob(std::string_view strText, CPrintJobDescription& job, std::string& strError, bool bWhole) {
    // Clears what an earlier read left. After a failure the job may be partly filled and is not to
    // be used.
    job = CPrintJobDescription();
    const auto fail = [&strError](const std::string& strWhy) {
        strError = "the job description " + strWhy;
        return false;
    };
    std::size_t nPos = 0;
    std::string_view strLine;
    if (!NextLine(strText, nPos, strLine) || strLine != kHeader) return fail("is not one");
    // The heads, in their order, each once.
    for (const std::string_view strHead : {std::string_view("file"), std::string_view("title")}) {
        if (!NextLine(strText, nPos, strLine)) return fail("ends early");
        const std::vector<std::string_view> fields = Fields(strLine);
        if (fields.front() != strHead) return fail("has no " + std::string(strHead) + " line");
        std::string& strValue = strHead == "file" ? job.strFile : job.strTitle;
        // An empty title is valid: "title " still splits into two fields, the second empty.
        // "title" without the space is refused.
        if (fields.size() != 2 || !UnescapeField(fields[1], strValue)) {
            return fail("has a bad " + std::string(strHead) + " line");
        }
    }
    // "%00" unescapes to a zero byte, at which system calls would cut the path short.
    if (job.strFile.empty() || job.strFile.find('\0') != std::string::npos) return fail("names no file");
    for (;;) {
        if (!NextLine(strText, nPos, strLine)) return fail("ends early");
        const std::vector<std::string_view> fields = Fields(strLine);
        if (fields.front() == "forms") {
            std::size_t nCount = 0;
            // The count must match the form lines read, so a lost or doubled line is noticed:
            // "forms 2" after one form fails.
            if (fields.size() != 2 || !Number(fields[1], nCount) || nCount != job.forms.size()) {
                return fail("has a bad forms line");
            }
            if (!bWhole) {
                if (nPos != strText.size()) return fail("goes on after its forms");
                break;
            }
            if (!NextLine(strText, nPos, strLine)) return fail("ends early");
            const std::vector<std::string_view> printer = Fields(strLine);
            if (printer.size() != 2 || printer[0] != "printer" || !UnescapeField(printer[1], job.strPrinter)) {
                return fail("has a bad printer line");
            }
            if (!NextLine(strText, nPos, strLine)) return fail("ends early");
            const std::vector<std::string_view> options = Fields(strLine);
            if (options.size() != 3 || options[0] != "options" || !Number(options[1], job.options.nCopies) ||
                !Number(options[2], job.options.nSides) || job.options.nCopies < 1 ||
                job.options.nSides < SIDES_DEFAULT || job.options.nSides > SIDES_TWO_SHORT) {
                return fail("has a bad options line");
            }
            if (!NextLine(strText, nPos, strLine) || strLine != "end") return fail("ends early");
            if (nPos != strText.size()) return fail("goes on after its end");
            break;
        }
        CPrintJobForm form;
        // The field count is tested first, since the later tests index up to fields[6]. Only the
        // offset and the number have a range check here; the print range is taken as sent.
        if (fields.size() != 7 || fields[0] != "form" || !Number(fields[1], form.nOffset) || form.nOffset < 0 ||
            !Number(fields[2], form.nNumber) || form.nNumber < 1 || !Number(fields[3], form.nRange) ||
            !Number(fields[4], form.nStart) || !Number(fields[5], form.nEnd) || !Number(fields[6], form.nPrint, 16)) {
            return fail("has a bad form line");
        }
        job.forms.push_back(form);
    }
    // "forms 0" agrees with an empty list and gets this far, so a job without forms is refused
    // here.
    if (job.forms.empty()) return fail("holds no form");
    return true;
}

}  // namespace

bool ReadJobDescription(std::string_view strText, CPrintJobDescription& job, std::string& strError) {
    return ReadJob(strText, job, strError, true);
}

bool ReadJobForms(std::string_view strText, CPrintJobDescription& job, std::string& strError) {
    return ReadJob(strText, job, strError, false);
}

std::string ReportPagesLine(int nTotal) { return "pages " + std::to_string(nTotal) + '\n'; }

std::string ReportPageLine(int nPage) { return "page " + std::to_string(nPage) + '\n'; }

// Escaping the spaces keeps the message in one field, so TakeLine can insist on exactly three.
std::string ReportMessageLine(unsigned nType, const std::string& strText) {
    return "message " + std::to_string(nType) + ' ' + EscapeField(strText) + '\n';
}

std::string ReportEndLine(int nResult, int nJobId) {
    return "end " + std::to_string(nResult) + ' ' + std::to_string(nJobId) + '\n';
}

bool CPrintReportReader::Feed(std::string_view strBytes, std::vector<CEvent>& events) {
    if (IsBroken()) return false;
    // A line may be split anywhere: "pag" yields nothing, and "e 3\n" in the next call completes a
    // PAGE event with value 3.
    m_strPending.append(strBytes);
    std::size_t nPos = 0;
    std::string_view strLine;
    bool bOk = true;
    while (bOk && NextLine(m_strPending, nPos, strLine)) bOk = TakeLine(strLine, events);
    // strLine views this buffer, so the consumed lines are removed only after the loop.
    m_strPending.erase(0, nPos);
    // Measures only the unfinished rest, so that a sender that never ends its line cannot make the
    // buffer grow without limit.
    if (bOk && m_strPending.size() > kMaxLine) {
        m_strError = "a report line without end";
        bOk = false;
    }
    if (!bOk) m_strPending.clear();
    return bOk;
}

// Appends an event only for a line that is valid throughout; events from earlier lines stay in the
// list when a later one fails.
bool CPrintReportReader::TakeLine(std::string_view strLine, std::vector<CEvent>& events) {
    const std::vector<std::string_view> fields = Fields(strLine);
    CEvent event;
    // After the end line no branch below matches, so any further line, even a well-formed one,
    // reaches the error.
    bool bOk = !m_bEnded;
    if (bOk && fields[0] == "pages") {
        event.nKind = CEvent::PAGES;
        bOk = fields.size() == 2 && Number(fields[1], event.nValue) && event.nValue >= 0;
    } else if (bOk && fields[0] == "page") {
        event.nKind = CEvent::PAGE;
        bOk = fields.size() == 2 && Number(fields[1], event.nValue) && event.nValue >= 1;
    } else if (bOk && fields[0] == "message") {
        event.nKind = CEvent::MESSAGE;
        bOk = fields.size() == 3 && Number(fields[1], event.nType) && UnescapeField(fields[2], event.strText);
    } else if (bOk && fields[0] == "end") {
        event.nKind = CEvent::END;
        bOk = fields.size() == 3 && Number(fields[1], event.nValue) && Number(fields[2], event.nJobId);
        // A malformed end line does not count as the end.
        m_bEnded = bOk;
    } else {
        bOk = false;
    }
    if (!bOk) {
        // Never the line itself: it may be anything.
        m_strError = m_bEnded ? "the report goes on after its end" : "a report line that is not one";
        // Cleared after the message was chosen by it, so a report that goes on past its end no
        // longer counts as ended, although its END event may already have been handed out.
        m_bEnded = false;
        return false;
    }
    events.push_back(std::move(event));
    return true;
}
