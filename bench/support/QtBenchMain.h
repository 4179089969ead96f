#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

// main() of a benchmark program that draws widgets: an off-screen
// QApplication named `name` around the benchmarks given on the command line.
inline int RunQtBenchmarks(int argc, char** argv, const char* name)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QByteArray programName(name);
    char* qtArgv[] = {programName.data(), nullptr};
    QApplication app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
