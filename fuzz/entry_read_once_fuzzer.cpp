// Differential: the one-read path of listings (readEntryOnce) against the full reader of an entry
// file. Both must end in EntryFileError, or both find the same "record" entry. The first byte decides
// whether the file is padded past the first read, so that entries beyond it are reached too.
#include "core/store/text_file_system.h"
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

std::optional<std::optional<QString>> fullRead(const QString& path)
{
    try {
        TextFileSystem file(path);
        return file.readEntry(QStringLiteral("record"));
    } catch (const EntryFileError&) {
        return std::nullopt;
    }
}

std::optional<std::optional<QString>> readOnce(const QString& path)
{
    try {
        const auto reading = TextFileSystem::readEntryOnce(path, QStringLiteral("record"));
        if (!reading.entry)
            return std::optional<QString>();
        return std::optional<QString>(QString::fromUtf8(*reading.entry));
    } catch (const EntryFileError&) {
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
    static const QString path = fuzz::scratchPath(QStringLiteral("once.dat"));
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    if (data[0] & 1)
        bytes.append(QByteArray(20'000, 'p'));
    fuzz::writeFile(path, reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
    const auto full = fullRead(path);
    const auto once = readOnce(path);
    if (full != once) {
        std::fprintf(stderr, "readEntryOnce disagrees with the full reader: %s / %s\n",
                     full ? (*full ? "entry" : "no entry") : "error", once ? (*once ? "entry" : "no entry") : "error");
        std::abort();
    }
    return 0;
}
