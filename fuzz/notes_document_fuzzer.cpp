// A notes text: operations -> document -> operations. A text that parses must load, and the
// operations it writes back must come back unchanged through a second round, so that saving a
// record again never changes its notes.
#include "fuzz_support.h"
#include "ui/widgets/editor/delta_document.h"

#include <QTextDocument>

#include <cstdio>
#include <cstdlib>

namespace {

DeltaDocument::Json roundTrip(const DeltaDocument::Json& operations)
{
    QTextDocument document;
    DeltaDocument::load(document, operations);
    return DeltaDocument::operations(document);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::start(argc, argv, fuzz::Application::Gui);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DeltaDocument::Json operations;
    try {
        operations = DeltaDocument::parse(
            QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const DeltaFormatError&) {
        return 0;
    }
    const auto written = roundTrip(operations);
    const auto again = roundTrip(written);
    if (again != written) {
        std::fprintf(stderr, "Written notes change on the next round:\n%s\n---\n%s\n", written.dump().c_str(),
                     again.dump().c_str());
        std::abort();
    }
    return 0;
}
