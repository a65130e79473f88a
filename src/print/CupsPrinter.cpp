#include "print/CupsPrinter.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "model/Constants.h"
#include "res/Strings.h"

namespace {

std::string g_strCurrentPrinter;
CJobOptions g_currentJobOptions;

// A paper CUPS lists may differ from the nominal size by a rounding of its
// point dimensions; anything further off is another paper.
constexpr int MEDIA_TOLERANCE = 200;  // hundredths of a mm

int NominalWidth(int nPaperSize) {
    return nPaperSize == PAPER_A3 ? 29700 : 21000;
}
int NominalLength(int nPaperSize) {
    return nPaperSize == PAPER_A3 ? 42000 : 29700;
}

bool IsPaperSize(int nPaperSize) {
    return nPaperSize == PAPER_A3 || nPaperSize == PAPER_A4;
}

CPrinterMargins MarginsOf(const cups_size_t& size) {
    CPrinterMargins margins;
    margins.left = std::max(size.left, 0);
    margins.top = std::max(size.top, 0);
    margins.right = std::max(size.right, 0);
    margins.bottom = std::max(size.bottom, 0);
    return margins;
}

std::string OptionOf(const cups_dest_t* pDest, const char* pszName) {
    const char* psz = cupsGetOption(pszName, pDest->num_options, pDest->options);
    return psz != nullptr ? psz : "";
}

}  // namespace

namespace {

std::atomic<int> g_nTimeoutMs{5000};
// Sending a whole job may take the scheduler longer than a query.
constexpr int JOB_TIMEOUT_MS = 30000;

}  // namespace

void SetPrintSystemTimeout(int nMilliseconds) {
    g_nTimeoutMs = std::max(nMilliseconds, 100);
}

// One connection to the scheduler, with every wait on it bounded: a
// scheduler that accepts and never answers ends the request with a timeout
// instead of holding the caller for minutes.
class CCupsConnection {
public:
    // Connects to the scheduler this thread's libcups is set to; null, with
    // *pnError set to OPEN_UNREACHABLE, when that fails.
    static std::unique_ptr<CCupsConnection> Open(int* pnError) {
        const int nTimeout = g_nTimeoutMs;
        http_t* pHttp =
            httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, nTimeout, nullptr);
        if (pHttp == nullptr) {
            *pnError = OPEN_UNREACHABLE;
            return nullptr;
        }
        std::unique_ptr<CCupsConnection> pConnection(new CCupsConnection(pHttp));
        pConnection->SetTimeout(nTimeout);
        return pConnection;
    }
    ~CCupsConnection() { httpClose(m_pHttp); }
    CCupsConnection(const CCupsConnection&) = delete;
    CCupsConnection& operator=(const CCupsConnection&) = delete;

    http_t* Get() const { return m_pHttp; }
    // Whether a wait on the connection has run out since the last Reset.
    bool TimedOut() const { return m_bTimedOut; }
    void SetTimeout(int nMilliseconds) {
        m_bTimedOut = false;
        httpSetTimeout(m_pHttp, nMilliseconds / 1000.0, &CCupsConnection::OnTimeout, this);
    }

    // Asks the scheduler a small question, so that one that does not answer
    // is found out before libcups asks it on connections of its own.
    // OPEN_OK, OPEN_NO_ANSWER or OPEN_UNREACHABLE.
    int Probe() {
        ipp_t* pResponse = cupsDoRequest(m_pHttp, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
        ippDelete(pResponse);
        if (m_bTimedOut) return OPEN_NO_ANSWER;
        return pResponse != nullptr ? OPEN_OK : OPEN_UNREACHABLE;
    }
    // What a failed request on a connection that answered the probe means:
    // the scheduler stopped answering, or (nOtherwise) it said no.
    int Classify(int nOtherwise) const { return m_bTimedOut ? OPEN_NO_ANSWER : nOtherwise; }

private:
    explicit CCupsConnection(http_t* pHttp) : m_pHttp(pHttp) {}
    static int OnTimeout(http_t*, void* pData) {
        static_cast<CCupsConnection*>(pData)->m_bTimedOut = true;
        return 0;  // give up the request
    }

    http_t* m_pHttp;
    bool m_bTimedOut = false;
};

