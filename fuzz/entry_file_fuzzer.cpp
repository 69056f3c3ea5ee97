// An entry file made of the input: opening it reads the index block, then every listed entry is
// read. Either succeeds or ends in EntryFileError.
#include "core/store/text_file_system.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = fuzz::scratchPath(QStringLiteral("entry.dat"));
    fuzz::writeFile(path, data, size);
    try {
        TextFileSystem file(path);
        const auto index = file.index();
        for (const auto& [name, location] : index)
            file.readEntry(name);
    } catch (const EntryFileError&) { }
    return 0;
}
