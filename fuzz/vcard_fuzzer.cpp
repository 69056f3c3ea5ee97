// vCard text: read whole and read through a device that hands it over in small pieces, the two must
// give the same cards and problems wherever the pieces are cut, and every card read must turn into
// a contact or be refused with the reason.
#include "core/interop/vcard.h"
#include "core/interop/vcard_people.h"
#include "fuzz_support.h"

#include <QIODevice>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Hands out a byte array at most _piece bytes per readData call, so that a reader meets cuts in
// the middle of lines and of multi-byte characters. It opens itself and accepts no writes.
class PieceDevice final : public QIODevice
{
public:
    PieceDevice(QByteArray bytes, qint64 piece)
        : _bytes(std::move(bytes))
        , _piece(piece)
    {
        open(QIODevice::ReadOnly);
    }
    // A sequential device has no random access, so the reader must take the bytes in order as they
    // come.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 size) override
    {
        // With 12 bytes and pieces of 5, requests of 5 or more get 5, 5, 2 and then 0 at the end.
        const qint64 count = std::min({ size, _piece, qint64(_bytes.size() - _position) });
        std::copy_n(_bytes.constData() + _position, count, data);
        _position += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray _bytes;
    qint64 _piece;
    qsizetype _position = 0;
};

QByteArray summaryOf(const vcard::Card& card)
{
    QByteArray summary = QByteArray::number(card.line) + ' ' + card.version.toUtf8();
    for (const vcard::Property& property : card.properties)
        summary += '\n' + QByteArray::number(property.line) + ' ' + property.group.toUtf8() + '.'
            + property.name.toUtf8() + '=' + property.value.toUtf8();
    return summary;
}

[[noreturn]] void differ(const char* what, const QByteArray& whole, const QByteArray& pieces)
{
    std::fprintf(stderr, "%s differ:\n%s\n--- read in pieces ---\n%s\n", what, whole.constData(),
                 pieces.constData());
    std::abort();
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
    // The first byte chooses the size of the pieces.
    const qint64 piece = 1 + data[0] % 13;
    // The first byte is left out of the text; a value of 27 gives pieces of 1 + 27 % 13 = 2 bytes.
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    const vcard::ReadResult whole = vcard::read(bytes);

    PieceDevice device(bytes, piece);
    vcard::CardReader reader(device);
    qsizetype cards = 0;
    qsizetype problems = 0;
    // Cards and problems come mixed in one stream here but in two lists from vcard::read, so each
    // kind has its own counter.
    while (const std::optional<vcard::ReadItem> item = reader.next()) {
        if (!item->card) {
            // value() gives a default Problem past the end of the list instead of failing; the
            // counts after the loop still catch a surplus.
            const vcard::Problem& expected = whole.problems.value(problems++);
            if (expected.line != item->problem.line || expected.reason != item->problem.reason)
                differ("problems", expected.reason.toUtf8(), item->problem.reason.toUtf8());
            continue;
        }
        // Must come before the indexing below, which needs a valid position.
        if (cards >= whole.cards.size())
            differ("card counts", QByteArray::number(whole.cards.size()), summaryOf(*item->card));
        const QByteArray expected = summaryOf(whole.cards[cards++]);
        if (expected != summaryOf(*item->card))
            differ("cards", expected, summaryOf(*item->card));
        // Only the refusal is expected; another exception leaves the target and ends the run as a
        // finding.
        try {
            vcard_people::contactFromCard(*item->card);
        } catch (const CardContentError&) {
        }
    }
    // Finds cards or problems that the piecewise reading left out, which the loop cannot notice.
    if (cards != whole.cards.size() || problems != whole.problems.size())
        differ("counts", QByteArray::number(whole.cards.size()), QByteArray::number(cards));
    return 0;
}
