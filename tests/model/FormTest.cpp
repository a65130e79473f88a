/*
 * Checks how a form creates its pages and places titles on them, reading the model's fields
 * directly. NewPage makes the new page the current one and gives it the settings of the page
 * before, and AddTitle puts its item on that current page. The first title added also supplies the
 * form's title text.
 */
#include <gtest/gtest.h>

#include "model/Constants.h"
#include "model/FontSpec.h"
#include "model/Form.h"
#include "model/TableCaption.h"
#include "model/TableItem.h"
#include "model/TitleItem.h"
#include "ModelFixture.h"

namespace {

using FormTest = CModelTest;

TEST_F(FormTest, NewPageCopiesSettingsButNeitherItemsNorOffset) {
    CForm form;
    EXPECT_EQ(form.m_pCurPage, nullptr);
    EXPECT_EQ(form.m_nStartPage, 0);
    EXPECT_EQ(form.m_nEndPage, 0);
    CFormPage* pFirst = form.NewPage();
    pFirst->SetPaperSize(PAPER_A3);
    pFirst->SetOrientation(DIR_LANDSCAPE);
    pFirst->SetMargin(MARGIN_RIGHT, 7.5);
    pFirst->m_rcPrinterOffset = CRect{10, 20, 30, 40};
    // Gives the first page an item, so that the zero item counts below prove that items stay
    // behind when settings are copied.
    form.AddTitle(ALIGN_LEFT, 0.0, CFontSpec(), "t");
    for (int i = 0; i < 3; ++i) {
        form.NewPage();
    }
    ASSERT_EQ(form.GetPageCount(), 4);
    // The start and end pages count from 1 while GetPage counts from 0, so end page 4 is
    // GetPage(3).
    EXPECT_EQ(form.m_nStartPage, 1);
    EXPECT_EQ(form.m_nEndPage, 4);
    EXPECT_EQ(form.m_pCurPage, form.GetPage(3));
    EXPECT_EQ(form.GetPage(4), nullptr);
    EXPECT_EQ(form.GetPage(-1), nullptr);
    for (int i = 1; i < 4; ++i) {
        const CFormPage& page = *form.GetPage(i);
        EXPECT_EQ(page.m_nPaperSize, PAPER_A3);
        EXPECT_EQ(page.m_nOrientation, DIR_LANDSCAPE);
        EXPECT_EQ(page.m_pMargins[MARGIN_RIGHT], 7.5);
        // Not set on the first page, so the default of 20 mm is what gets copied.
        EXPECT_EQ(page.m_pMargins[MARGIN_TOP], 20.0);
        EXPECT_EQ(page.m_rcPrinterOffset, CRect{});
        EXPECT_EQ(page.GetItemCount(), 0);
    }
}

TEST_F(FormTest, FirstTitleNamesTheFormWhereverItIs) {
    CForm form;
    form.NewPage();
    EXPECT_EQ(form.GetTitleText(), "----");
    form.NewPage();
    CTitleItem* pFirst = form.AddTitle(ALIGN_CENTER, 10.0, CFontSpec(FACE_GOTHIC, 7.0), "月次報告");
    // A later title is placed like the first but must not replace it as the form's title.
    CTitleItem* pSecond = form.AddTitle(ALIGN_RIGHT, 20.0, CFontSpec(), "");
    EXPECT_EQ(form.m_pTitle, pFirst);
    EXPECT_EQ(form.GetTitleText(), "月次報告");
    EXPECT_EQ(form.GetPage(0)->GetItemCount(), 0);
    ASSERT_EQ(form.GetPage(1)->GetItemCount(), 2);
    EXPECT_EQ(form.GetPage(1)->GetItem(1), pSecond);
    EXPECT_EQ(pFirst->m_pPage, form.GetPage(1));
    EXPECT_EQ(pFirst->m_nAlign, ALIGN_CENTER);
    EXPECT_EQ(pFirst->m_dY, 10.0);
    EXPECT_EQ(pFirst->m_font.m_nFace, FACE_GOTHIC);
    EXPECT_EQ(pSecond->m_strText, "");
}

TEST_F(FormTest, TitleWithoutPageGetsOne) {
    CForm form;
    CTitleItem* pTitle = form.AddTitle(ALIGN_LEFT, 0.0, CFontSpec(), "x");
    ASSERT_EQ(form.GetPageCount(), 1);
    EXPECT_EQ(pTitle->m_pPage, form.GetPage(0));
}

}  // namespace
