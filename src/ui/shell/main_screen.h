#pragma once

#include "ui/shell/pages.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <chrono>
#include <optional>

class NavigationRail;
class QFrame;
class QTimer;
class QToolButton;
class QVBoxLayout;

// The content of the main window: the navigation rail with the settings and record-set buttons
// under it, a divider, and the page of the selected destination. Only that page exists; choosing
// another destination deletes it and creates the chosen one afresh. Ctrl+1 to Ctrl+6 choose the
// destinations. Restores the window size saved in the configuration and saves it again after
// the user has resized the window. "Import…" and "Export…" sit beside the settings; Ctrl+I and
// Ctrl+E choose them.
class MainScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit MainScreen(QWidget* parent = nullptr);
    ~MainScreen() override;

    int selectedIndex() const { return _selectedIndex; }
    QWidget* currentPage() const { return _page; }
    NavigationRail* rail() const { return _rail; }
    QToolButton* settingsButton() const { return _settingsButton; }
    QToolButton* recordSetButton() const { return _recordSetButton; }
    QToolButton* importButton() const { return _importButton; }
    QToolButton* exportButton() const { return _exportButton; }

    // The quiet time after the last resize before the size is saved (2 seconds); tests shorten it.
    static void setWindowSizeSaveDelay(std::chrono::milliseconds delay);
    static std::chrono::milliseconds windowSizeSaveDelay();

    void _onItemTapped(int index);
    void _showSettingsDialog();
    void _showRecordSetDialog();
    void _importRecords();
    void _exportRecords();
    void onWindowResize();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _readSavedWindowSize();
    void _attachToWindow();
    void _saveWindowSize();
    void _updateActionIcons();

    QFrame* _railColumn;
    NavigationRail* _rail;
    QToolButton* _settingsButton;
    QToolButton* _recordSetButton;
    QToolButton* _importButton;
    QToolButton* _exportButton;
    QWidget* _pageHost;
    QVBoxLayout* _pageLayout;
    PageElements _pageElements;
    QWidget* _page = nullptr;
    int _selectedIndex = 0;
    QTimer* _windowSizeTimer;
    QPointer<QWidget> _window;
    std::optional<QSize> _savedSize;
    bool _savedSizeApplied = false;
};
