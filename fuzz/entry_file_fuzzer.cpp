// An entry file made of the input: opening it reads the index block, then every listed entry is
// read. Either succeeds or ends in EntryFileError. A file that opens is then written with one more
// entry: every entry must read back as it did, and nothing else may be left in the file.
#include "core/store/text_file_system.h"
#include "fuzz_support.h"

#include <QFileInfo>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = fuzz::scratchPath(QStringLiteral("entry.dat"));
    static const QString added = QStringLiteral("added-by-fuzzer");
    fuzz::writeFile(path, data, size);
    std::vector<std::pair<QString, std::optional<QString>>> entries;
    try {
        TextFileSystem file(path);
        for (const auto& [name, location] : file.index()) {
            if (name != added)
                entries.emplace_back(name, file.readEntry(name));
        }
        file.addOrUpdateEntry(added, QStringLiteral("x"));
    } catch (const EntryFileError&) {
        return 0;
    } catch (const std::out_of_range&) {
        // The rewritten index may not fit in its block.
        return 0;
    }
    TextFileSystem file(path);
    qint64 laidOut = TextFileSystem::kIndexBlockSize;
    for (const auto& [name, content] : entries) {
        if (file.readEntry(name) != content)
            std::abort();
    }
    for (const auto& entry : file.index())
        laidOut += entry.second.length;
    if (file.readEntry(added) != QStringLiteral("x") || QFileInfo(path).size() != laidOut)
        std::abort();
    return 0;
}
