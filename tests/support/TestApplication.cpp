#include "tests/support/TestApplication.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include "app/PrintJobChild.h"

namespace {

std::unique_ptr<QApplication> g_pApp;

// Made before the first test, and destroyed after the last one but before
// the static objects of the program go, which Qt still uses while it ends.
class CQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override { TestApplication(); }
    void TearDown() override { g_pApp.reset(); }
};

[[maybe_unused]] ::testing::Environment* const g_pQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new CQtEnvironment);

}  // namespace

QApplication& TestApplication() {
    if (!g_pApp) {
        // Whatever the program remembers between runs goes to a folder of
        // the test run's own, never to the user's configuration.
        static QTemporaryDir s_configHome;
        qputenv("XDG_CONFIG_HOME", s_configHome.path().toLocal8Bit());
        static int s_nArgc = 1;
        static char s_szName[] = "kestrin_tests";
        static char* s_argv[] = {s_szName, nullptr};
        g_pApp = std::make_unique<QApplication>(s_nArgc, s_argv);
        // The tests run in a program of their own: the window's print jobs
        // go to the built program's printing child.
        SetPrintChildProgram(KESTRIN_PROGRAM);
    }
    return *g_pApp;
}
