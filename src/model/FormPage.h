#pragma once
// CFormPage: one page of a form: paper, direction, margins, printer offset
// rectangle and the items in drawing order.

#include <memory>
#include <vector>

#include "gfx/Types.h"
#include "model/FormItem.h"

class CFormPage : public CFormItem {
public:
    // A default page: A4 portrait, margins 20 mm, zero offset, no items.
    CFormPage();
    // A page with the paper, direction and margins of another (no items,
    // zero offset).
    explicit CFormPage(const CFormPage& settings);
    CFormPage& operator=(const CFormPage&) = delete;
    ~CFormPage() override;

    void AddItem(std::unique_ptr<CFormItem> pItem);
    void Draw(CDeviceContext* pDC, const CRenderContext& rc) override;

    // Store the value and return the previous one.
    double SetMargin(int nIndex, double dMillimetres);
    int SetPaperSize(int nPaperSize);
    int SetOrientation(int nOrientation);

    // Geometry in millimetres; what depends on the printer offset reads it
    // (and the scale of its logical units) from a drawing's context.
    double GetPaperWidth() const;
    double GetPaperHeight() const;
    double GetDrawableWidth(const CRenderContext& rc) const;
    double GetDrawableHeight(const CRenderContext& rc) const;
    double GetEffectiveMargin(int nIndex, const CRenderContext& rc) const;
    // The area inside the margins in logical units, relative to the
    // drawable area's top-left corner.
    CRect GetMarginRect(const CRenderContext& rc) const;
    // The printer offset rectangle a drawing with the context uses.
    const CRect& GetPrinterOffset(const CRenderContext& rc) const;

    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    CFormItem* GetItem(int nIndex) const { return m_items[static_cast<std::size_t>(nIndex)].get(); }

    int m_nPaperSize;
    int m_nOrientation;
    double m_pMargins[4];
    CRect m_rcPrinterOffset;
    std::vector<std::unique_ptr<CFormItem>> m_items;
};
