/*
 * Turns one path into a CLoadedFile: what the load found, an exit code and at most one message.
 * Each public reading function hands Read a lambda that does the parsing; Read opens the input,
 * runs the lambda and maps what it returns or throws to the code and message. Load and Stream
 * parse the opened stream from its start, while Check, Choose and StreamTexts go through
 * ReadInParts, which can also offer a second source on the same file. Of the exceptions thrown
 * while reading, only COutputError goes on to the caller.
 */
#include "cli/LoadedFile.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/StandardOutput.h"
#include "lang/InputStream.h"
#include "lang/ParallelReader.h"
#include "res/Strings.h"

// read gets the counting wrapper to parse from, the bare stream for its size, and a flag to set
// when bytes came by another way. If it throws, m_result stays as constructed, although callbacks
// may already have been given forms. The bad_alloc handler has to stand before that of its base
// std::exception, or its own message would never be used.
template <typename TRead>
CLoadedFile CLoadedFile::Read(const std::string& strPath, const TRead& read) {
    CLoadedFile file;
    file.m_strName = DisplayName(strPath);
    const std::string strPrefix = file.m_strName + ": ";
    try {
        CFileInputStream stream =
            strPath == "-" ? CFileInputStream::StandardInput(STANDARD_INPUT_NAME) : CFileInputStream(strPath);
        CCountingInputStream counted(stream);
        bool bReadElsewhere = false;
        file.m_result = read(counted, stream, bReadElsewhere);
        // The wrapper counts only bytes read through it, so a large file read by way of the second
        // source could show 0 here; the flag keeps it from passing for an empty one.
        file.m_bEmpty = counted.GetBytesRead() == 0 && !bReadElsewhere;
    } catch (const CInputError& e) {
        // A file's own errors name it; a limit the reading passed does not.
        file.m_nExit = EXIT_CLI_IO;
        file.m_strMessage = dynamic_cast<const CInputLimitError*>(&e) ? strPrefix + e.what() : e.what();
        return file;
    } catch (const COutputError&) {
        // Not the file's fault: the mode reports it.
        throw;
    } catch (const std::bad_alloc&) {
        file.m_nExit = EXIT_CLI_IO;
        file.m_strMessage = strPrefix + "not enough memory to read the file";
        return file;
    } catch (const std::exception& e) {
        // Anything else that stops reading is a read error, not the end of
        // the program.
        file.m_nExit = EXIT_CLI_IO;
        file.m_strMessage = strPrefix + e.what();
        return file;
    } catch (...) {
        file.m_nExit = EXIT_CLI_IO;
        file.m_strMessage = strPrefix + "the file could not be read";
        return file;
    }
    // The error is tested first: a file that fails in its very first form has nForms 0 but ends as
    // a syntax error, not as one without forms. When neither branch applies, m_nExit keeps its
    // initial 0.
    if (file.m_result.error) {
        file.m_nExit = EXIT_CLI_SYNTAX;
        file.m_strMessage = strPrefix + file.m_result.error->BuildMessage();
    } else if (file.m_result.nForms == 0) {
        file.m_nExit = EXIT_CLI_NO_FORM;
        // A zero-length file is opened without reading and without a message.
        if (!file.m_bEmpty) file.m_strMessage = strPrefix + LoadString(IDS_NO_FORM_DATA);
    }
    return file;
}

CLoadedFile CLoadedFile::Load(const std::string& strPath, const CFormLoader::FormCallback& onForm) {
    return Read(strPath, [&](CInputStream& input, const CFileInputStream&, bool&) {
        return CFormLoader::Load(input, onForm);
    });
}

CLoadedFile CLoadedFile::Stream(const std::string& strPath, const CFormLoader::FormSink& sink) {
    return Read(strPath, [&](CInputStream& input, const CFileInputStream&, bool&) {
        return CFormLoader::Stream(input, sink);
    });
}

