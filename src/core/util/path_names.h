#pragma once

#include <QString>

// Checks for texts that the program joins into paths, so that none of them leads out of the
// directory it is meant for.
namespace path_names {

// One path component: not empty, not "." or "..", without "/", "\" or NUL.
bool isPlainName(const QString& name);

// A relative path that, once "." and ".." are resolved, stays inside the directory it is joined to.
bool staysInside(const QString& relativePath);

} // namespace path_names