namespace {

// Opens a connection that has been seen to answer; null with *pnError set
// otherwise.
std::unique_ptr<CCupsConnection> ConnectAnswering(int* pnError) {
    std::unique_ptr<CCupsConnection> pConnection = CCupsConnection::Open(pnError);
    if (!pConnection) return nullptr;
    const int nProbe = pConnection->Probe();
    if (nProbe != OPEN_OK) {
        *pnError = nProbe;
        return nullptr;
    }
    return pConnection;
}

}  // namespace

CPrintSystemAddress CPrintSystemAddress::OfThisThread() {
    CPrintSystemAddress address;
    address.strServer = cupsServer();
    address.nPort = ippPort();
    address.nEncryption = static_cast<int>(cupsEncryption());
    return address;
}

void CPrintSystemAddress::UseOnThisThread() const {
    cupsSetServer(strServer.c_str());
    ippSetPort(nPort);
    cupsSetEncryption(static_cast<http_encryption_t>(nEncryption));
}

// A device URI with any user name and password taken out: the dialog shows
// where the job goes, never the credentials that get it there.
std::string CCupsPrinter::HideCredentials(const std::string& strUri) {
    const std::size_t nScheme = strUri.find("://");
    if (nScheme == std::string::npos) {
        // Not a URI we can take apart: show nothing that might be a secret.
        return strUri.find('@') == std::string::npos ? strUri : std::string();
    }
    const std::size_t nAuthority = nScheme + 3;
    const std::size_t nPath = strUri.find('/', nAuthority);
    const std::size_t nAt = strUri.rfind('@', nPath == std::string::npos ? std::string::npos : nPath);
    if (nAt == std::string::npos || nAt < nAuthority) return strUri;
    return strUri.substr(0, nAuthority) + strUri.substr(nAt + 1);
}

bool CCupsPrinter::IsValidName(const std::string& strName) {
    if (strName.empty() || strName.size() > 127) return false;
    for (unsigned char ch : strName) {
        if (ch <= ' ' || ch == 0x7F || ch == '/' || ch == '\\' || ch == '#' || ch == '?' || ch == '\'' ||
            ch == '"') {
            return false;
        }
    }
    return true;
}

const char* CCupsPrinter::GetMediaName(int nPaperSize) {
    return nPaperSize == PAPER_A3 ? "iso_a3_297x420mm" : "iso_a4_210x297mm";
}

std::unique_ptr<CCupsPrinter> CCupsPrinter::Open(const std::string& strName, int* pnError) {
    int nDummy = 0;
    int& nError = pnError != nullptr ? *pnError : nDummy;
    nError = OPEN_OK;

    if (!strName.empty() && !IsValidName(strName)) {
        nError = OPEN_BAD_NAME;
        return nullptr;
    }
    std::unique_ptr<CCupsConnection> pConnection = ConnectAnswering(&nError);
    if (!pConnection) return nullptr;
    http_t* pHttp = pConnection->Get();

    cups_dest_t* pDest = nullptr;
    if (!strName.empty()) {
        pDest = cupsGetNamedDest(pHttp, strName.c_str(), nullptr);
        if (pDest == nullptr) {
            nError = pConnection->Classify(OPEN_NOT_FOUND);
            return nullptr;
        }
    } else {
        pDest = cupsGetNamedDest(pHttp, nullptr, nullptr);
        if (pDest == nullptr && pConnection->TimedOut()) {
            nError = OPEN_NO_ANSWER;
            return nullptr;
        }
        if (pDest == nullptr) {
            // No default: take the first destination there is.
            cups_dest_t* pDests = nullptr;
            const int nDests = cupsGetDests2(pHttp, &pDests);
            if (nDests > 0) {
                cups_dest_t* pCopy = nullptr;
                cupsCopyDest(&pDests[0], 0, &pCopy);
                pDest = pCopy;
            }
            cupsFreeDests(nDests, pDests);
            if (pDest == nullptr) {
                nError = pConnection->Classify(OPEN_NO_PRINTER);
                return nullptr;
            }
        }
    }
    std::unique_ptr<CCupsPrinter> pPrinter(new CCupsPrinter(pDest, std::move(pConnection)));
    // The capabilities are fetched now, while the caller expects to wait,
    // rather than in the middle of the checks.
    if (!pPrinter->EnsureInfo() && pPrinter->m_pConnection->TimedOut()) {
        nError = OPEN_NO_ANSWER;
        return nullptr;
    }
    pPrinter->m_nPaperHandling = pPrinter->FindPaperHandling();
    // Options of the queue that pick or turn round the pages of every job.
    const std::string strOrder = OptionOf(pPrinter->m_pDest, "outputorder");
    if (strOrder == "reverse") pPrinter->m_bReordersPages = true;
    if (strOrder == "normal") pPrinter->m_bReordersPages = false;
    for (const char* pszOption : {"page-ranges", "page-set"}) {
        if (!OptionOf(pPrinter->m_pDest, pszOption).empty()) pPrinter->m_bReordersPages = true;
    }
    return pPrinter;
}

