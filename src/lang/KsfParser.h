#pragma once
// CKsfParser: the recursive-descent parser of the form language. Each
// ReadNextForm reads one form (header, body, titles, page breaks, tables)
// into a CForm through the model's operations. The first error raises
// CKsfParserException with the token at fault and ends the load.

#include <cstddef>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lang/InputStream.h"
#include "lang/KsfFormScanner.h"
#include "lang/KsfLexer.h"
#include "lang/KsfParserException.h"
#include "lang/KsfToken.h"
#include "lang/KsfValues.h"

class CForm;
class CFormPage;

// A reading given a cap on its table slots (CKsfParser::SetGridCap) met a
// table that would pass it.
struct CGridCapPassed {};
class CInputStream;
class CTableItem;

class CKsfParser {
public:
    static constexpr int MAX_GRID_SIDE = CKsfValues::MAX_GRID_SIDE;
    static constexpr long long MAX_GRID_SLOTS = CKsfValues::MAX_GRID_SLOTS;
    static constexpr long long GRID_SLOTS_PER_BYTE = CKsfValues::GRID_SLOTS_PER_BYTE;

    // nBufferSize: what the reader's buffer holds at first (small for tests).
    explicit CKsfParser(CInputStream& input, int nBufferSize = CKsfSourceReader::BUFFER_SIZE);
    virtual ~CKsfParser();
    CKsfParser(const CKsfParser&) = delete;
    CKsfParser& operator=(const CKsfParser&) = delete;

    // Reads the next form into pForm (new and empty, owned by the caller).
    // False when no further form begins; throws CKsfParserException.
    bool ReadNextForm(CForm* pForm);
    // Reads the next form like ReadNextForm unless it begins (its "[") at
    // file offset nStop or later: then reads nothing, and nAt and nLine
    // receive that "[" 's offset and line.
    enum EFormRead { FORM_READ, FORM_NONE, FORM_STOPPED };
    EFormRead ReadNextFormBefore(CForm* pForm, std::int64_t nStop, std::int64_t& nAt, int& nLine);
    // Reading starts at a form that begins at file offset nOffset (see
    // CKsfSourceReader::StartAt); call before the first read.
    void StartAt(std::int64_t nOffset, bool bComplemented) { m_lexer.StartAt(nOffset, bComplemented); }
    std::int64_t GetLimitReach() const { return m_lexer.GetLimitReach(); }
    // The grid slots of the tables read so far, which count against
    // MAX_GRID_SLOTS and the blocks read; and the least room any table has
    // left under that limit. A reading that starts part way with the count
    // at 0 would refuse the same tables as one from the start exactly when
    // the slots before it are no more than that room.
    long long GetGridSlots() const { return m_nGridSlots; }
    void SetGridSlots(long long nSlots) { m_nGridSlots = nSlots; }
    long long GetGridRoom() const { return m_nGridRoom; }
    // What a reading that may be in vain may cost: at most nCap table slots
    // from here (or from the last ResetGridCap) on, past which a table
    // raises CGridCapPassed before it is allocated; and no byte loaded past
    // file offset nEnd (CReadEndPassed). Call after SetGridSlots.
    void SetGridCap(long long nCap) {
        m_nGridCap = nCap;
        m_nGridCapBase = m_nGridSlots;
    }
    void ResetGridCap() { m_nGridCapBase = m_nGridSlots; }
    void SetReadEnd(std::int64_t nEnd) { m_lexer.SetReadEnd(nEnd); }
    // See CKsfSourceReader::SetReachStop.
    void SetReachStop(std::int64_t nReach, std::int64_t nTokenReach) { m_lexer.SetReachStop(nReach, nTokenReach); }
    // Smaller limits of what the input may cost without progress, for the
    // tests (see CKsfSourceReader::TOKEN_LIMIT).
    void SetInputLimits(std::int64_t nTokenLimit, std::int64_t nFormLimit) { m_lexer.SetLimits(nTokenLimit, nFormLimit); }

    // The forms are only counted: one that reads without an error may be
    // read straight from the bytes (CKsfFormScanner) and left empty.
    void SetCheckOnly(bool bCheckOnly) { m_bCheckOnly = bCheckOnly; }

