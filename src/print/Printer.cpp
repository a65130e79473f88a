/*
 * Spools a job's document to a temporary file, so the printer gets nothing until the document is
 * complete. StartJob opens the file, Write appends to it, and Finish submits it or, for a held
 * job, leaves it for ReleaseJobs, which submits the finished jobs together in the order given.
 */
#include "print/Printer.h"

#include <cerrno>
#include <cstring>

#include "core/TempFile.h"

namespace {

// The document gathered in an unnamed temporary file, sent whole at the end.
class CSpooledPrintStream : public CPrintStream {
public:
    CSpooledPrintStream(CPrinter& printer, const CPrintJobPart& part, bool bHold, CTempFile pFile)
        : m_printer(printer), m_part(part), m_bHold(bHold), m_pFile(std::move(pFile)) {}

    bool Write(const char* pData, std::size_t nLength) override {
        // The first error sticks: later writes are refused and Finish reports it, so a document
        // with a gap is not submitted.
        if (!m_strError.empty()) return false;
        if (std::fwrite(pData, 1, nLength, m_pFile.get()) != nLength) m_strError = std::strerror(errno);
        return m_strError.empty();
    }
    bool Finish(std::string& strError) override {
        // Flushing brings out write errors that buffering hid from fwrite; the rewind is needed
        // because the printer reads from the current position.
        if (m_strError.empty() && (std::fflush(m_pFile.get()) != 0 || std::fseek(m_pFile.get(), 0, SEEK_SET) != 0)) {
            m_strError = std::strerror(errno);
        }
        if (!m_strError.empty()) {
            strError = m_strError;
            return false;
        }
        // A non-null pData tells ReleaseJobs the job is finished. The stream still owns the file,
        // so it must live until the parts are submitted.
        m_part.pData = m_pFile.get();
        if (m_bHold) return true;
        if (m_part.nPaperSize == PAPER_OF_PAGES) return m_printer.SubmitPostScript(m_part.strTitle, m_pFile.get(), strError);
        return m_printer.SubmitParts({m_part}, strError);
    }
    void Cancel() override { m_pFile.reset(); }
    std::string GetError() const override { return m_strError; }

    const CPrintJobPart& GetPart() const { return m_part; }

private:
    CPrinter& m_printer;
    CPrintJobPart m_part;
    bool m_bHold;
    CTempFile m_pFile;
    std::string m_strError;
};

}  // namespace

std::unique_ptr<CPrintStream> CPrinter::StartJob(const CPrintJobPart& part, bool bHold, std::string& strError) {
    CTempFile pFile(OpenTempFile());
    if (!pFile) {
        strError = std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<CSpooledPrintStream>(*this, part, bHold, std::move(pFile));
}

bool CPrinter::ReleaseJobs(const std::vector<CPrintStream*>& jobs, std::string& strError) {
    std::vector<CPrintJobPart> parts;
    for (CPrintStream* pJob : jobs) {
        // A null pointer or another kind of stream gives null here, and one bad job stops the
        // release before anything is submitted.
        const auto* pSpooled = dynamic_cast<const CSpooledPrintStream*>(pJob);
        if (pSpooled == nullptr || pSpooled->GetPart().pData == nullptr) {
            strError = "a job to release was not finished here";
            return false;
        }
        parts.push_back(pSpooled->GetPart());
    }
    return SubmitParts(parts, strError);
}
