#include "library/WgtGedanSelect.h"

WgtGedanSelect *g_pGedanSelect = nullptr;

WgtGedanSelect::WgtGedanSelect(QWidget *parent)
    : kvrShadowDlg(parent)
{
    setObjectName(QStringLiteral("WgtGedanSelect"));
}

WgtGedanSelect::~WgtGedanSelect()
{
    if (g_pGedanSelect == this)
        g_pGedanSelect = nullptr;
}
