// Forms read again from where the reading found them: the same forms by
// either reading, and a file that no longer holds them refused.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "lang/FormLoader.h"
#include "lang/InputStream.h"
#include "lang/KsfSourceReader.h"
#include "lang/ParallelReader.h"
#include "model/Form.h"
#include "model/FormPage.h"
#include "render/ChosenPages.h"
#include "tests/support/PrivateTempDir.h"

namespace {

// Forms of one to three pages on three papers, each paper for nRun forms
// in a row, with form starts spelt in strings and text between the forms.
std::string Forms(int nForms, int nRun = 1) {
    static const char* const papers[] = {"SIZE=A4 DIR=PORTRAIT", "SIZE=A3 DIR=LANDSCAPE", "SIZE=A4 DIR=LANDSCAPE"};
    std::string str;
    for (int i = 0; i < nForms; ++i) {
        str += "[HEAD]\r\n[PAGE " + std::string(papers[i / nRun % 3]) + "]\r\n[/HEAD]\n[BODY]";
        str += "[TITLE STR=\"[HEAD] " + std::to_string(i) + "\"]";
        for (int p = 0; p < i % 3; ++p) str += "[NEWPAGE][TITLE STR=\"p\"][TITLE STR=\"q\"]";
        str += "[/BODY]";
        str += i % 2 == 0 ? "\r\n" : "\nnote \\[HEAD is no form here\r\n";
    }
    return str;
}

std::string Marked(const std::string& strBody) {
    std::string str = CKsfSourceReader::MARKER;
    str.resize(CKsfSourceReader::MARKED_HEADER_SIZE, ' ');
    for (const char ch : strBody) str.push_back(static_cast<char>(~ch));
    return str;
}

void Write(const std::string& strPath, const std::string& strBytes) {
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    out << strBytes;
}

std::vector<std::unique_ptr<CForm>> ReadParallel(const std::string& strPath) {
    std::vector<std::unique_ptr<CForm>> forms;
    CFileByteSource source(strPath);
    CParallelReader::COptions options;
    options.nThreads = 3;
    options.nPartSize = 700;
    int nHanded = 0;
    const auto result = CParallelReader::Stream(
        source, [&](std::unique_ptr<CForm> pForm, int) { forms.push_back(std::move(pForm)); }, nHanded, options);
    EXPECT_TRUE(result && !result->error);
    return forms;
}

std::vector<std::unique_ptr<CForm>> ReadFromStart(const std::string& strPath) {
    std::vector<std::unique_ptr<CForm>> forms;
    CFileInputStream input(strPath);
    const CLoadResult result =
        CFormLoader::Stream(input, [&](std::unique_ptr<CForm> pForm, int) { forms.push_back(std::move(pForm)); });
    EXPECT_FALSE(result.error);
    return forms;
}

}  // namespace

