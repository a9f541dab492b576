#ifndef ZEMB_TESTS_SUPPORT_QTTESTAPPLICATION_H
#define ZEMB_TESTS_SUPPORT_QTTESTAPPLICATION_H

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

#include <memory>

// The one toolkit application of a GUI test program, made on first use so
// that listing the tests needs no X server. Tests run on the xcb platform
// without high-DPI scaling, so widget geometry equals X pixels.
//
// The application is deleted when the test run ends, inside main: at exit
// the toolkit's own global objects may be gone already, and taking the
// application down then crashes.
class QtTestApplication : public ::testing::Environment {
public:
    static QApplication& get() {
        if (!application()) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
            qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
            static int argc = 1;
            static char name[] = "zemb-gui-tests";
            static char* argv[] = {name, nullptr};
            application() = std::make_unique<QApplication>(argc, argv);
        }
        return *application();
    }

    void TearDown() override { application().reset(); }

private:
    static std::unique_ptr<QApplication>& application() {
        static std::unique_ptr<QApplication> instance;
        return instance;
    }
};

inline QApplication& qtTestApplication() { return QtTestApplication::get(); }

// gtest owns the environment and calls its TearDown after the last test.
inline ::testing::Environment* const qtTestApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtTestApplication);

#endif
