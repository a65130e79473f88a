#pragma once
// Joins documents that cairo wrote for consecutive runs of pages into one
// document: CPdfJoin for PDF, CPsJoin for PostScript. Each part is complete
// in itself (its own fonts, its own numbering); the joined document has
// every page of every part in the order the parts were added, each page
// with the resources of its own part. A PDF part is read by libqpdf, so
// any layout a PDF writer may choose (a cross-reference table or stream,
// objects in object streams) is read the same; its objects are written
// into the joined document, numbered anew, as the part is added, and the
// document ends with a classic cross-reference table. A PostScript part must have the sections cairo writes: anything else
// is refused with a reason rather than guessed at. The joined bytes depend
// only on the parts (the creation date apart), so the same pages always
// give the same document.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/TempFile.h"

// Where a joined document goes; false when the write failed.
using DocumentSink = std::function<bool(const char* pData, std::size_t nLength)>;

class CPdfJoin {
public:
    explicit CPdfJoin(DocumentSink sink);
    ~CPdfJoin();
    CPdfJoin(const CPdfJoin&) = delete;
    CPdfJoin& operator=(const CPdfJoin&) = delete;

    // Appends the pages of a part, as Prepare and AddPrepared do: they and
    // what they use are written into the joined document's body at once,
    // and the part is let go. False with a reason when the part is not a
    // whole, undamaged PDF document of pages alone (outlines, forms, names
    // and the like would be lost); the join then takes no more parts.
    bool Add(std::string part, std::string& strError);
    // Reads part nPart (counting from 0) and turns it into what AddPrepared
    // takes: its objects as they will be written, numbered within the part.
    // The processes that draw the parts call it, so that joining them is
    // little more than copying. False with a reason as Add gives it.
    static bool Prepare(std::string& part, std::size_t nPart, std::string& strError);
    // Appends a part that Prepare made ready.
    bool AddPrepared(std::string_view part, std::string& strError);
    // Writes the joined document to the sink: every page, the document
    // information of the first part, one font object for fonts that several
    // parts embed byte for byte alike, and a cross-reference table, whatever
    // layout the parts have. Nothing reaches the sink before, nor when a
    // part was refused.
    bool Finish(std::string& strError);

private:
    struct CState;
    std::unique_ptr<CState> m_pState;
};

class CPsJoin {
public:
    // A document whose pages stand each on its own (a filter may pick some
    // or turn their order round): every part's fonts in the document setup,
    // so the pages and fonts are gathered in two unnamed temporary files
    // until Finish knows the document's header. bAsItComes, for a sink that
    // takes the document while it is made (a print job): the first part's
    // header (with the counts and media it cannot know yet given at the
    // end), prolog and fonts go to the sink with its pages, and each later
    // part's fonts go with its first page, so that the document's first
    // page is written once the first part is added; a page then needs the
    // pages before it in its part.
    explicit CPsJoin(DocumentSink sink, bool bAsItComes = false);
    ~CPsJoin();
    CPsJoin(const CPsJoin&) = delete;
    CPsJoin& operator=(const CPsJoin&) = delete;

    // Gives part nPart (counting from 0) font names of its own, as Add does
    // for a part as drawn. The processes that draw the parts call it, so that
    // joining them in order is little more than copying.
    static void NameFontsOfPart(std::string& part, std::size_t nPart);

    // Adds the next part (and writes its pages when bAsItComes); bNamed
    // when NameFontsOfPart has named its fonts. False with a reason when the
    // part is refused or the sink fails; the join then takes no more parts.
    bool Add(std::string_view part, std::string& strError, bool bNamed = false);
    // Writes what is left: the trailer with the page count, media and
    // bounding box, or the whole document.
    bool Finish(std::string& strError);

private:
    struct CMedia {
        std::string strName;
        std::string strLine;  // what follows "%%DocumentMedia: " or "%%+ "
    };
    bool Write(std::string_view s);
    bool FinishWhole(std::string& strError);

    DocumentSink m_sink;
    bool m_bAsItComes;
    bool m_bFailed = false;
    CTempFile m_pSetup;
    CTempFile m_pPages;
    std::string m_strHeader;  // the first part's header comments
    int m_nParts = 0;
    int m_nPages = 0;
    std::string m_strProlog;  // from %%BeginProlog to %%EndProlog, inclusive
    std::string m_strTrailer;  // the first part's trailer without its %%EOF
    std::vector<CMedia> m_media;
    bool m_bBox = false;
    long long m_box[4] = {0, 0, 0, 0};
    // What the header says: the first part's, where it goes out with that
    // part (a later part may then not need more), otherwise the most any
    // part needs.
    bool m_bBinary = false;
    int m_nLevel = 0;
    // Which of the counts the header left to the trailer.
    bool m_bPagesAtEnd = false;
    bool m_bMediaAtEnd = false;
    bool m_bBoxAtEnd = false;
};