TEST(ChosenPages, FormsReadAgainFromTheirOffsetsAreTheFormsRead) {
    const std::string strPath = PrivateTempDir() + "chosen.ksf";
    const std::string strBody = Forms(60);
    for (const std::string& strBytes : {strBody, Marked(strBody)}) {
        const bool bMarked = strBytes.size() != strBody.size();
        SCOPED_TRACE(bMarked ? "marked" : "plain");
        Write(strPath, strBytes);
        const auto parallel = ReadParallel(strPath);
        const auto fromStart = ReadFromStart(strPath);
        ASSERT_EQ(parallel.size(), 60u);
        ASSERT_EQ(fromStart.size(), 60u);
        for (std::size_t f = 0; f < parallel.size(); ++f) {
            ASSERT_EQ(parallel[f]->m_nSourceOffset, fromStart[f]->m_nSourceOffset) << f;
            std::string strAt = strBytes.substr(static_cast<std::size_t>(parallel[f]->m_nSourceOffset), 5);
            if (bMarked) {
                for (char& ch : strAt) ch = static_cast<char>(~ch);
            }
            EXPECT_EQ(strAt, "[HEAD") << f;
        }

        // Every third form, and the pages of each in any order.
        CChosenPages pages(std::make_unique<CFileByteSource>(strPath));
        std::vector<const CFormPage*> expected;
        for (std::size_t f = 0; f < parallel.size(); f += 3) {
            pages.Add(*parallel[f]);
            for (int p = 0; p < parallel[f]->GetPageCount(); ++p) expected.push_back(parallel[f]->GetPage(p));
        }
        ASSERT_EQ(pages.GetPageCount(), expected.size());
        for (const std::size_t i : {std::size_t{0}, std::size_t{5}, std::size_t{4}, std::size_t{1}, expected.size() - 1,
                                    std::size_t{2}, std::size_t{3}}) {
            const CFormPage& page = pages.GetPage(i);
            EXPECT_EQ(page.m_nPaperSize, expected[i]->m_nPaperSize) << i;
            EXPECT_EQ(page.m_nOrientation, expected[i]->m_nOrientation) << i;
            EXPECT_EQ(page.GetItemCount(), expected[i]->GetItemCount()) << i;
            double dWidth = 0.0;
            double dHeight = 0.0;
            pages.GetSize(i, dWidth, dHeight);
            EXPECT_DOUBLE_EQ(dWidth, expected[i]->GetPaperWidth() * 10.0 * 72.0 / 254.0) << i;
            EXPECT_DOUBLE_EQ(dHeight, expected[i]->GetPaperHeight() * 10.0 * 72.0 / 254.0) << i;
        }
    }
}

TEST(ChosenPages, AFileThatNoLongerHoldsTheFormsReadIsChanged) {
    const std::string strPath = PrivateTempDir() + "changing.ksf";
    const std::string strBytes = Forms(12);
    // Form 7 is A3 landscape and has two pages.
    const std::size_t nForm7 = strBytes.find("[HEAD] 7");
    struct CCase {
        const char* pszName;
        std::string strChanged;
        bool bSameTime;  // the time of the last change put back as it was
    };
    std::string strPaper = strBytes;
    strPaper.replace(strPaper.rfind("SIZE=A3", nForm7), 7, "SIZE=A4");
    std::string strPages = strBytes;
    strPages.replace(strPages.find("[NEWPAGE]", nForm7), 9, "[TITLE/] ");
    std::string strBroken = strBytes;
    strBroken.replace(strBroken.rfind("[BODY]", nForm7), 6, "[BOD?]");
    std::string strMoved = strBytes;
    strMoved.replace(strMoved.rfind("[HEAD]", nForm7 - 1), 6, " [HEAD");
    std::string strText = strBytes;
    strText[nForm7 + 7] = '9';
    const CCase cases[] = {
        {"another paper", strPaper, true},
        {"a page fewer", strPages, true},
        {"a syntax error", strBroken, true},
        {"the form moved", strMoved, true},
        {"another text, a new time", strText, false},
        {"cut short", strBytes.substr(0, nForm7), false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        Write(strPath, strBytes);
        struct stat before {};
        ASSERT_EQ(::stat(strPath.c_str(), &before), 0);
        const auto forms = ReadFromStart(strPath);
        ASSERT_EQ(forms.size(), 12u);
        CChosenPages pages(std::make_unique<CFileByteSource>(strPath));
        for (const auto& pForm : forms) pages.Add(*pForm);
        EXPECT_EQ(pages.GetPage(0).GetItemCount(), 1);

        {
            // Written in place, as an editor that keeps the file would.
            std::fstream out(strPath, std::ios::binary | std::ios::in | std::ios::out);
            out << c.strChanged;
        }
        if (c.strChanged.size() < strBytes.size()) std::filesystem::resize_file(strPath, c.strChanged.size());
        if (c.bSameTime) {
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, strPath.c_str(), times, 0), 0);
        }
        // Page 0's form was read before the change; page 1's, read after
        // it, is as it was, unless the file's time tells of the change.
        // Form 7 has pages 13 and 14.
        if (c.bSameTime) {
            EXPECT_EQ(pages.GetPage(1).GetItemCount(), 1);
        }
        try {
            pages.GetPage(14);
            ADD_FAILURE() << "no change seen";
        } catch (const CFileChangedError& e) {
            EXPECT_EQ(std::string(e.what()), strPath + ": the file changed while it was read");
        }
    }
}

