#pragma once
// The JSON form of loaded forms (kestrin --dump): forms, pages, titles and
// tables with every cell, and the error that stopped the load, written form
// by form as the forms are read:
//     {"forms": [...], "error": ..., "message": ...}
// indented by two blanks a level. A write that fails throws COutputError
// (cli/StandardOutput.h).

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string_view>

#include "lang/FormLoader.h"
#include "lang/TextBuffer.h"

class CForm;

class CDumpWriter {
public:
    explicit CDumpWriter(std::ostream& out);
    CDumpWriter(const CDumpWriter&) = delete;
    CDumpWriter& operator=(const CDumpWriter&) = delete;

    // Writes the next form, written out as it goes: what it holds does not
    // grow with the form.
    void WriteForm(const CForm& form);
    // Appends the text WriteForm writes for a form that follows another,
    // with the comma before it; any thread may make it. False, with nothing
    // appended, for a form of more than LARGEST_TEXT_CELLS table cells,
    // whose text would take too much to hold: WriteForm writes it.
    static constexpr std::size_t LARGEST_TEXT_CELLS = 4096;
    static bool AppendFormText(const CForm& form, CTextBuffer& text);
    // Writes the next nForms forms, as AppendFormText made them one after
    // another.
    void WriteFormTexts(std::string_view texts, int nForms);
    // Writes the error (or null) and the message, and ends the dump. With
    // bNoFormMessage the message is IDS_NO_FORM_DATA when no form was
    // written and no error stopped the load.
    void Finish(const std::optional<CKsfParserException>& error, bool bNoFormMessage);

private:
    void Start();
    void Flush();

    std::ostream& m_out;
    CTextBuffer m_buffer;
    bool m_bStarted = false;
    int m_nForms = 0;
};

// A finite number as the dump writes it, at p (room for 64 bytes): the
// shortest digits that read back as d. Where it ends.
char* FormatDumpNumber(char* p, double d);

// The whole dump of a load that kept its forms.
void WriteDump(const CLoadResult& result, bool bNoFormMessage, std::ostream& out);