CCupsPrinter::CCupsPrinter(cups_dest_s* pDest, std::unique_ptr<CCupsConnection> pConnection)
    : m_pDest(pDest), m_pConnection(std::move(pConnection)) {}

CCupsPrinter::~CCupsPrinter() {
    if (m_pInfo != nullptr) cupsFreeDestInfo(m_pInfo);
    if (m_pDest != nullptr) cupsFreeDests(1, m_pDest);
}

std::string CCupsPrinter::GetName() const {
    return m_pDest->name != nullptr ? m_pDest->name : "";
}

std::string CCupsPrinter::GetPort() const {
    std::string strUri = OptionOf(m_pDest, "device-uri");
    if (strUri.empty()) strUri = OptionOf(m_pDest, "printer-uri-supported");
    strUri = HideCredentials(strUri);
    return strUri.empty() ? GetName() : strUri;
}

bool CCupsPrinter::EnsureInfo() {
    if (m_pInfo == nullptr) {
        m_pConnection->SetTimeout(g_nTimeoutMs);
        m_pInfo = cupsCopyDestInfo(m_pConnection->Get(), m_pDest);
    }
    return m_pInfo != nullptr;
}

int CCupsPrinter::GetMediaCount() {
    if (!EnsureInfo()) return 0;
    return cupsGetDestMediaCount(m_pConnection->Get(), m_pDest, m_pInfo, CUPS_MEDIA_FLAGS_DEFAULT);
}

bool CCupsPrinter::HasPaper(int nPaperSize) {
    CPrinterMargins margins;
    return GetPaperMargins(nPaperSize, margins) == PRINTER_OK;
}