// Forms held as they were read are drawn from there, even from a file that
// has changed since; once a later form is asked for they are read again,
// and the change is seen.
TEST(ChosenPages, HeldFormsAreDrawnAsReadUntilGivenUp) {
    const std::string strPath = PrivateTempDir() + "held.ksf";
    const std::string strBytes = Forms(6);
    Write(strPath, strBytes);
    auto forms = ReadFromStart(strPath);
    ASSERT_EQ(forms.size(), 6u);
    CChosenPages pages(std::make_unique<CFileByteSource>(strPath));
    for (const auto& pForm : forms) pages.Add(*pForm);
    // Forms 0 and 1 (pages 0 to 2) are held.
    const CForm* pForm1 = forms[1].get();
    pages.Hold(std::move(forms[0]));
    pages.Hold(std::move(forms[1]));
    // Every form changed, at a new time.
    std::string strChanged = strBytes;
    for (std::size_t at = strChanged.find("[HEAD] "); at != std::string::npos; at = strChanged.find("[HEAD] ", at + 1)) {
        strChanged[at + 1] = 'h';
    }
    Write(strPath, strChanged);

    EXPECT_EQ(pages.GetPage(0).GetItemCount(), 1);
    EXPECT_EQ(&pages.GetForm(2), pForm1);
    EXPECT_EQ(pages.GetPage(2).GetItemCount(), 2);
    EXPECT_THROW(pages.GetPage(3), CFileChangedError);  // form 2, read again
    EXPECT_THROW(pages.GetPage(0), CFileChangedError);  // given up
}

// A table long enough for many marks, papers that change from form to form
// and within forms, pages asked for in order, backwards and scattered: each
// page is the page read, whether its form is read again or kept.
TEST(ChosenPages, EveryPageOfALongTableIsFoundInAnyOrder) {
    const std::string strPath = PrivateTempDir() + "long.ksf";
    const int nForms = static_cast<int>(CChosenPages::FORMS_PER_MARK) * 4 + 7;
    Write(strPath, Forms(nForms, 5));
    const auto forms = ReadFromStart(strPath);
    ASSERT_EQ(forms.size(), static_cast<std::size_t>(nForms));
    std::vector<const CFormPage*> expected;
    for (const auto& pForm : forms) {
        for (int p = 0; p < pForm->GetPageCount(); ++p) expected.push_back(pForm->GetPage(p));
    }
    const std::size_t n = expected.size();
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < n; ++i) order.push_back(i);
    for (std::size_t i = n; i-- > 0;) order.push_back(i);
    for (std::size_t i = 0; i < n; ++i) order.push_back(i * 97 % n);

    for (const bool bKept : {false, true}) {
        SCOPED_TRACE(bKept ? "kept" : "read again");
        CChosenPages pages(bKept ? nullptr : std::make_unique<CFileByteSource>(strPath));
        auto kept = ReadFromStart(strPath);
        for (auto& pForm : kept) {
            if (bKept) pages.Keep(std::move(pForm));
            else pages.Add(*pForm);
        }
        ASSERT_EQ(pages.GetPageCount(), n);
        for (const std::size_t i : order) {
            double dWidth = 0.0;
            double dHeight = 0.0;
            pages.GetSize(i, dWidth, dHeight);
            ASSERT_DOUBLE_EQ(dWidth, expected[i]->GetPaperWidth() * 10.0 * 72.0 / 254.0) << i;
            ASSERT_DOUBLE_EQ(dHeight, expected[i]->GetPaperHeight() * 10.0 * 72.0 / 254.0) << i;
            const CFormPage& page = pages.GetPage(i);
            ASSERT_EQ(page.m_nPaperSize, expected[i]->m_nPaperSize) << i;
            ASSERT_EQ(page.m_nOrientation, expected[i]->m_nOrientation) << i;
            ASSERT_EQ(page.GetItemCount(), expected[i]->GetItemCount()) << i;
        }
        EXPECT_THROW(pages.GetPage(n), std::out_of_range);
    }
}
