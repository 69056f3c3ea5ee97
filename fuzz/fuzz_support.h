#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// Shared by the fuzz targets: the Qt application object and a scratch directory that lives as long
// as the process, for the files a target writes from its input.
namespace fuzz {

enum class Application { Core, Gui };

// Call once from LLVMFuzzerInitialize. Points HOME and the XDG directories into the scratch
// directory so that nothing a target does reaches real data, and silences standard output.
void start(int* argc, char*** argv, Application application = Application::Core);
QString scratchPath(const QString& name);
// Replaces the file by the bytes; aborts when it cannot, as that is no finding about the input.
void writeFile(const QString& path, const uint8_t* data, size_t size);

} // namespace fuzz
