// Differential: the index's reader of a stored form (IndexRecord::fromUtf8Json) against the full
// loader of the record's kind. Whatever the full loader accepts, the index reader accepts too, with
// the same id, title, kind, dates and active flag; the full-text collector gives the same text for
// the JSON text and for its parsed form.
#include "core/app/date_time.h"
#include "core/records/search_text.h"
#include "core/store/index_record.h"
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

[[noreturn]] void disagree(const char* what, const QString& text)
{
    std::fprintf(stderr, "%s:\n%s\n", what, qPrintable(text));
    std::abort();
}

bool sameBase(const KSRecord& a, const KSRecord& b)
{
    return a.id() == b.id() && a.title() == b.title() && a.type() == b.type() && a.createDate() == b.createDate()
        && a.lastUpdateDate() == b.lastUpdateDate() && a.createYear() == b.createYear()
        && a.createMonth() == b.createMonth() && a.createDay() == b.createDay() && a.active() == b.active();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::start(argc, argv);
    // A stored form without its dates is dated when it is read: both readers must see one moment.
    date_time::setClock([] { return qint64 { 1714564800000000 }; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    const QString text = QString::fromUtf8(json.data(), static_cast<qsizetype>(json.size()));

    std::shared_ptr<IndexRecord> indexed;
    try {
        indexed = IndexRecord::fromUtf8Json(json);
    } catch (const RecordFormatError&) {
    }

    const OrderedJson form = OrderedJson::parse(json, nullptr, false);
    if (form.is_object()) {
        if (search_text::ofStoredForm(text) != search_text::ofStoredForm(form))
            disagree("The full-text collector reads the text and its parsed form differently", text);
        if (indexed && indexed->searchText() != search_text::ofStoredForm(form))
            disagree("The index reader collects another full-text text", text);
    }
    if (!form.is_object() || !form.contains("_type") || !form["_type"].is_string())
        return 0;
    KSRecordPtr loaded;
    try {
        loaded = KSRecord::getRecord(text, QString::fromStdString(form["_type"].get<std::string>()));
    } catch (const std::exception&) {
        return 0;
    }
    if (!loaded)
        return 0;
    if (!indexed)
        disagree("The full loader reads a stored form that the index reader refuses", text);
    if (!sameBase(*loaded, *indexed))
        disagree("The index reader reads another id, title, kind, date or flag than the full loader", text);
    return 0;
}
