#include <iostream>

#include <QApplication>
#include <QString>

#include "app/KestrinApp.h"
#include "cli/CommandLine.h"

int main(int argc, char** argv) {
    if (auto rc = RunCommandLineMode(argc, argv, std::cout, std::cerr)) return *rc;

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrin"));
    const QStringList args = QApplication::arguments();
    CKestrinApp app;
    if (!app.InitInstance(args.size() > 1 ? args.at(1) : QString())) return 1;
    return QApplication::exec();
}
