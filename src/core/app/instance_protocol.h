#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The line protocol between a running Orlyth window and a program started later on the same
// configuration (a second window, orlyth-cli). The client sends one command line; the window
// answers with one or more lines. Every line ends with "\n".
namespace instance_protocol {

// Commands.
inline constexpr char kActivate[] = "activate"; // answered with kOk
inline constexpr char kRebuildIndex[] = "rebuild-index"; // kStarted, then kFinished or kFailed

// Answers.
inline constexpr char kOk[] = "ok";
inline constexpr char kStarted[] = "started";
inline constexpr char kFinished[] = "finished"; // "finished COUNT"
inline constexpr char kFailed[] = "failed"; // "failed MESSAGE"
inline constexpr char kError[] = "error"; // "error MESSAGE": the command was refused

// Longer lines are refused without waiting for their end.
inline constexpr int kMaxLineLength = 256;

QByteArray line(const QByteArray& text);
// "WORD" or "WORD REST" as one line, REST flattened to one line of printable text.
QByteArray answer(const char* word, const QString& rest = {});
// REST of an answer line "WORD REST" (empty for "WORD"); absent when the line is another answer.
std::optional<QString> answerRest(const QByteArray& line, const char* word);

// The name a window of this user listens on for the configuration directory: a socket in the
// user's runtime directory named by a hash of the directory's canonical path and the user id, so
// two configurations or two users never share one. The directory need not exist yet.
QString serverName(const QString& configurationDirectory);
// The directory as it will be once made: the canonical path of its nearest existing ancestor
// followed by the rest, so that a link in the path gives the same name before and after.
QString canonicalDirectory(const QString& path);

} // namespace instance_protocol
