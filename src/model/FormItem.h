#pragma once
// CFormItem: abstract base of everything drawable on a page (the page too).

class CDeviceContext;
struct CRenderContext;

class CFormItem {
public:
    virtual ~CFormItem() = default;
    // Draws the object with the render context's scale, printer offset and
    // fonts. The device is in the 0.1 mm y-up mapping with its origin at the
    // top-left corner of the page's drawable area. Nothing of the model is
    // changed, so several threads may draw at once with their own contexts.
    virtual void Draw(CDeviceContext* pDC, const CRenderContext& rc) = 0;
};
