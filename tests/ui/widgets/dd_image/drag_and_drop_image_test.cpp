/*
 * Tests the image area together with its controller: the controller holds the image as Base64 text
 * and signals each write, while the area draws that image and passes dropped files on. The fixture
 * shows the area in a window and makes its files in a temporary folder. Drops go through
 * dropFiles, which waits for dropFinished, so results can be checked right after drop() returns. A
 * refused drop is recognised by a controller that has not changed and by the text in the snackbar.
 */
#include "ui/widgets/dd_image/drag_and_drop_image.h"
#include "ui/widgets/dd_image/drag_and_drop_image_controller.h"
#include "ui/widgets/dd_image/image_drops.h"
#include "ui/widgets/snackbar.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class DragAndDropImageTest : public ::testing::Test
{
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test starts without its
    // folder or an exposed window.
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        area.resize(DragAndDropImage::kDefaultSide, DragAndDropImage::kDefaultSide);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    }

    QString path(const QString& name) const { return _dir.filePath(name); }

    void drop(const QStringList& paths) { dropFiles(area, paths, &DragAndDropImage::dropFinished); }

    QString snackbarText() const
    {
        // Without a snackbar the text is empty, so a check for a message fails instead of reading
        // through a null pointer.
        auto* snackbar = area.findChild<Snackbar*>();
        return snackbar ? snackbar->text() : QString();
    }

    // Declared before the area, which is built with a pointer to it. Members are destroyed in
    // reverse order, so the controller also outlives the area.
    DragAndDropImageController controller;
    DragAndDropImage area { &controller };

private:
    QTemporaryDir _dir;
};

} // namespace

TEST_F(DragAndDropImageTest, ValueIsStandardBase64BothWaysAndEveryWriteNotifies)
{
    QSignalSpy changed(&controller, &DragAndDropImageController::changed);
    EXPECT_FALSE(controller.value().has_value());

    // Bytes whose encoding needs "+", "/" and padding.
    const QByteArray bytes("\xfb\xff\xbf", 3);
    // The three bytes split into the six-bit values 62, 63, 62, 63, which are "+/+/"; the "x" left
    // over gives "eA" and two padding signs. The URL-safe alphabet would give "-" and "_" instead.
    controller.setImageData(bytes + "x");
    EXPECT_EQ(controller.value(), std::optional<QString>(QStringLiteral("+/+/eA==")));
    EXPECT_EQ(changed.count(), 1);

    controller.setValue(*controller.value());
    EXPECT_EQ(controller.imageData(), std::optional<QByteArray>(bytes + "x"));
    EXPECT_EQ(changed.count(), 2) << "writing the same value notifies again";

    // Unreadable text still counts as a write and notifies; only imageData() comes back empty.
    controller.setValue(QStringLiteral("not base64!"));
    EXPECT_FALSE(controller.imageData().has_value()) << "text that is not Base64 leaves no image";
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(DragAndDropImageTest, ShowsThePlaceholderThenAValueWrittenByTheOwnerAtOnce)
{
    EXPECT_EQ(area.size(), QSize(300, 300));
    EXPECT_EQ(area.shown(), DragAndDropImage::Shown::Placeholder);
    controller.setValue(QString::fromLatin1(pngBytes().toBase64()));
    // No event loop runs between the write and this check, so the area has to take up the new
    // value during the write itself.
    EXPECT_EQ(area.shown(), DragAndDropImage::Shown::Image);
    EXPECT_EQ(area.grab().toImage().pixelColor(150, 150), QColor(Qt::red));
}

TEST_F(DragAndDropImageTest, BorderIsBlueOnlyWhileFilesAreOverTheArea)
{
    // Remembered before the drag, so the test can ask for the same colour afterwards without
    // fixing what it is.
    const QColor idle = area.borderColor();
    QMimeData mime;
    // The file is never created: entering the area needs only its URL.
    mime.setUrls({ QUrl::fromLocalFile(path("a.png")) });
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&area, &enter);
    EXPECT_TRUE(area.dragging());
    EXPECT_EQ(area.borderColor(), QColor(0x21, 0x96, 0xf3));
    EXPECT_EQ(area.grab().toImage().pixelColor(150, 1), QColor(0x21, 0x96, 0xf3));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&area, &leave);
    EXPECT_FALSE(area.dragging());
    EXPECT_EQ(area.borderColor(), idle);
    EXPECT_NE(idle, QColor(0x21, 0x96, 0xf3));
}

TEST_F(DragAndDropImageTest, DropHandsOverTheFirstFileOnly)
{
    QSignalSpy changed(&controller, &DragAndDropImageController::changed);
    // Each file has its own colour, so the bytes tell which one was taken. The single change shows
    // that the others were not written in turn.
    const QByteArray first = pngBytes(Qt::green);
    drop({ writeFile(path("first.png"), first), writeFile(path("second.png"), pngBytes(Qt::blue)),
           writeFile(path("third.png"), pngBytes(Qt::yellow)) });
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(controller.imageData(), std::optional<QByteArray>(first));
    EXPECT_EQ(area.shown(), DragAndDropImage::Shown::Image);
    EXPECT_FALSE(area.dragging());
}

TEST_F(DragAndDropImageTest, FileThatIsNoImageIsHandedOverAndMarked)
{
    drop({ writeFile(path("notes.txt"), "just text") });
    EXPECT_EQ(controller.imageData(), std::optional<QByteArray>("just text"));
    EXPECT_EQ(area.shown(), DragAndDropImage::Shown::NotAnImage);
}

// Files the area refuses leave the image as it was and tell the user why.
TEST_F(DragAndDropImageTest, RefusedDropsKeepThePreviousImage)
{
    // `make` prepares the file at the given path and returns the path to drop; the missing file's
    // case returns it without creating anything.
    struct Case
    {
        const char* name;
        std::function<QString(const QString&)> make;
        QString message;
    };
    const std::vector<Case> cases {
        { "200 MB file", [](const QString& p) { return writeLargeFile(p, 200LL * 1024 * 1024); },
          "larger than 5 MB" },
        { "one byte over the limit",
          [](const QString& p) { return writeLargeFile(p, DragAndDropImageController::kMaxImageBytes + 1); },
          "larger than 5 MB" },
        { "missing file", [](const QString& p) { return p; }, "Could not read" },
    };
    const QByteArray kept = pngBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the spy exists, so this change is not counted against the drop.
        controller.setImageData(kept);
        QSignalSpy changed(&controller, &DragAndDropImageController::changed);
        drop({ c.make(path(QStringLiteral("refused.png"))) });
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(controller.imageData(), std::optional<QByteArray>(kept));
        EXPECT_TRUE(snackbarText().contains(c.message)) << snackbarText().toStdString();
        // The cases share one file name, and the last one relies on no file being there.
        QFile::remove(path(QStringLiteral("refused.png")));
    }
}

TEST_F(DragAndDropImageTest, FileAtTheLimitIsTaken)
{
    // The limit itself is allowed; together with the case of one byte more above, this pins the
    // comparison down exactly.
    drop({ writeLargeFile(path("limit.bin"), DragAndDropImageController::kMaxImageBytes) });
    ASSERT_TRUE(controller.imageData().has_value());
    EXPECT_EQ(controller.imageData()->size(), DragAndDropImageController::kMaxImageBytes);
}
