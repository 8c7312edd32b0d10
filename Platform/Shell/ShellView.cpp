#include "Platform/Shell/ShellView.h"

void ShellView::SetBounds(float width, float height)
{
    if (width != m_Width || height != m_Height)
        m_NeedsLayout = true;
    m_Width = width;
    m_Height = height;
}

void ShellView::LayoutIfNeeded()
{
    if (m_NeedsLayout)
        LayoutSubviews();
}
