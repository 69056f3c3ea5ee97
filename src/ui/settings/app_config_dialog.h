#pragma once

#include "ui/widgets/dialogs/rounded_dialog.h"

#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QPushButton;
class QTabWidget;
class RecordSetTab;

// "General": the colour theme of the current record set and the index rebuild.
class GeneralTab final : public QWidget
{
    Q_OBJECT
public:
    explicit GeneralTab(QWidget* parent = nullptr);

    QComboBox* themeBox() const { return _themeBox; }
    QPushButton* buildIndexButton() const { return _buildIndexButton; }
    const QString& selectedTheme() const { return _selectedTheme; }

private:
    void _onThemeChosen(int index);
    void _onBuildIndex();

    QString _selectedTheme;
    QComboBox* _themeBox;
    QPushButton* _buildIndexButton;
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
// "App Configuration". Every change is written when it is made; closing does nothing more.
class AppConfigDialog final : public RoundedDialog
{
    Q_OBJECT
public:
    explicit AppConfigDialog(QWidget* parent = nullptr);

    QTabWidget* tabs() const { return _tabs; }
    GeneralTab* generalTab() const { return _general; }
    RecordSetTab* recordSetTab() const { return _recordSets; }
    AboutTab* aboutTab() const { return _about; }

private:
    QTabWidget* _tabs;
    GeneralTab* _general;
    RecordSetTab* _recordSets;
    AboutTab* _about;
};
