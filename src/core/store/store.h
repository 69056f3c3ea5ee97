#pragma once

#include "records/ks_record.h"
#include "records/search_record.h"
#include "store/index_record.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Index;
class TextFileSystem;

// The record store of one record set: store.json, one entry file per record under the record
// directory, and the record set's index database. Used from the UI thread; asynchronous
// operations resume there. Failures are exceptions; look-ups of missing things yield absent.
class Store
{
public:
    explicit Store(QString path);
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    virtual ~Store();

    const QString& path() const { return _path; }
    QString recordDirectory() const;
    QString entryFilePath(const KSRecord& record) const;
    QString indexDatabasePath() const;

    QCoro::Task<void> init();
    void setTheme(const QString& name);
    // The opened entry file of the record, created (with its kind directory) when missing.
    std::unique_ptr<TextFileSystem> loadFile(const KSRecord& record) const;

    virtual QCoro::Task<void> storeRecord(KSRecordPtr record);
    QCoro::Task<KSRecordPtr> getRecord(QString id);
    QCoro::Task<IndexRecordPtr> getIndexRecord(QString id);
    QCoro::Task<QList<KSRecordPtr>> getRecordsByDate(int year, int month, int day);
    QCoro::Task<QList<KSRecordPtr>> getRecordsByType(QString type);
    QCoro::Task<QList<SearchRecord>> getRecordsByTypeAndTitle(QString titlePattern, QString type);
    QCoro::Task<QList<SearchRecord>> searchRecordsByTitle(QString title, int active = 1);
    QCoro::Task<QList<IndexRecordPtr>> getLinksByTargetId(QString targetId);
    QCoro::Task<QList<IndexRecordPtr>> getLinksBySourceAndTargetId(QString id, std::optional<QString> tag = {});
    QCoro::Task<QList<IndexRecordPtr>> getLinksByTargetIdAndTags(QString targetId, QStringList tags);
    QCoro::Task<void> storeAttachment(QString id, QString content);
    QCoro::Task<std::optional<QString>> getAttachment(QString id);

    // Completes once the new, empty index is open and the walk has started.
    QCoro::Task<void> buildIndex();
    // Completes when every insert of the last rebuild has finished; yields how many records it indexed.
    QCoro::Task<int> waitForIndexBuild();

protected:
    QString _path;
    nlohmann::ordered_json _config;
    std::shared_ptr<Index> _index;
};

using StorePtr = std::shared_ptr<Store>;
