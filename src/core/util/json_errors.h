#pragma once

#include <QString>

#include <exception>

// What a JSON library error says, fit for a sentence of ours: without the library's own tag and
// without the bytes it last read, which may be anything from the file.
namespace json_errors {

QString describe(const std::exception& error);

} // namespace json_errors
