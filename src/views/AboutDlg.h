#pragma once
// CAboutDlg: the About box "ﾊﾞｰｼﾞｮﾝ情報": the program's icon, its name, its
// version and the development period, and an OK button. It does nothing
// beyond closing.

#include <QDialog>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* pParent = nullptr);

    // Shows the box modally over the parent (ID_APP_ABOUT).
    static void OnAppAbout(QWidget* pParent);
};