int CCupsPrinter::GetPaperMargins(int nPaperSize, CPrinterMargins& margins) {
    if (!IsPaperSize(nPaperSize)) return PRINTER_NO_MEDIA;
    if (!EnsureInfo()) return PRINTER_UNREACHABLE;
    cups_size_t size{};
    if (!cupsGetDestMediaByName(m_pConnection->Get(), m_pDest, m_pInfo, GetMediaName(nPaperSize),
                                CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
        return PRINTER_NO_MEDIA;
    }
    // The lookup may answer with the nearest paper the printer has; only the
    // paper itself counts.
    if (std::abs(size.width - NominalWidth(nPaperSize)) > MEDIA_TOLERANCE ||
        std::abs(size.length - NominalLength(nPaperSize)) > MEDIA_TOLERANCE) {
        return PRINTER_NO_MEDIA;
    }
    margins = MarginsOf(size);
    return PRINTER_OK;
}

bool CCupsPrinter::LookUpMedia(const std::string& strMedia, cups_size_s& size) {
    // A media option may name a size together with a source or a type
    // ("iso_a4_210x297mm,tray-1"); the first part CUPS knows as a size counts.
    std::size_t nStart = 0;
    while (nStart <= strMedia.size()) {
        std::size_t nEnd = strMedia.find(',', nStart);
        if (nEnd == std::string::npos) nEnd = strMedia.size();
        const std::string strPart = strMedia.substr(nStart, nEnd - nStart);
        if (!strPart.empty() && cupsGetDestMediaByName(m_pConnection->Get(), m_pDest, m_pInfo, strPart.c_str(),
                                                       CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
            return true;
        }
        nStart = nEnd + 1;
    }
    return false;
}

bool CCupsPrinter::GetDefaultMedia(cups_size_s& size) {
    // The paper a job gets when it chooses none: the default the queue
    // reports (media-col-default with its margins, else media-default), then
    // a media option of the destination. cupsGetDestMediaDefault would
    // instead guess US Letter for a queue without a media option.
    ipp_attribute_t* pCol = cupsFindDestDefault(m_pConnection->Get(), m_pDest, m_pInfo, "media-col");
    ipp_t* pMediaCol = pCol != nullptr && ippGetValueTag(pCol) == IPP_TAG_BEGIN_COLLECTION
                           ? ippGetCollection(pCol, 0)
                           : nullptr;
    if (pMediaCol != nullptr) {
        ipp_attribute_t* pSize = ippFindAttribute(pMediaCol, "media-size", IPP_TAG_BEGIN_COLLECTION);
        ipp_t* pSizeCol = pSize != nullptr ? ippGetCollection(pSize, 0) : nullptr;
        ipp_attribute_t* pWidth = pSizeCol != nullptr ? ippFindAttribute(pSizeCol, "x-dimension", IPP_TAG_INTEGER) : nullptr;
        ipp_attribute_t* pLength = pSizeCol != nullptr ? ippFindAttribute(pSizeCol, "y-dimension", IPP_TAG_INTEGER) : nullptr;
        if (pWidth != nullptr && pLength != nullptr) {
            const int nWidth = ippGetInteger(pWidth, 0);
            const int nLength = ippGetInteger(pLength, 0);
            struct CMargin {
                const char* pszName;
                int cups_size_s::*pField;
            };
            const CMargin fields[] = {{"media-left-margin", &cups_size_s::left},
                                      {"media-top-margin", &cups_size_s::top},
                                      {"media-right-margin", &cups_size_s::right},
                                      {"media-bottom-margin", &cups_size_s::bottom}};
            cups_size_s fromCol{};
            bool bAllMargins = true;
            for (const CMargin& field : fields) {
                ipp_attribute_t* p = ippFindAttribute(pMediaCol, field.pszName, IPP_TAG_INTEGER);
                if (p == nullptr) bAllMargins = false;
                else fromCol.*field.pField = ippGetInteger(p, 0);
            }
            if (bAllMargins) {
                fromCol.width = nWidth;
                fromCol.length = nLength;
                size = fromCol;
                return true;
            }
            if (cupsGetDestMediaBySize(m_pConnection->Get(), m_pDest, m_pInfo, nWidth, nLength, CUPS_MEDIA_FLAGS_DEFAULT,
                                       &size)) {
                return true;
            }
        }
    }

    ipp_attribute_t* pDefault = cupsFindDestDefault(m_pConnection->Get(), m_pDest, m_pInfo, "media");
    const char* pszDefault = pDefault != nullptr ? ippGetString(pDefault, 0, nullptr) : nullptr;
    if (pszDefault != nullptr && LookUpMedia(pszDefault, size)) return true;
    if (LookUpMedia(OptionOf(m_pDest, "media"), size)) return true;

    // A queue that reports no default at all: CUPS's own guess is all there is.
    return cupsGetDestMediaDefault(m_pConnection->Get(), m_pDest, m_pInfo, CUPS_MEDIA_FLAGS_DEFAULT, &size) != 0;
}

bool CJobCapabilities::HasSides(int nSides) const {
    return std::find(sides.begin(), sides.end(), nSides) != sides.end();
}

CJobCapabilities CCupsPrinter::GetJobCapabilities() {
    CJobCapabilities caps;
    caps.nPaperHandling = m_nPaperHandling;
    if (!EnsureInfo()) return caps;
    http_t* pHttp = m_pConnection->Get();
    if (ipp_attribute_t* pCopies = cupsFindDestSupported(pHttp, m_pDest, m_pInfo, "copies")) {
        int nUpper = 0;
        if (ippGetValueTag(pCopies) == IPP_TAG_RANGE) {
            ippGetRange(pCopies, 0, &nUpper);
        } else if (ippGetValueTag(pCopies) == IPP_TAG_INTEGER) {
            nUpper = ippGetInteger(pCopies, 0);
        }
        if (nUpper >= 1) caps.nMaxCopies = nUpper;
    }
    if (ipp_attribute_t* pDefault = cupsFindDestDefault(pHttp, m_pDest, m_pInfo, "copies");
        pDefault != nullptr && ippGetValueTag(pDefault) == IPP_TAG_INTEGER) {
        caps.nDefaultCopies = std::clamp(ippGetInteger(pDefault, 0), 1, caps.nMaxCopies);
    }
    if (cupsFindDestSupported(pHttp, m_pDest, m_pInfo, "sides") != nullptr) {
        std::vector<int> sides;
        for (int nSides : {SIDES_ONE, SIDES_TWO_LONG, SIDES_TWO_SHORT}) {
            if (cupsCheckDestSupported(pHttp, m_pDest, m_pInfo, "sides", SidesKeyword(nSides)))
                sides.push_back(nSides);
        }
        if (!sides.empty()) caps.sides = std::move(sides);
    }
    if (ipp_attribute_t* pDefault = cupsFindDestDefault(pHttp, m_pDest, m_pInfo, "sides")) {
        const char* pszDefault = ippGetString(pDefault, 0, nullptr);
        const int nDefault = pszDefault != nullptr ? ParseSides(pszDefault) : -1;
        if (nDefault > SIDES_DEFAULT && caps.HasSides(nDefault)) caps.nDefaultSides = nDefault;
    }
    if (!caps.HasSides(caps.nDefaultSides)) caps.nDefaultSides = caps.sides.front();
    caps.bCollates = cupsCheckDestSupported(pHttp, m_pDest, m_pInfo, "multiple-document-handling",
                                            "separate-documents-collated-copies") != 0;
    return caps;
}

int CCupsPrinter::GetDefaultMargins(CPrinterMargins& margins) {
    if (!EnsureInfo()) return PRINTER_UNREACHABLE;
    cups_size_t size{};
    if (!GetDefaultMedia(size)) return PRINTER_NO_MEDIA;
    margins = MarginsOf(size);
    return PRINTER_OK;
}

bool CCupsPrinter::SubmitPostScript(const std::string& strTitle, std::FILE* pData, std::string& strError) {
    // Each page chooses its own paper: the job names none.
    const int nJob = SendJob(strTitle, pData, PAPER_OF_PAGES, true, false, strError);
    if (nJob <= 0) return false;
    m_nLastJobId = nJob;
    return true;
}

int CCupsPrinter::CreateJob(const std::string& strTitle, int nPaperSize, bool bCopies, bool bHold,
                            std::string& strError) {
    if (!EnsureInfo()) {
        strError = cupsLastErrorString();
        return 0;
    }
    // Copies and sides go with the job only where they differ from what the
    // destination does by itself.
    const CJobCapabilities caps = GetJobCapabilities();
    int nOptions = 0;
    cups_option_t* pOptions = nullptr;
    if (bCopies && m_jobOptions.nCopies >= 1 && m_jobOptions.nCopies != caps.nDefaultCopies) {
        nOptions = cupsAddIntegerOption("copies", m_jobOptions.nCopies, nOptions, &pOptions);
    }
    if (!bCopies && caps.nDefaultCopies != 1) nOptions = cupsAddIntegerOption("copies", 1, nOptions, &pOptions);
    // Each copy a complete set in page order, not every page N times.
    if (bCopies && m_jobOptions.nCopies > 1 && caps.bCollates) {
        nOptions = cupsAddOption("multiple-document-handling", "separate-documents-collated-copies", nOptions,
                                 &pOptions);
    }
    if (const char* pszSides = SidesKeyword(m_jobOptions.nSides);
        pszSides != nullptr && m_jobOptions.nSides != caps.nDefaultSides) {
        nOptions = cupsAddOption("sides", pszSides, nOptions, &pOptions);
    }
    if (IsPaperSize(nPaperSize)) nOptions = cupsAddOption("media", GetMediaName(nPaperSize), nOptions, &pOptions);
    if (bHold) nOptions = cupsAddOption("job-hold-until", "indefinite", nOptions, &pOptions);
    m_pConnection->SetTimeout(JOB_TIMEOUT_MS);
    http_t* pHttp = m_pConnection->Get();
    int nJob = 0;
    ipp_status_t status =
        cupsCreateDestJob(pHttp, m_pDest, m_pInfo, &nJob, strTitle.c_str(), nOptions, pOptions);
    cupsFreeOptions(nOptions, pOptions);
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE || nJob <= 0) {
        strError = cupsLastErrorString();
        return 0;
    }
    const http_status_t started = cupsStartDestDocument(pHttp, m_pDest, m_pInfo, nJob, strTitle.c_str(),
                                                        CUPS_FORMAT_POSTSCRIPT, 0, nullptr, 1);
    if (started != HTTP_STATUS_CONTINUE) {
        strError = cupsLastErrorString();
        CancelJob(nJob, true);
        return 0;
    }
    return nJob;
}

void CCupsPrinter::CancelJob(int nJob, bool bMidDocument) {
    if (bMidDocument) {
        // The request cannot be ended without completing the document, which
        // could then print: the connection is dropped instead.
        httpShutdown(m_pConnection->Get());
        int nError = OPEN_OK;
        std::unique_ptr<CCupsConnection> pFresh = CCupsConnection::Open(&nError);
        if (!pFresh) return;  // the cut-short document never prints
        m_pConnection = std::move(pFresh);
    }
    cupsCancelDestJob(m_pConnection->Get(), m_pDest, nJob);
}

// A job whose document the scheduler receives as it is written.
class CCupsPrintStream : public CPrintStream {
public:
    CCupsPrintStream(CCupsPrinter& printer, int nJob) : m_printer(printer), m_nJob(nJob) {}
    ~CCupsPrintStream() override {
        if (m_bSending) Cancel();
    }
    CCupsPrintStream(const CCupsPrintStream&) = delete;
    CCupsPrintStream& operator=(const CCupsPrintStream&) = delete;

    bool Write(const char* pData, std::size_t nLength) override {
        if (!m_bSending || !m_strError.empty()) return false;
        if (nLength == 0) return true;
        if (cupsWriteRequestData(m_printer.m_pConnection->Get(), pData, nLength) != HTTP_STATUS_CONTINUE) {
            m_strError = cupsLastErrorString();
            if (m_strError.empty() || cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) {
                m_strError = "the print system stopped taking the job";
            }
            return false;
        }
        return true;
    }
    bool Finish(std::string& strError) override {
        if (!m_bSending || !m_strError.empty()) {
            strError = m_strError.empty() ? "the job was cancelled" : m_strError;
            Cancel();
            return false;
        }
        m_bSending = false;
        if (cupsFinishDestDocument(m_printer.m_pConnection->Get(), m_printer.m_pDest, m_printer.m_pInfo) >
            IPP_STATUS_OK_EVENTS_COMPLETE) {
            strError = cupsLastErrorString();
            m_printer.CancelJob(m_nJob, false);
            m_bCancelled = true;
            return false;
        }
        m_printer.m_nLastJobId = m_nJob;
        return true;
    }
    void Cancel() override {
        if (m_bCancelled) return;
        m_printer.CancelJob(m_nJob, m_bSending);
        m_bSending = false;
        m_bCancelled = true;
    }
    std::string GetError() const override { return m_strError; }
    bool IsStreamed() const override { return true; }
    int GetJobId() const { return m_nJob; }

private:
    CCupsPrinter& m_printer;
    int m_nJob;
    bool m_bSending = true;
    bool m_bCancelled = false;
    std::string m_strError;
};

std::unique_ptr<CPrintStream> CCupsPrinter::StartJob(const CPrintJobPart& part, bool bHold, std::string& strError) {
    // Where the queue picks or turns round the pages, every page must stand
    // on its own, with every font before the first: such a document is only
    // known at its end, and the printer could not start before it anyway.
    if (m_bReordersPages) return CPrinter::StartJob(part, bHold, strError);
    // A job of one paper asks for it; PAPER_OF_PAGES names none.
    const int nJob = CreateJob(part.strTitle, part.nPaperSize, !bHold, bHold, strError);
    if (nJob <= 0) return nullptr;
    return std::make_unique<CCupsPrintStream>(*this, nJob);
}

bool CCupsPrinter::ReleaseJobs(const std::vector<CPrintStream*>& jobs, std::string& strError) {
    std::vector<int> ids;
    for (CPrintStream* pJob : jobs) {
        const auto* pCups = dynamic_cast<const CCupsPrintStream*>(pJob);
        // Spooled jobs are sent whole now.
        if (pCups == nullptr) return CPrinter::ReleaseJobs(jobs, strError);
        ids.push_back(pCups->GetJobId());
    }
    if (!ReleaseHeld(ids, strError)) return false;
    if (!ids.empty()) m_nLastJobId = ids.back();
    return true;
}

int CCupsPrinter::SendJob(const std::string& strTitle, std::FILE* pData, int nPaperSize, bool bCopies, bool bHold,
                          std::string& strError) {
    const int nJob = CreateJob(strTitle, nPaperSize, bCopies, bHold, strError);
    if (nJob <= 0) return 0;
    http_t* pHttp = m_pConnection->Get();
    bool bOk = true;
    std::vector<char> buffer(64 * 1024);
    while (bOk) {
        const std::size_t nCount = std::fread(buffer.data(), 1, buffer.size(), pData);
        if (nCount > 0) {
            bOk = cupsWriteRequestData(pHttp, buffer.data(), nCount) == HTTP_STATUS_CONTINUE;
        }
        if (nCount < buffer.size()) {
            if (std::ferror(pData)) {
                bOk = false;
                strError = "cannot read the print data back";
            }
            break;
        }
    }
    if (!bOk) {
        if (strError.empty()) strError = cupsLastErrorString();
        // No half-sent job may stay behind to print part of the document.
        CancelJob(nJob, true);
        return 0;
    }
    // Finishing reads the scheduler's answer to the request.
    if (cupsFinishDestDocument(pHttp, m_pDest, m_pInfo) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        strError = cupsLastErrorString();
        CancelJob(nJob, false);
        return 0;
    }
    return nJob;
}

bool CCupsPrinter::SubmitParts(const std::vector<CPrintJobPart>& parts, std::string& strError) {
    if (parts.size() == 1) {
        const int nJob = SendJob(parts[0].strTitle, parts[0].pData, parts[0].nPaperSize, true, false, strError);
        if (nJob > 0) m_nLastJobId = nJob;
        return nJob > 0;
    }
    // N copies are N complete sets of the parts in order.
    const int nSets = std::max(m_jobOptions.nCopies, 1);
    std::vector<int> jobs;
    bool bOk = true;
    for (int nSet = 0; nSet < nSets && bOk; ++nSet) {
        for (const CPrintJobPart& part : parts) {
            if (nSet > 0 && std::fseek(part.pData, 0, SEEK_SET) != 0) {
                strError = "cannot read the print data back";
                bOk = false;
                break;
            }
            std::string strTitle = part.strTitle;
            if (nSets > 1) strTitle += " (" + std::to_string(nSet + 1) + ")";
            const int nJob = SendJob(strTitle, part.pData, part.nPaperSize, false, true, strError);
            if (nJob <= 0) {
                bOk = false;
                break;
            }
            jobs.push_back(nJob);
        }
    }
    if (!bOk) {
        for (const int nJob : jobs) CancelJob(nJob, false);
        return false;
    }
    if (!ReleaseHeld(jobs, strError)) return false;
    m_nLastJobId = jobs.back();
    return true;
}

bool CCupsPrinter::ReleaseHeld(const std::vector<int>& jobs, std::string& strError) {
    http_t* pHttp = m_pConnection->Get();
    // Released in order, one after another, once all are there.
    for (const int nJob : jobs) {
        ipp_t* pRequest = ippNewRequest(IPP_OP_RELEASE_JOB);
        const std::string strUri = "ipp://localhost/jobs/" + std::to_string(nJob);
        ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, strUri.c_str());
        ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippDelete(cupsDoRequest(pHttp, pRequest, "/jobs/"));
        if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
            strError = cupsLastErrorString();
            for (const int nCancel : jobs) cupsCancelDestJob(pHttp, m_pDest, nCancel);
            return false;
        }
    }
    return true;
}

