#pragma once
// CKsfLexer: the tokenizer of the form language. Scans tokens from the
// characters of a CKsfSourceReader, keeps the tokens scanned ahead in a queue
// and hands them to the parser one by one, optionally passing over the text
// that stands outside tags. It never fails: every input yields a token
// stream that ends in TK_EOF.
//
// Token texts are views into the reader's buffer wherever the file holds
// them as they are (most of them); a text with an escape, a line break or a
// lower-case identifier is put together in the token's own string. The
// reader keeps the bytes of the queued tokens, and their views are found
// again whenever it moves them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lang/KsfSourceReader.h"
#include "lang/KsfToken.h"

class CInputStream;

class CKsfLexer {
public:
    explicit CKsfLexer(CInputStream& input, int nBufferSize = CKsfSourceReader::BUFFER_SIZE);
    virtual ~CKsfLexer();
    CKsfLexer(const CKsfLexer&) = delete;
    CKsfLexer& operator=(const CKsfLexer&) = delete;

    // The next token, from the queue first. With bSkipText, tokens that arrive
    // outside a tag other than TK_OPEN, TK_CLOSE and TK_EOF are dropped. The
    // token is valid until the next call of NextTokenRef or PeekToken.
    const CKsfToken& NextTokenRef(bool bSkipText);
    // The same as a token of its own.
    CKsfToken NextToken(bool bSkipText) { return NextTokenRef(bSkipText); }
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
    // Nothing is queued and both tag states are outside a tag: the reader
    // stands where the consumer does.
    bool IsAtRest() const { return m_nHead == m_nTail && m_bInTag == 0 && m_bScanInTag == 0; }
    // The reader, for a scanner that reads its bytes itself while the lexer
    // is at rest.
    CKsfSourceReader& GetReader() { return m_reader; }
    // The consumer's tag state: inside a tag whose "[" was handed out.
    bool IsInTag() const { return m_bInTag != 0; }
    // A form begins: the form limit of the reader counts from here.
    void MarkFormStart() { m_reader.MarkForm(); }
    void SetLimits(std::int64_t nTokenLimit, std::int64_t nFormLimit) { m_reader.SetLimits(nTokenLimit, nFormLimit); }
    // See CKsfSourceReader::StartAt and GetLimitReach.
    void StartAt(std::int64_t nOffset, bool bComplemented) { m_reader.StartAt(nOffset, bComplemented); }
    void SetReadEnd(std::int64_t nEnd) { m_reader.SetReadEnd(nEnd); }
    void SetReachStop(std::int64_t nReach, std::int64_t nTokenReach) { m_reader.SetReachStop(nReach, nTokenReach); }
    std::int64_t GetLimitReach() const { return m_reader.GetLimitReach(); }
    // See CKsfSourceReader::GetBlockBytes.
    std::int64_t GetBlockBytes();
    // Scans one token from the reader.
    CKsfToken ScanToken();
    // Scans one token into tok, whose own string serves again.
    void ScanToken(CKsfToken& tok);

private:
    // Scans and queues tokens until the queue holds index nAt.
    const CKsfToken& ScanAhead(std::size_t nAt);
    // The token text being scanned: it starts at the next byte, as a view
    // into the reader's buffer.
    void BeginText(CKsfToken& tok);
    // The text so far moves into the token's own string, where the rest is
    // appended (before a byte the text does not hold as the file does).
    void OwnText(CKsfToken& tok);
    // Takes a run of bytes of a class (see CKsfSourceReader::TakeRun) into
    // the text; with pTok null, only passes over it.
    void TakeRun(CKsfToken* pTok, const bool* abClass, bool bPairs);
    // Takes the next whole character into the text, line breaks as blanks;
    // returns its length, 0 at the end of input.
    int TakeChar(CKsfToken* pTok);
    // Passes over the next character, which the text does not hold.
    void SkipChar(CKsfToken* pTok);
    // The text is complete: the token views it (or its own string).
    void EndText(CKsfToken& tok);
    // A token of one character whose text is that character.
    void TakeSymbol(CKsfToken& tok, int nKind);
    // Finds the views of the queued tokens again after the buffer moved.
    void FindQueuedTexts();

    void ScanNumber(CKsfToken& tok);
    void ScanIdentifier(CKsfToken& tok);
    void ScanQuoted(CKsfToken& tok);
    void ScanBareWord(CKsfToken& tok);
    // A text run outside a tag; with pTok null it is passed over.
    void ScanTextRun(CKsfToken* pTok);

    CKsfSourceReader m_reader;
    int m_bInTag = 0;
    int m_bScanInTag = 0;
    // Tokens scanned ahead are m_queue[m_nHead] to m_queue[m_nTail - 1],
    // the next one handed out first. Slots are kept when the queue empties,
    // so their strings serve again.
    std::vector<CKsfToken> m_queue;
    std::size_t m_nHead = 0;
    std::size_t m_nTail = 0;
    CKsfToken m_current;  // the token NextTokenRef scanned without queueing it
    // The text being scanned: where its view begins, and whether it has
    // moved into the token's own string.
    std::int64_t m_nTextAt = 0;
    bool m_bOwnText = false;
};
