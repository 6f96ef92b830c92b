#pragma once
// The main of a benchmark that runs the app's Qt objects: the tests' pinned environment, software
// rendering unless another backend is asked for, and a QApplication around the benchmarks.

#include "tests/support/TestMain.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace lexaro::bench {

inline int runQtBenchmarks(int argc, char** argv) {
    lexaro::test::pinTestEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace lexaro::bench