namespace {

// Whether a MIME type a PPD filter reads is PostScript.
bool IsPostScriptType(const std::string& strType) {
    return strType == "application/postscript" || strType == "application/vnd.cups-postscript";
}

}  // namespace

// What a queue does with a page's paper lies in the filters of its PPD,
// which only the PPD functions (deprecated in favour of IPP queries that do
// not report filters) read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
int CCupsPrinter::FindPaperHandling() {
    // Without a PPD the printer itself is asked: one that takes PostScript
    // gets it as it is.
    const char* pszFile = cupsGetPPD2(m_pConnection->Get(), GetName().c_str());
    if (pszFile == nullptr) {
        if (!EnsureInfo()) return PAPER_PER_PAGE;
        ipp_attribute_t* pFormats =
            cupsFindDestSupported(m_pConnection->Get(), m_pDest, m_pInfo, "document-format");
        for (int i = 0; pFormats != nullptr && i < ippGetCount(pFormats); ++i) {
            const char* psz = ippGetString(pFormats, i, nullptr);
            if (psz != nullptr && IsPostScriptType(psz)) return PAPER_PER_PAGE;
        }
        return pFormats != nullptr ? PAPER_PER_JOB : PAPER_PER_PAGE;
    }
    const std::string strFile = pszFile;
    int nHandling = PAPER_PER_PAGE;
    if (ppd_file_t* pPpd = ppdOpenFile(strFile.c_str())) {
        // A PPD without filters is a PostScript printer's; one with filters
        // keeps each page's paper only where one of them takes PostScript.
        bool bFilters = false;
        bool bPostScript = false;
        for (const char* pszKeyword : {"cupsFilter2", "cupsFilter"}) {
            for (ppd_attr_t* pAttr = ppdFindAttr(pPpd, pszKeyword, nullptr); pAttr != nullptr;
                 pAttr = ppdFindNextAttr(pPpd, pszKeyword, nullptr)) {
                if (pAttr->value == nullptr) continue;
                bFilters = true;
                std::string strSource = pAttr->value;
                strSource = strSource.substr(0, strSource.find_first_of(" \t"));
                if (IsPostScriptType(strSource)) bPostScript = true;
            }
        }
        nHandling = !bFilters || bPostScript ? PAPER_PER_PAGE : PAPER_PER_JOB;
        // A queue that prints the last page first has pstops turn the
        // pages round.
        const ppd_option_t* pOrder = ppdFindOption(pPpd, "OutputOrder");
        const ppd_attr_t* pDefault = ppdFindAttr(pPpd, "DefaultOutputOrder", nullptr);
        m_bReordersPages = (pOrder != nullptr && std::string(pOrder->defchoice) == "Reverse") ||
                           (pDefault != nullptr && pDefault->value != nullptr &&
                            std::string(pDefault->value) == "Reverse");
        ppdClose(pPpd);
    }
    unlink(strFile.c_str());
    return nHandling;
}
#pragma GCC diagnostic pop

