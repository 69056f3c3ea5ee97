// The first byte picks a kind, the rest is a stored form of it. A form that loads must be written
// back as a form that loads again to the same text; anything else ends in RecordFormatError (or, for
// a person without a first name, the runtime_error its writing documents).
#include "core/records/ks_record.h"
#include "fuzz_support.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

const QStringList& kinds()
{
    static const QStringList all { RecordKind::Note,    RecordKind::Task,   RecordKind::Meeting,
                                   RecordKind::Project, RecordKind::Person, RecordKind::Org };
    return all;
}

std::optional<QString> writtenForm(const QString& text, const QString& kind)
{
    KSRecordPtr record;
    try {
        record = KSRecord::getRecord(text, kind);
    } catch (const RecordFormatError&) {
        return std::nullopt;
    }
    if (!record) {
        std::fprintf(stderr, "No record for the kind %s\n", qPrintable(kind));
        std::abort();
    }
    try {
        return record->toJson();
    } catch (const std::runtime_error&) {
        if (kind != RecordKind::Person)
            throw;
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QString& kind = kinds()[data[0] % kinds().size()];
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const auto written = writtenForm(text, kind);
    if (!written)
        return 0;
    const auto again = writtenForm(*written, kind);
    if (again != written) {
        std::fprintf(stderr, "A written %s does not load back to itself:\n%s\n---\n%s\n", qPrintable(kind),
                     qPrintable(*written), again ? qPrintable(*again) : "(not loadable)");
        std::abort();
    }
    return 0;
}
