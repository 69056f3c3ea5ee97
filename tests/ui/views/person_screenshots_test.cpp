/*
 * Renders the expanded card of a person who has a manager and a photo, once per theme, and saves
 * each picture under a name ending in the theme's. The records and the photo are stored before a
 * view is built, because the form loads the manager's title and the image from the store. Each
 * picture is taken after the form reports that it has loaded.
 */
#include "core/app/app_state.h"
#include "core/app/app_themes.h"
#include "core/records/person_record.h"
#include "core/store/store.h"
#include "core/util/wait.h"
#include "ui/screenshot_test.h"
#include "ui/theme/theme_style.h"
#include "ui/views/person_form.h"
#include "ui/views/person_view.h"
#include "ui/widgets/dd_image/drag_and_drop_image.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <memory>

namespace {

// Writes pictures of a person's form with a photo, in the themes "blue" and "dark", into the
// directory named by ORLYTH_SCREENSHOT_DIR; skipped without it.
class PersonScreenshots : public ScreenshotTest
{
protected:
    // A simple portrait: a head and shoulders on a coloured ground.
    static QString portrait()
    {
        QImage image(160, 160, QImage::Format_ARGB32);
        image.fill(QColor(0x90, 0xca, 0xf9));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x5d, 0x40, 0x37));
        // The ellipse spans 110 to 200 from the top of an image 160 high, so its lower part is cut
        // off and the rest reads as shoulders.
        painter.drawEllipse(QRect(30, 110, 100, 90));
        painter.setBrush(QColor(0xff, 0xcc, 0xbc));
        painter.drawEllipse(QRect(50, 30, 60, 70));
        // Painting has to end before the image is encoded below.
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // Attachments are handed to the store as base64 text, not as raw bytes.
        return QString::fromLatin1(bytes.toBase64());
    }
};

} // namespace

TEST_F(PersonScreenshots, PersonFormWithPhoto)
{
    auto person = std::make_shared<Person>();
    person->suppressUpdates = true;
    person->setFirstName(QStringLiteral("Mira"));
    person->setLastName(QStringLiteral("Holt"));
    person->setWorkTitle(QStringLiteral("Head of Engineering"));
    person->setCompany(QStringLiteral("Northwind Labs"));
    person->setEmail(QStringLiteral("mira.holt@example.org"));
    person->setWorkPhone(QStringLiteral("+1 555 0100"));
    person->setMobilePhone(QStringLiteral("+1 555 0199"));
    person->setWebsite(QStringLiteral("example.org/mira"));
    person->setBirthday(QStringLiteral("1990-03-05"));
    auto manager = std::make_shared<Person>();
    manager->suppressUpdates = true;
    manager->setFirstName(QStringLiteral("Anna"));
    manager->setLastName(QStringLiteral("Adler"));
    // The manager is stored in its own right, so that the form can find a title for the link added
    // below.
    storeNow(manager);
    auto link = std::make_shared<KSRecordLink>();
    link->_recordId = manager->id();
    link->_recordType = RecordKind::Person;
    link->addTag(LinkTag::Manager);
    person->addLink(link);
    storeNow(person);
    person->suppressUpdates = false;
    waitForTask(AppState::instance().store()->storeAttachment(person->id(), portrait()));

    for (const QString& theme : { QStringLiteral("blue"), QStringLiteral("dark") }) {
        applyTheme(*findTheme(theme));
        // Built anew for each theme, after the theme is applied, so no widget carries styling over
        // from the previous pass.
        PersonView view(person, true);
        view.resize(1000, RecordView::kExpandedHeight);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return view.form() && view.form()->loaded(); }));
        // Stops the run if the photo is not on show, so that a picture with a placeholder is never
        // saved.
        ASSERT_EQ(view.form()->photo()->shown(), DragAndDropImage::Shown::Image);
        save(view, QStringLiteral("person_form_") + theme);
    }
}