std::vector<CPrinterDest> CCupsPrinter::GetDestinations(int* pnError) {
    int nDummy = 0;
    int& nError = pnError != nullptr ? *pnError : nDummy;
    nError = OPEN_OK;
    std::vector<CPrinterDest> result;
    std::unique_ptr<CCupsConnection> pConnection = ConnectAnswering(&nError);
    if (!pConnection) return result;
    cups_dest_t* pDests = nullptr;
    const int nDests = cupsGetDests2(pConnection->Get(), &pDests);
    if (nDests <= 0) nError = pConnection->Classify(OPEN_OK);
    for (int i = 0; i < nDests; ++i) {
        const cups_dest_t& dest = pDests[i];
        if (dest.instance != nullptr) continue;
        CPrinterDest info;
        info.strName = dest.name != nullptr ? dest.name : "";
        const std::string strState = OptionOf(&dest, "printer-state");
        info.strState = strState == "3" ? "idle" : strState == "4" ? "processing" : strState == "5" ? "stopped" : "";
        info.strMakeAndModel = OptionOf(&dest, "printer-make-and-model");
        info.strLocation = OptionOf(&dest, "printer-location");
        info.strDescription = OptionOf(&dest, "printer-info");
        info.bDefault = dest.is_default != 0;
        result.push_back(std::move(info));
    }
    cupsFreeDests(nDests, pDests);
    return result;
}

