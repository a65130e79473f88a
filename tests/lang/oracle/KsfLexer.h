// The form language reader as it stood before the block scanner: kept
// unchanged as the reference the tests and the differential fuzz target
// compare the current reader with. Built into the tests only.
#pragma once
// CKsfLexer: the tokenizer of the form language. Scans tokens from the
// characters of a CKsfSourceReader, keeps the tokens scanned ahead in a queue
// and hands them to the parser one by one, optionally passing over the text
// that stands outside tags. It never fails: every input yields a token
// stream that ends in TK_EOF.

#include <cstddef>
#include <vector>

#include "oracle/KsfSourceReader.h"
#include "oracle/KsfToken.h"

class CInputStream;

namespace oracle {

class CKsfLexer {
public:
    explicit CKsfLexer(CInputStream& input);
    virtual ~CKsfLexer();
    CKsfLexer(const CKsfLexer&) = delete;
    CKsfLexer& operator=(const CKsfLexer&) = delete;

    // The next token, from the queue first. With bSkipText, tokens that arrive
    // outside a tag other than TK_OPEN, TK_CLOSE and TK_EOF are dropped.
    CKsfToken NextToken(bool bSkipText);
    // The same into tok, whose text buffer is reused.
    void NextToken(bool bSkipText, CKsfToken& tok);
    // The same without a copy: valid until the next call of NextToken or
    // PeekToken.
    const CKsfToken& NextTokenRef(bool bSkipText);
    // The token nIndex places ahead (0: the one NextToken takes next). The
    // reference stays valid until the next call of PeekToken or NextToken.
    const CKsfToken& PeekToken(int nIndex) {
        const std::size_t nAt = m_nHead + static_cast<std::size_t>(nIndex < 0 ? 0 : nIndex);
        return nAt < m_nTail ? m_queue[nAt] : ScanAhead(nAt);
    }
    // Outside a tag, drops the text that stands before the next tag: the
    // queued text tokens, then the text not yet scanned, whose characters are
    // read (and their lines counted) but not kept. NextToken with bSkipText
    // would drop the same tokens; this spares holding a text run of any
    // length in memory first. Invalidates references like PeekToken.
    void DropText();
    // The consumer's tag state: inside a tag whose "[" was handed out.
    bool IsInTag() const { return m_bInTag != 0; }
    std::int64_t GetBlockBytes() { return m_reader.GetBlockBytes(); }
    // Scans one token from the reader.
    CKsfToken ScanToken();
    // Scans one token into tok (its text buffer is reused).
    void ScanToken(CKsfToken& tok);

private:
    // Scans and queues tokens until the queue holds index nAt.
    const CKsfToken& ScanAhead(std::size_t nAt);
    void ScanNumber(std::string& strText);
    void ScanIdentifier(std::string& strText);
    void ScanQuoted(std::string& strText);
    void ScanBareWord(std::string& strText);
    // With bKeep false the run is read to its end but not kept.
    void ScanTextRun(std::string& strText, bool bKeep = true);
    // Appends the ordinary characters that follow straight from the
    // reader's block: bytes for which abPlain holds true, line breaks (as
    // blanks, counted) and whole double-byte characters whose second byte is
    // no line break or end mark.
    // Passes over the blanks that follow in the reader's block.
    void SkipBlankRun();
    void TakePlainRun(std::string& strText, const bool* abPlain);

    CKsfSourceReader m_reader;
    int m_bInTag = 0;
    int m_bScanInTag = 0;
    // Tokens scanned ahead are m_queue[m_nHead] to m_queue[m_nTail - 1],
    // the next one handed out first. Slots are kept when the queue empties,
    // so their text buffers serve again.
    std::vector<CKsfToken> m_queue;
    std::size_t m_nHead = 0;
    std::size_t m_nTail = 0;
    CKsfToken m_current;  // the token NextTokenRef scanned without queueing it
    std::string m_strDropped;  // scratch for the text DropText passes over
};

}  // namespace oracle
