#pragma once
// Shared set-up for test mains: pins what varies between machines.
//
//   LEXARO_TEST_MAIN(TestLocalAuth)   // in place of QTEST_MAIN; links the Lexaro QML module too
//
// ctest already sets QT_QPA_PLATFORM=offscreen, TZ=UTC and the C.UTF-8 locale; a test binary run
// by hand gets the same here.

#include <QApplication>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdlib>

namespace lexaro::test {

inline void pinTestEnvironment() {
    qputenv("TZ", "UTC");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

} // namespace lexaro::test

#define LEXARO_TEST_MAIN(TestObject)                                                                         \
    Q_IMPORT_QML_PLUGIN(LexaroPlugin)                                                                        \
    int main(int argc, char** argv) {                                                                        \
        lexaro::test::pinTestEnvironment();                                                                  \
        QApplication app(argc, argv);                                                                        \
        app.setOrganizationName(QStringLiteral("LexaroTests"));                                              \
        app.setApplicationName(QStringLiteral(#TestObject));                                                 \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
