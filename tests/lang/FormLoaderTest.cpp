// The loading loop and the input streams: forms in order with a callback,
// the stop at the first error, and stream failures passing through.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LangTestSupport.h"
#include "lang/FormLoader.h"
#include "lang/InputStream.h"

using langtest::Form;

namespace {

TEST(FormLoader, CallsBackForEveryFormInOrder) {
    // The third form has a good title but then an unknown tag, so the error falls inside a form
    // already begun.
    const std::string input = Form("[TITLE STR=a]") + Form("[TITLE STR=b]") + Form("[TITLE STR=c][FOO]");
    CMemoryInputStream stream(input.data(), input.size());
    std::vector<std::string> seen;
    const CLoadResult result = CFormLoader::Load(stream, [&](CForm& form, int nRead) {
        seen.push_back(form.GetTitleText() + std::to_string(nRead));
    });
    // Unquoted values arrive in upper case, hence "A" and "B". The number counts from 1 and
    // includes the form being handed over; the broken third form gets no call.
    EXPECT_EQ(seen, (std::vector<std::string>{"A1", "B2"}));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->m_strText, "FOO");
    // The forms completed before the error stay in the result beside it.
    EXPECT_EQ(result.forms.size(), 2u);
    EXPECT_FALSE(result.bNoForms);
}

// Delivers its bytes, then fails.
class CFailingStream : public CInputStream {
public:
    explicit CFailingStream(std::string str) : m_str(std::move(str)) {}
    // Only the first call delivers, and what does not fit into nCount is not offered again, so the
    // text should be shorter than one read.
    std::size_t Read(void* pBuffer, std::size_t nCount) override {
        if (m_bDone) throw CInputError("disk.ksf: Input/output error");
        m_bDone = true;
        const std::size_t n = std::min(nCount, m_str.size());
        std::copy_n(m_str.data(), n, static_cast<char*>(pBuffer));
        return n;
    }

private:
    std::string m_str;
    bool m_bDone = false;
};

TEST(FormLoader, StreamFailuresPassThrough) {
    CFailingStream stream(Form("[TITLE STR=a]"));
    // The form itself is complete, but the loader reads on after it and meets the failure, which
    // must leave Load as an exception and not as result.error.
    EXPECT_THROW(CFormLoader::Load(stream), CInputError);
}

TEST(InputStreams, FileAndMemory) {
    EXPECT_THROW(CFileInputStream("/nonexistent/form.ksf"), CInputError);
    try {
        CFileInputStream stream("/nonexistent/form.ksf");
    } catch (const CInputError& e) {
        // Checked only if the constructor throws; the EXPECT_THROW above is what demands that it
        // does.
        EXPECT_EQ(std::string(e.what()), "/nonexistent/form.ksf: No such file or directory");
    }
    CFileInputStream sample(std::string(KESTRIN_SOURCE_DIR) + "/samples/order-list.ksf");
    EXPECT_GT(sample.GetSize(), 100);
    const CLoadResult result = CFormLoader::Load(sample);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.forms.size(), 1u);

    const char data[] = "abcdef";
    // The size 6 leaves out the terminating null of the array.
    CMemoryInputStream memory(data, 6);
    char buffer[4];
    EXPECT_EQ(memory.Read(buffer, 4), 4u);
    EXPECT_EQ(memory.Read(buffer, 4), 2u);
    // The short read fills two bytes only; the rest of the buffer still holds "cd" from the read
    // before.
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(memory.Read(buffer, 4), 0u);
}

}  // namespace

// Handing forms on one by one keeps none of them, counts them and stops at
// the first error like a load that keeps them.
TEST(FormLoader, StreamingHandsOverEachFormAndKeepsNone) {
    // Quoted titles keep their lower case. The third form fails at ROWS=x, where a number is
    // needed.
    const std::string strFile = langtest::Form("[TITLE STR=\"a\"]") + langtest::Form("[TITLE STR=\"b\"]") +
                                langtest::Form("[TITLE STR=c][TABLE ROWS=x]");
    CMemoryInputStream stream(strFile.data(), strFile.size());
    std::vector<std::string> titles;
    const CLoadResult result = CFormLoader::Stream(stream, [&](std::unique_ptr<CForm> pForm, int nRead) {
        // Checked before the title is added, so the first form sees an empty list and the number
        // 1.
        EXPECT_EQ(nRead, static_cast<int>(titles.size()) + 1);
        titles.push_back(pForm->GetTitleText());
    });
    EXPECT_EQ(titles, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(result.forms.empty());
    // Counts the forms handed over, as the list of forms stays empty here.
    EXPECT_EQ(result.nForms, 2);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->m_nCode, PE_NUMBER);
    EXPECT_FALSE(result.bNoForms);
}
