#include "ui/widgets/calendar/activity_picture.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

// Drawing the year of activity: 371 squares and the month names, into an image the size of the
// widget, as a repaint of the calendar dialog does.
namespace {

void BM_DrawYearPicture(benchmark::State& state)
{
    const QDate last(2026, 12, 16);
    ActivityPicture picture(last);
    QList<lists::DayCount> counts;
    for (QDate day = picture.first(); day <= last; day = day.addDays(1))
        counts.append({ day, (day.dayOfYear() * 7) % 23 });
    picture.setCounts(counts);
    picture.resize(picture.sizeHint());
    QImage image(picture.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        picture.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DrawYearPicture)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