std::string GetChosenPrinterName() {
    return g_strCurrentPrinter;
}

std::string GetCurrentPrinterName() {
    if (!g_strCurrentPrinter.empty()) return g_strCurrentPrinter;
    int nError = OPEN_OK;
    std::unique_ptr<CCupsConnection> pConnection = ConnectAnswering(&nError);
    if (!pConnection) return std::string();
    cups_dest_t* pDest = cupsGetNamedDest(pConnection->Get(), nullptr, nullptr);
    std::string strName;
    if (pDest != nullptr) {
        if (pDest->name != nullptr) strName = pDest->name;
        cupsFreeDests(1, pDest);
    }
    return strName;
}

void SetCurrentPrinterName(const std::string& strName) {
    g_strCurrentPrinter = strName;
}

CJobOptions GetCurrentJobOptions() {
    return g_currentJobOptions;
}

void SetCurrentJobOptions(const CJobOptions& options) {
    g_currentJobOptions = options;
}

std::string GetPaperHandlingText(int nPaperHandling) {
    return LoadString(nPaperHandling == PAPER_PER_JOB ? IDS_PAPER_PER_JOB : IDS_PAPER_PER_PAGE);
}

std::string GetOpenErrorText(int nOpenError, const std::string& strName) {
    switch (nOpenError) {
    case OPEN_NO_PRINTER:
        return LoadString(IDS_NO_PRINTER);
    case OPEN_UNREACHABLE:
        return strName.empty() ? LoadString(IDS_PRINT_SYSTEM_UNREACHABLE)
                               : FormatMessageText(LoadString(IDS_PRINTER_UNREACHABLE), {strName});
    case OPEN_NO_ANSWER:
        return LoadString(IDS_PRINT_SYSTEM_NO_ANSWER);
    case OPEN_BAD_NAME:
        return LoadString(IDS_BAD_PRINTER_NAME);
    default:
        return FormatMessageText(LoadString(IDS_PRINTER_NOT_FOUND), {strName});
    }
}