    // Recognition primitives. The name tokens returned stay valid until the
    // next ExpectTag or TakeAttribute.
    bool PeekTag(std::string_view strName);
    const CKsfToken& ExpectTag(std::string_view strName, bool bClose);
    // Inside a tag that goes on with "NAME =": takes both and returns the
    // name token; otherwise takes nothing and returns null.
    // Most calls find another name and end at the first look.
    const CKsfToken* TakeAttribute(std::string_view strName) {
        if (!m_lexer.IsInTag() || !m_lexer.PeekToken(0).IsIdent(strName)) return nullptr;
        return TakeAttributeAfterName();
    }

    // Value readers; each consumes the value's tokens.
    double ReadNumber();
    int ReadInteger();
    // The token's text in code page 932.
    std::string ReadString();
    // Reads "x,y"; a coordinate the value leaves out keeps what it held.
    void ReadPair(double& x, double& y);
    int ReadPaperSize();
    int ReadDirection();
    int ReadPrintMode();
    int ReadAlign();
    int ReadVAlign();
    int ReadFontName();
    int ReadLineStyle();
    // A size list of whole millimetres. Only the first nKeep + 1 values are
    // kept (enough to tell that a list is too long); nCount receives the
    // number of values the list holds.
    std::vector<unsigned> ReadList(std::size_t nKeep, std::size_t& nCount);

    static std::size_t ParseNumber(std::string_view strText, std::size_t nAt, double& dValue) {
        return CKsfValues::ParseNumber(strText, nAt, dValue);
    }
    static bool ParseInteger(std::string_view strText, int& nValue) { return CKsfValues::ParseInteger(strText, nValue); }

private:
    struct CKeyword {
        std::string_view strWord;
        int nValue;
    };

    CKsfToken Take() { return m_lexer.NextToken(m_bSkipText); }
    // Takes the next token for a look that ends before the next token is
    // taken or peeked.
    const CKsfToken& TakeNext() { return m_lexer.NextTokenRef(m_bSkipText); }
    [[noreturn]] static void Raise(const CKsfToken& token, int nCode);
    // TakeAttribute once the name has matched: "=" must follow.
    const CKsfToken* TakeAttributeAfterName();
    // The "]" that ends an element's attributes.
    void ReadTagEnd();
    // A tag that does not belong where it stands: raises nCode with its name.
    [[noreturn]] void RaiseForeignTag(int nCode);
    int ReadKeyword(const CKeyword* pKeywords, std::size_t nKeywords, int nError);
    double NumberOf(const CKsfToken& token);
    void AppendListValue(double dValue, const CKsfToken& token, std::vector<unsigned>& values, std::size_t nKeep,
                         std::size_t& nCount);

    // With SetCheckOnly, reads the next form straight from the bytes when
    // the scanner is sure of it (its "[" before nStop); false leaves it to
    // the parser, from where it stands.
    bool ScanCheckedForm(std::int64_t nStop);
    // The "[" of the "[HEAD" that PeekTag found.
    const CKsfToken& PeekFormOpen();
    void ReadHead();
    void ReadPage();
    void ReadMargin();
    void ReadBody();
    void ReadTitle();
    void ReadImage();
    void ReadTable();
    void ReadTableContents();
    void ReadCaption();
    void ReadSize();
    void ReadRow(const CKsfToken& trName);
    void ReadCell(const CKsfToken& tdName);
    // The cell's text in code page 932, blanks trimmed; valid until the next
    // cell is read.
    std::string_view ReadCellText();

    CKsfLexer m_lexer;
    long long m_nGridSlots = 0;  // slots of the tables read so far
    long long m_nGridRoom = LLONG_MAX;
    long long m_nGridCap = LLONG_MAX;
    long long m_nGridCapBase = 0;
    bool m_bSkipText = true;
    bool m_bCheckOnly = false;
    CKsfFormScanner m_scanner;
    CForm* m_pForm = nullptr;
    CFormPage* m_pPage = nullptr;
    std::unique_ptr<CTableItem> m_pTable;
    // A cell's text in UTF-8 on its way into its table's text store; the
    // room of texts up to CELL_TEXT_KEPT bytes is kept for the next one.
    static constexpr std::size_t CELL_TEXT_KEPT = 1 << 16;
    // The bytes the scanner looks at first for a form, and at most.
    static constexpr int SCAN_AHEAD = 8 << 10;
    static constexpr int MAX_SCAN_AHEAD = 4 << 20;
    std::string m_strCellText;
    // The same text in code page 932 as the file spells it, put together
    // from its runs and line feeds.
    std::string m_strCellCode;
    CKsfToken m_name;   // the name token of the last ExpectTag or TakeAttribute
};
