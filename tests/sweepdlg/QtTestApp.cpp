/*
 * Creates one QApplication for the whole widget-test executable, if none exists, and deletes it
 * once all tests have run.
 */
#include <QApplication>

#include <gtest/gtest.h>

namespace {

// One QApplication for every widget test of this executable.
class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!QApplication::instance()) {
            // Static because QApplication keeps referring to argc and argv for as long as it
            // exists.
            static int argc = 1;
            static char name[] = "tests_sweepdlg";
            static char* argv[] = {name, nullptr};
            m_app = new QApplication(argc, argv);
        }
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
};

const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
