#pragma once

#include "ui/shell/pages.h"

#include <QWidget>

#include <chrono>

class NavigationRail;
class QFrame;
class QToolButton;
class WindowGeometry;
class QVBoxLayout;

// The content of the main window: the navigation rail with the settings and record-set buttons
// under it, a divider, and the page of the selected destination. Only that page exists; choosing
// another destination deletes it and creates the chosen one afresh. Ctrl+1 to Ctrl+7 choose the
// destinations. Restores the window's size, position and maximised state saved in the configuration
// and saves them again after the user has resized or moved the window. "Import…" and "Export…" sit
// beside the settings; Ctrl+I (files), Ctrl+Shift+I (a folder) and Ctrl+E choose them.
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

    // The quiet time after the last resize or move before the geometry is saved (2 seconds); tests shorten it.
    static void setWindowSizeSaveDelay(std::chrono::milliseconds delay);
    static std::chrono::milliseconds windowSizeSaveDelay();

    void _onItemTapped(int index);
    void _showSettingsDialog();
    void _showRecordSetDialog();
    void _importRecords();
    void _importFolder();
    void _exportRecords();
    void onWindowResize();

protected:
    bool event(QEvent* event) override;

private:
    void _attachToWindow();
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
    WindowGeometry* _windowGeometry;
};
