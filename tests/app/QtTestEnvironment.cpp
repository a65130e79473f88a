// One QApplication for every test of this program (offscreen).

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace {

// Creates the QApplication before the first test and destroys it after the last.
class CQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static, because QApplication keeps referring to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        m_pApp = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_pApp.reset(); }

private:
    std::unique_ptr<QApplication> m_pApp;
};

[[maybe_unused]] ::testing::Environment* const g_pQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new CQtEnvironment);

}  // namespace
