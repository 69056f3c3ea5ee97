#pragma once

#include <QString>

#include <optional>

class JsonLines;

// Hands rebuild-index to the Orlyth window open on the configuration, which must not have its index
// database deleted under it: the window rebuilds it as Settings' "Build Index" does, and this prints
// what it answers, {"indexed":COUNT} once it has finished. Yields the exit status, or absent when no
// window answers on the name, so that the command rebuilds the index itself.
std::optional<int> rebuildIndexInOpenWindow(const QString& serverName, JsonLines* output);
