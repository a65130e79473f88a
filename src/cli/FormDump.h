#pragma once
// The JSON form of loaded forms (kestrin --dump): forms, pages, titles and
// tables with every cell, and the error that stopped the load, written form
// by form as the forms are read:
//     {"schema": DUMP_SCHEMA_ID, "forms": [...], "error": ..., "message": ...}
// indented by two blanks a level or on one line; or as JSON Lines, one
// object a line:
//     {"schema": DUMP_SCHEMA_ID}
//     {"form": {...}}               (one line for each form)
//     {"error": ..., "message": ...}
// res/kestrin-dump.schema.json, installed as share/kestrin/, describes both.
// A write that fails throws COutputError (cli/StandardOutput.h).

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string_view>

#include "lang/FormLoader.h"
#include "lang/TextBuffer.h"

class CForm;

// The $id of the schema the dump follows; its last part is the schema's
// version, raised whenever a member changes or goes.
inline constexpr const char* DUMP_SCHEMA_ID = "urn:kestrin:dump:1";

// How a dump is written: indented by two blanks a level, on one line, or
// as JSON Lines (one form a line). DUMP_STYLE_AUTO is pretty on a terminal
// and compact elsewhere.
enum : int { DUMP_STYLE_AUTO = 0, DUMP_STYLE_PRETTY = 1, DUMP_STYLE_COMPACT = 2, DUMP_STYLE_LINES = 3 };

class CDumpWriter {
public:
    explicit CDumpWriter(std::ostream& out, int nStyle = DUMP_STYLE_PRETTY);
    CDumpWriter(const CDumpWriter&) = delete;
    CDumpWriter& operator=(const CDumpWriter&) = delete;

    // Writes the next form, written out as it goes: what it holds does not
    // grow with the form.
    void WriteForm(const CForm& form);
    // Appends the text WriteForm writes for a form that follows another
    // (in a list, with the comma before it); any thread may make it. False,
    // with nothing appended, for a form of more than LARGEST_TEXT_CELLS
    // table cells, whose text would take too much to hold: WriteForm
    // writes it.
    static constexpr std::size_t LARGEST_TEXT_CELLS = 4096;
    static bool AppendFormText(const CForm& form, CTextBuffer& text, int nStyle);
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
    int m_nStyle;
    CTextBuffer m_buffer;
    bool m_bStarted = false;
    int m_nForms = 0;
};

// A finite number as the dump writes it, at p (room for 64 bytes): the
// shortest digits that read back as d. Where it ends.
char* FormatDumpNumber(char* p, double d);

// The whole dump of a load that kept its forms.
void WriteDump(const CLoadResult& result, bool bNoFormMessage, std::ostream& out, int nStyle = DUMP_STYLE_PRETTY);
