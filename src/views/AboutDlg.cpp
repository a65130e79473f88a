/*
 * Builds and shows a small modal box with an icon, three lines of text and an OK button, its
 * wording taken from the string table by number. The constructor does all the set-up, and
 * OnAppAbout runs the dialog until it is closed.
 */
#include "views/AboutDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "res/Strings.h"

namespace {

QString Text(int nId) { return QString::fromStdString(LoadString(nId)); }

}  // namespace

CAboutDlg::CAboutDlg(QWidget* pParent) : QDialog(pParent) {
    setWindowTitle(Text(IDS_ABOUT_CAPTION));
    setModal(true);

    auto* pIcon = new QLabel(this);
    pIcon->setObjectName(QStringLiteral("icon"));
    pIcon->setPixmap(QPixmap(QStringLiteral(":/kestrin/icons/hicolor/48x48/apps/kestrin.png")));
    pIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* pProduct = new QLabel(Text(IDS_ABOUT_PRODUCT), this);
    pProduct->setObjectName(QStringLiteral("product"));
    auto* pVersion = new QLabel(Text(IDS_ABOUT_VERSION), this);
    pVersion->setObjectName(QStringLiteral("version"));
    auto* pPeriod = new QLabel(Text(IDS_ABOUT_PERIOD), this);
    pPeriod->setObjectName(QStringLiteral("period"));

    auto* pButtons = new QDialogButtonBox(this);
    pButtons->setCenterButtons(true);
    QPushButton* pOk = pButtons->addButton(Text(IDS_BUTTON_OK), QDialogButtonBox::AcceptRole);
    pOk->setObjectName(QStringLiteral("ok"));
    pOk->setDefault(true);
    // The button's AcceptRole makes the box emit accepted, which closes the dialog and ends exec.
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* pLayout = new QGridLayout(this);
    // The icon spans the three text rows in column 0; the buttons take row 3 across both columns.
    pLayout->addWidget(pIcon, 0, 0, 3, 1);
    pLayout->addWidget(pProduct, 0, 1);
    pLayout->addWidget(pVersion, 1, 1);
    pLayout->addWidget(pPeriod, 2, 1);
    pLayout->addWidget(pButtons, 3, 0, 1, 2);
    // Holds the dialog at its layout's size hint, so the user cannot resize it.
    pLayout->setSizeConstraint(QLayout::SetFixedSize);
}

void CAboutDlg::OnAppAbout(QWidget* pParent) {
    CAboutDlg dlg(pParent);
    dlg.exec();
}
