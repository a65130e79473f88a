#pragma once
// CLoadedFile: a form file read for one of the window-less modes, with what
// came of it as an exit code and the one message for the user. Every way a
// load can end (the file cannot be opened or read, memory runs out, any
// other failure, a syntax error, no form) lands here, so that --check,
// --dump, --export and the print commands report alike.

#include <functional>
#include <iosfwd>
#include <string>

#include "lang/FormLoader.h"
#include "lang/ParallelReader.h"

class CLoadedFile {
public:
    // How standard input ("-") is named in messages.
    static constexpr const char* STANDARD_INPUT_NAME = "(standard input)";
    // The file as messages name it: strPath, or STANDARD_INPUT_NAME for "-".
    static std::string DisplayName(const std::string& strPath);

    // Reads the file ("-": standard input); onForm is called after each form
    // is read, in order.
    static CLoadedFile Load(const std::string& strPath, const CFormLoader::FormCallback& onForm = {});
    // Reads the file handing each form to sink as it is read; m_result then
    // holds no form, only their count and the error.
    static CLoadedFile Stream(const std::string& strPath, const CFormLoader::FormSink& sink);

    // Reads the file only to find its forms and first error, each form
    // dropped as soon as it is read; a large regular file is read on
    // several cores (see CParallelReader), with the same outcome.
    static CLoadedFile Check(const std::string& strPath);
    // Reads as Check does, keeping in m_result.forms only the forms keep
    // wants (it is asked after each form is read, in order, with the count
    // read so far); m_result.nForms counts every form.
    using FormChoice = std::function<bool(const CForm& form, int nFormsRead)>;
    static CLoadedFile Choose(const std::string& strPath, const FormChoice& keep);
    // As Check, but each form is made into text by format (on the thread
    // that read it) and the texts go to sink in file order; a form format
    // leaves goes to wholeSink in its place (see CParallelReader::StreamTexts).
    static CLoadedFile StreamTexts(const std::string& strPath, const CParallelReader::FormFormat& format,
                                  const CParallelReader::TextSink& sink, const CFormLoader::FormSink& wholeSink);

    // EXIT_CLI_OK, EXIT_CLI_SYNTAX, EXIT_CLI_NO_FORM or EXIT_CLI_IO.
    int m_nExit = 0;
    // What to tell the user, beginning with the file's name and ": " (the
    // form language's message follows unchanged); empty when nothing is to
    // be said (a clean load, or a file of no bytes at all, which has no
    // form and no message).
    std::string m_strMessage;
    // The file as messages name it.
    std::string m_strName;
    // The forms read before the load ended, and its error if any.
    CLoadResult m_result;
    // True when the input held no byte.
    bool m_bEmpty = false;

    // Writes the message, if any, to err.
    void Report(std::ostream& err) const;
    // For the modes that end on any load that is not clean: the message,
    // or, for a file of no bytes, that it holds no form.
    std::string FailureMessage() const;

private:
    template <typename TRead>
    static CLoadedFile Read(const std::string& strPath, const TRead& read);
};
