/*
 * Runs the registered Google Benchmark cases inside a test home, with the result table written to
 * a duplicate of standard output while descriptor 1 itself points at /dev/null.
 */
#include "support/test_home.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <iostream>
#include <ostream>
#include <unistd.h>

// The store logs on standard output; the results keep the real standard output to themselves.
int main(int argc, char** argv)
{
    const TestHome home;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // Text already buffered must leave before the swap, or it would end in /dev/null with the log.
    std::fflush(stdout);
    const int resultsFd = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (resultsFd < 0 || devNull < 0 || dup2(devNull, STDOUT_FILENO) < 0) {
        std::perror("cannot move the log output aside");
        return 1;
    }
    close(devNull);
    __gnu_cxx::stdio_filebuf<char> resultsBuffer(resultsFd, std::ios::out);
    std::ostream results(&resultsBuffer);

    // Descriptor 1 is /dev/null by now, so only the duplicate can tell whether the results reach a
    // terminal.
    const int colour
        = isatty(resultsFd) ? benchmark::ConsoleReporter::OO_Color : benchmark::ConsoleReporter::OO_None;
    benchmark::ConsoleReporter reporter(static_cast<benchmark::ConsoleReporter::OutputOptions>(
        benchmark::ConsoleReporter::OO_Tabular | colour));
    reporter.SetOutputStream(&results);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    results.flush();
    return 0;
}
