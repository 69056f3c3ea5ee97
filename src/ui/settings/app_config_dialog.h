#pragma once

#include "ui/widgets/dialogs/rounded_dialog.h"

#include "core/app/listeners.h"

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class RecordSetTab;

// "General": the colour theme of the current record set and the index rebuild, with its progress
// while it runs and how many records it indexed in how long once done.
class GeneralTab final : public QWidget
{
    Q_OBJECT
public:
    explicit GeneralTab(QWidget* parent = nullptr);

    QComboBox* themeBox() const { return _themeBox; }
    QPushButton* buildIndexButton() const { return _buildIndexButton; }
    QProgressBar* buildProgress() const { return _buildProgress; }
    QLabel* buildResult() const { return _buildResult; }
    const QString& selectedTheme() const { return _selectedTheme; }

private:
    void _onThemeChosen(int index);
    void _onBuildIndex();
    QCoro::Task<void> _rebuildIndex(QPointer<QWidget> messageTarget);
    void _showBuildEnd(std::optional<int> recordsIndexed, qint64 elapsedMs);

    QString _selectedTheme;
    QComboBox* _themeBox;
    QPushButton* _buildIndexButton;
    QProgressBar* _buildProgress;
    QLabel* _buildResult;
    Subscription _buildSubscription;
};

// "About": privacy statement and the open-source components Orlyth is built on.
class AboutTab final : public QScrollArea
{
    Q_OBJECT
public:
    explicit AboutTab(QWidget* parent = nullptr);

    static QStringList dependencyNames();

private:
    QWidget* _buildDependenciesList();
};

// The settings dialog: tabs "General", "Record Sets" and "About" under the title
// "App Configuration", and "Close". Every change is written when it is made; closing does nothing
// more.
class AppConfigDialog final : public RoundedDialog
{
    Q_OBJECT
public:
    explicit AppConfigDialog(QWidget* parent = nullptr);

    QTabWidget* tabs() const { return _tabs; }
    GeneralTab* generalTab() const { return _general; }
    RecordSetTab* recordSetTab() const { return _recordSets; }
    AboutTab* aboutTab() const { return _about; }
    QPushButton* closeButton() const { return _closeButton; }

private:
    QTabWidget* _tabs;
    GeneralTab* _general;
    RecordSetTab* _recordSets;
    AboutTab* _about;
    QPushButton* _closeButton;
};