namespace {

// The stream was opened as for any other mode, so that a file that cannot be
// opened is reported alike; a regular file large enough is then read at
// offsets of its own by readParts (see CParallelReader::ReadInParts).
template <typename TReadParts>
CLoadResult ReadInParts(const std::string& strPath, CInputStream& input, const CFileInputStream& stream,
                        bool& bReadElsewhere, const TReadParts& readParts, const CFormLoader::FormSink& rest) {
    // Stays null for standard input, which has no path to open again, for a file below
    // MIN_FILE_SIZE, and when the second opening fails; input is then all there is to read.
    std::unique_ptr<CFileByteSource> pSource;
    if (strPath != "-" && stream.GetSize() >= CParallelReader::MIN_FILE_SIZE) {
        try {
            pSource = std::make_unique<CFileByteSource>(strPath);
        } catch (...) {
            // The reading from the start tells what went wrong.
        }
    }
    return CParallelReader::ReadInParts(pSource.get(), input, readParts, rest, &bReadElsewhere);
}

}  // namespace

CLoadedFile CLoadedFile::Check(const std::string& strPath) {
    return Read(strPath, [&](CInputStream& input, const CFileInputStream& stream, bool& bReadElsewhere) {
        // No form leaves this mode, so the count of forms handed on is ignored and the sink for
        // the rest is empty.
        return ReadInParts(
            strPath, input, stream, bReadElsewhere,
            [](const CByteSource& source, int&) { return CParallelReader::Check(source); }, {});
    });
}

CLoadedFile CLoadedFile::Choose(const std::string& strPath, const FormChoice& keep) {
    std::vector<std::unique_ptr<CForm>> kept;
    const CFormLoader::FormSink sink = [&](std::unique_ptr<CForm> pForm, int nFormsRead) {
        // keep looks at the form before it is moved; a refused form is freed when the sink
        // returns, so memory grows only with the chosen ones.
        if (keep(*pForm, nFormsRead)) kept.push_back(std::move(pForm));
    };
    CLoadedFile file = Read(strPath, [&](CInputStream& input, const CFileInputStream& stream, bool& bReadElsewhere) {
        return ReadInParts(
            strPath, input, stream, bReadElsewhere,
            [&](const CByteSource& source, int& nHanded) {
                return CParallelReader::Stream(source, sink, nHanded, CParallelReader::COptions{});
            },
            sink);
    });
    // Runs also after a failure that Read turned into a message, so the forms kept up to then are
    // still delivered.
    file.m_result.forms = std::move(kept);
    return file;
}

CLoadedFile CLoadedFile::StreamTexts(const std::string& strPath, const CParallelReader::FormFormat& format,
                                    const CParallelReader::TextSink& sink, const CFormLoader::FormSink& wholeSink) {
    CTextBuffer text;
    return Read(strPath, [&](CInputStream& input, const CFileInputStream& stream, bool& bReadElsewhere) {
        return ReadInParts(
            strPath, input, stream, bReadElsewhere,
            [&](const CByteSource& source, int& nHanded) {
                return CParallelReader::StreamTexts(source, format, sink, wholeSink, nHanded, CParallelReader::COptions{});
            },
            [&](std::unique_ptr<CForm> pForm, int nFormsRead) {
                // One buffer serves form after form, so sink must be done with the view when it
                // returns: the next form clears it.
                text.Clear();
                if (format(*pForm, text)) {
                    sink(text.View(), 1);
                } else {
                    wholeSink(std::move(pForm), nFormsRead);
                }
            });
    });
}

std::string CLoadedFile::DisplayName(const std::string& strPath) {
    return strPath == "-" ? STANDARD_INPUT_NAME : strPath;
}

void CLoadedFile::Report(std::ostream& err) const {
    if (!m_strMessage.empty()) err << m_strMessage << '\n';
}

// An empty message also follows a clean load, so call this only when m_nExit is not EXIT_CLI_OK;
// otherwise it would report a good file as having no form.
std::string CLoadedFile::FailureMessage() const {
    return m_strMessage.empty() ? m_strName + ": " + LoadString(IDS_NO_FORM_DATA) : m_strMessage;
}
