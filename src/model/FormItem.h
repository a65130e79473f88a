#pragma once
// CFormItem: abstract base of everything drawable on a page (the page too).

class CDeviceContext;

class CFormItem {
public:
    virtual ~CFormItem() = default;
    // Draws the object at the current g_dScale. The context is in the 0.1 mm
    // y-up mapping with its origin at the top-left corner of the page's
    // drawable area.
    virtual void Draw(CDeviceContext* pDC) = 0;
};
