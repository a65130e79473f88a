#pragma once
// CKsfFormScanner: reads one form straight from bytes in memory, as far as a
// check needs it. One pass over the bytes, one table of byte classes: text
// is passed over up to the next "[" that no escape takes, tag and attribute
// names are recognised where they stand, numbers are looked at in place,
// nothing is decoded, copied or allocated, and of a table only the slots
// its cells cover are kept, to place the next cell as the table model does.
//
// It answers only for forms it is sure of: a form the parser would read to
// the same end, over the same lines, without an error. Whatever else it
// meets (any error, an escape or a line break inside a quoted string, a
// table near its limits, the end of the bytes at hand) leaves the form to
// the parser, which reads it from the same place as it would have anyway
// and reports it with its own tokens and messages.

#include <cstddef>
#include <cstdint>
#include <vector>

class CKsfFormScanner {
public:
    enum EResult {
        SCAN_READ,    // a whole form, read without an error
        SCAN_MORE,    // the bytes at hand end inside the form
        SCAN_UNSURE,  // the parser must read this form
    };

    // The bytes from the reader's next one on: pBytes[nBytes] is the end
    // mark. nOffset is the file offset of pBytes[0]; bInputEnd tells that
    // the input holds no byte after them; chPairStart is the line break just
    // delivered that may begin a two-byte one (see CKsfSourceReader).
    struct CBytes {
        const unsigned char* pBytes;
        std::size_t nBytes;
        std::int64_t nOffset;
        bool bInputEnd;
        unsigned char chPairStart;
    };

    // The table slots of a load, as CKsfParser counts them.
    struct CGridAccount {
        long long nSlots;
        long long nRoom;
        long long nCap;
        long long nCapBase;
    };

    // Reads the text before a form and the form, unless its "[" stands at
    // file offset nStop or later. SCAN_READ: GetLength bytes were read over
    // GetLines line breaks, and grid counts the form's tables.
    EResult Scan(const CBytes& bytes, std::int64_t nStop, CGridAccount& grid);
    std::size_t GetLength() const { return m_nLength; }
    int GetLines() const { return m_nLines; }

private:
    struct CToken {
        int nKind;
        const unsigned char* pBegin;
        const unsigned char* pEnd;
    };
    // A place in the bytes, to look at a token and go back.
    struct CMark {
        const unsigned char* p;
        int nLines;
        std::ptrdiff_t nPairAt;
        unsigned char chPair;
    };

    [[noreturn]] void Unsure();
    // At an end mark: the end of the bytes at hand, or one in the file.
    [[noreturn]] void AtEndMark();
    CMark Here() const { return {m_p, m_nLines, m_nPairAt, m_chPair}; }
    void Back(const CMark& mark);

    void LineBreak();
    void TakeLeadByte();
    void SkipBlanks();
    void SkipText();
    // "[" and the name of the next tag, passing over the text before it.
    int NextTagName();
    // The "]" of a tag without attributes.
    void ExpectClose();
    int ScanNameKeyword();
    CToken ScanToken();
    void ScanQuoted();
    void ScanBareWord();
    // Inside a tag: the next attribute's name when "NAME =" follows (both
    // taken), or the tag's "]" (taken). bBorder: the bare word BORDER is
    // taken too.
    int NextAttribute(bool bBorder);

    void ReadNumber();
    int ReadInteger();
    void ReadString();
    int ReadKeyword(const int* pKeywords, std::size_t nKeywords);
    void ReadPair();
    std::size_t ReadList();

    // False, having read only the text before it, when the form's "["
    // stands at nStop or later.
    bool ReadForm(std::int64_t nStop);
    void ReadHead();
    void ReadBody();
    void ReadElement(const int* pAttributes, std::size_t nAttributes);
    void ReadTable();
    void ReadRow();
    void ReadCell();
    // The table's account of slots as the parser keeps it at the "]" of
    // its tag.
    void CountTable(long long nRows, long long nCols);

    const unsigned char* m_pBegin = nullptr;
    const unsigned char* m_p = nullptr;
    const unsigned char* m_pEnd = nullptr;
    std::int64_t m_nOffset = 0;
    bool m_bInputEnd = false;
    int m_nLines = 0;
    // The index of the line break that was counted last, when it may begin
    // a pair with the next byte, and that byte; kNoPair otherwise.
    std::ptrdiff_t m_nPairAt = 0;
    unsigned char m_chPair = 0;
    CGridAccount m_grid{};
    std::size_t m_nLength = 0;

    // The table being read: its size, the border flag, the row and column
    // the next cell goes to, and which slots the cells so far cover.
    int m_nRows = 0;
    int m_nCols = 0;
    bool m_bBorder = false;
    int m_nCurRow = -1;
    int m_nCurCol = -1;
    std::vector<unsigned char> m_covered;
};
