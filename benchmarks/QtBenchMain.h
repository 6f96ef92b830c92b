#pragma once
// The main of a benchmark that runs the app's Qt objects: the tests' pinned environment, software
// rendering unless another backend is asked for, and a QApplication around the benchmarks. The
// app's debug lines go to standard error, so that standard output carries the report alone (a
// --benchmark_format=json report stays parseable).

#include "tests/support/TestMain.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <unistd.h>

namespace lexaro::bench {

inline int runQtBenchmarks(int argc, char** argv) {
    std::fflush(stdout);
    __gnu_cxx::stdio_filebuf<char> report(::dup(STDOUT_FILENO), std::ios::out);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    std::streambuf* const console = std::cout.rdbuf(&report);
    lexaro::test::pinTestEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::cout.flush();
    std::cout.rdbuf(console);
    return 0;
}

} // namespace lexaro::bench
