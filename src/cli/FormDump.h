#pragma once
// The JSON form of loaded forms (kestrin --dump): forms, pages, titles and
// tables with every cell, and the error that stopped the load, written form
// by form as the forms are read:
//     {"forms": [...], "error": ..., "message": ...}
// indented by two blanks a level.

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lang/FormLoader.h"

class CForm;
class CTableItem;
class CTitleItem;
class CFontSpec;

class CDumpWriter {
public:
    explicit CDumpWriter(std::ostream& out);
    CDumpWriter(const CDumpWriter&) = delete;
    CDumpWriter& operator=(const CDumpWriter&) = delete;

    // Writes the next form.
    void WriteForm(const CForm& form);
    // The text WriteForm writes for a form, after the comma and line break
    // that come before it; any thread may make it.
    static std::string FormText(const CForm& form);
    // Writes the next form as FormText made it.
    void WriteFormText(std::string_view text);
    // Writes the error (or null) and the message, and ends the dump. With
    // bNoFormMessage the message is IDS_NO_FORM_DATA when no form was
    // written and no error stopped the load.
    void Finish(const std::optional<CKsfParserException>& error, bool bNoFormMessage);

private:
    void Start();
    void AppendForm(const CForm& form);
    void Flush();
    void Open(char chBracket);
    void Close(char chBracket);
    // Starts the next member of an object, or the next element of an array.
    void Key(std::string_view key);
    void Element();
    void Indent();
    void Null() { m_buffer += "null"; }
    void Bool(bool b) { m_buffer += b ? "true" : "false"; }
    void Integer(long long n);
    void Number(double d);
    void String(std::string_view str);
    void Font(const CFontSpec& font);
    void Title(const CTitleItem& title);
    void Table(const CTableItem& table);

    std::ostream& m_out;
    std::string m_buffer;
    // Per open bracket: whether it holds no member or element yet.
    std::vector<bool> m_empty;
    bool m_bStarted = false;
    int m_nForms = 0;
};

// The whole dump of a load that kept its forms.
void WriteDump(const CLoadResult& result, bool bNoFormMessage, std::ostream& out);
